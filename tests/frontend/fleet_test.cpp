// The fleet's shared rules: the firmware spread and the list's filter, every adapter at once,
// batch reports.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "frontend/all_adapters.h"
#include "frontend/batch_report.h"
#include "frontend/fleet_summary.h"
#include "frontend/sha256.h"
#include "maintenance/update_info.h"
#include "tests/frontend/listed_device.h"
#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

// Builds a listed device from `ListedDevice` (address and MAC), then fills in its type and
// version. The UID defaults to empty, so in `site()` only the NVR row carries one.
CamInfo device(const char* ip, const char* mac, const char* type, const char* version,
               const char* uid = "") {
    CamInfo c = ListedDevice(ip, mac);
    SetText(c.szDevType, type);
    SetText(c.szVersion, version);
    SetText(c.szUID, uid);
    return c;
}

// Five rows. Row 0 is IPC V1.0. Rows 1, 3 and 4 are IPC V1.1. Row 2 is the NVR V3.2 with a UID.
// Row 4 alone sits in 10.0.1.x, and its MAC holds upper-case "AB", which the filter's case tests
// depend on.
std::vector<CamInfo> site() {
    return {device("10.0.0.2", "02:00:00:00:00:02", "IPC", "V1.0"),
            device("10.0.0.3", "02:00:00:00:00:03", "IPC", "V1.1"),
            device("10.0.0.4", "02:00:00:00:00:04", "NVR", "V3.2", "VXAB-000001-XYZ"),
            device("10.0.0.5", "02:00:00:00:00:05", "IPC", "V1.1"),
            device("10.0.1.6", "02:00:00:00:AB:06", "IPC", "V1.1")};
}

// Groups by (type, version): (IPC, V1.1) has 3, while (IPC, V1.0) and (NVR, V3.2) have 1 each, so
// the group of three leads and the two singles follow.
TEST(FirmwareSpread, CountsEachTypeAndVersionMostFirst) {
    const auto spread = FirmwareSpread(site());
    ASSERT_EQ(spread.size(), 3u);
    EXPECT_EQ(spread[0].type, "IPC");
    EXPECT_EQ(spread[0].version, "V1.1");
    EXPECT_EQ(spread[0].count, 3u);
    // Equal counts keep the order of type, then version.
    EXPECT_EQ(spread[1].version, "V1.0");
    EXPECT_EQ(spread[2].type, "NVR");
    // An empty device list yields an empty spread rather than a zero-count entry.
    EXPECT_TRUE(FirmwareSpread({}).empty());
}

// Each case sets the filter as {type, version, text} and lists the kept rows in list order.
TEST(DeviceFilter, KeepsByTypeVersionAndTextTogether) {
    struct Case {
        const char* name;
        DeviceFilter filter;
        std::vector<size_t> rows;
    };
    const Case cases[] = {
        {"no filter", {}, {0, 1, 2, 3, 4}},
        {"type", {"NVR", "", ""}, {2}},
        {"version", {"", "V1.1", ""}, {1, 3, 4}},
        {"type and version", {"IPC", "V1.0", ""}, {0}},
        {"a type is matched whole", {"IP", "", ""}, {}},
        {"text in the address", {"", "", "10.0.1."}, {4}},
        {"text in the MAC, either case", {"", "", "ab:06"}, {4}},
        {"text in the UID", {"", "", "xyz"}, {2}},
        {"text with version", {"", "V1.1", "10.0.0"}, {1, 3}},
        {"nothing matches", {"", "", "nowhere"}, {}},
    };
    const auto devices = site();
    for (const Case& c : cases) EXPECT_EQ(FilterRows(devices, c.filter), c.rows) << c.name;
    // The text "10.0.0" keeps rows 0–3, so four rows are shown out of five listed. Those four rows
    // hold IPC and NVR, and V1.0, V1.1 and V3.2, giving 2 types and 3 versions.
    const ListCounts counts = CountList(devices, FilterRows(devices, {"", "", "10.0.0"}));
    EXPECT_EQ(counts.shown, 4u);
    EXPECT_EQ(counts.listed, 5u);
    EXPECT_EQ(counts.types, 2u);
    EXPECT_EQ(counts.versions, 3u);
    // Distinct lists come out sorted with duplicates dropped: the three V1.1 rows give one "V1.1".
    EXPECT_EQ(DistinctVersions(devices), (std::vector<std::string>{"V1.0", "V1.1", "V3.2"}));
    EXPECT_EQ(DistinctTypes(devices), (std::vector<std::string>{"IPC", "NVR"}));
}

// An adapter on a /24 network with the remaining fields empty.
NetCardEntry adapter(const char* name, const char* ip) {
    return {name, ip, "255.255.255.0", "", "", ""};
}

// The two searches must overlap in time, and the merged list must still follow adapter order, not
// the order in which the searches finished.
TEST(AllAdapters, SearchesRunTogetherAndMergeByMacInTheAdaptersOrder) {
    const std::vector<NetCardEntry> adapters = {adapter("eth0", "10.0.0.1"),
                                                adapter("eth1", "10.0.1.1")};
    // Each search waits until both have begun: a search after the other would wait in vain
    // (bounded, then the test fails on the flag).
    std::mutex m;
    std::condition_variable cv;
    // `begun` is guarded by `m`. Each search bumps it and wakes the other, so both proceed only
    // once both are running.
    int begun = 0;
    // Starts true; a search whose wait times out clears it, and the test checks it after
    // `SearchAllAdapters` returns.
    std::atomic<bool> together{true};
    // A search gets its adapter, the list to merge into, and a place for a failure reason;
    // returning true means it succeeded.
    auto search = [&](const NetCardEntry& a, CDeviceList& list, std::string*) {
        std::unique_lock lk(m);
        ++begun;
        cv.notify_all();
        // With a predicate, `wait_for` returns false only if 10 s pass while `begun` is still
        // below 2. This is what happens if the searches ran one after another.
        if (!cv.wait_for(lk, std::chrono::seconds(10), [&] { return begun == 2; }))
            together = false;
        if (a.strIp == "10.0.0.1") {
            list.MergeCamInfo(device("10.0.0.2", "02:00:00:00:00:02", "IPC", "V1"));
            list.MergeCamInfo(device("10.0.0.9", "02:00:00:00:00:09", "IPC", "V1"));
        } else {
            // Answers on both adapters (upper case here): listed once, with the first.
            list.MergeCamInfo(device("10.0.0.9", "02:00:00:00:00:09", "IPC", "V1"));
            list.MergeCamInfo(device("10.0.1.3", "02:00:00:00:01:03", "NVR", "V2"));
        }
        return true;
    };
    const FleetList fleet = SearchAllAdapters(adapters, search);
    EXPECT_TRUE(together.load());
    ASSERT_EQ(fleet.devices.size(), 3u);
    EXPECT_EQ(fleet.adapterOf, (std::vector<size_t>{0, 0, 1}));
    EXPECT_STREQ(fleet.devices[2].szIp, "10.0.1.3");
    EXPECT_TRUE(fleet.failures.empty());
    std::vector<size_t> positions;
    const CDeviceList second = fleet.listOf(1, &positions);
    ASSERT_EQ(second.m_CamInfos.size(), 1u);
    EXPECT_EQ(positions, std::vector<size_t>{2});
}

// A failing search adds one failure line, and the other adapter's devices are still listed.
TEST(AllAdapters, AFailedSearchIsNamedAndTheOthersStand) {
    const std::vector<NetCardEntry> adapters = {adapter("eth0", "10.0.0.1"),
                                                adapter("eth1", "10.0.1.1")};
    const FleetList fleet =
        SearchAllAdapters(adapters, [](const NetCardEntry& a, CDeviceList& list, std::string* why) {
            if (a.strIp == "10.0.0.1") {
                *why = "port in use";
                return false;
            }
            list.MergeCamInfo(device("10.0.1.3", "02:00:00:00:01:03", "NVR", "V2"));
            return true;
        });
    ASSERT_EQ(fleet.failures.size(), 1u);
    // The failure text is the adapter's address, ": ", then the reason the search wrote into
    // `why`.
    EXPECT_EQ(fleet.failures[0], "10.0.0.1: port in use");
    // The surviving device keeps index 1, its adapter's place in the input, not its place among
    // the searches that succeeded.
    EXPECT_EQ(fleet.adapterOf, std::vector<size_t>{1});
}

TEST(AllAdapters, LoopbackOnlyWhenAskedFor) {
    const std::vector<NetCardEntry> offered = {adapter("eth0", "10.0.0.1"),
                                               adapter("lo", "127.0.0.1")};
    // Without the flag the loopback entry is dropped, leaving eth0 alone.
    EXPECT_EQ(AdaptersForAll(offered, false).size(), 1u);
    EXPECT_EQ(AdaptersForAll(offered, true).size(), 2u);
    // Only the literal "all" selects every adapter; an address does not.
    EXPECT_TRUE(IsAllAdapters("all"));
    EXPECT_FALSE(IsAllAdapters("10.0.0.1"));
}

// Digests of the empty input, "abc", a 56-byte message, and a million 'a' read from a file.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc", 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes plus the 1-byte pad marker and the 8-byte length make 65, more than one 64-byte
    // block, so the padding spills into a second block.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";  // 2 blocks
    EXPECT_EQ(Sha256Hex(two.data(), two.size()),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // Written to a file so that `Sha256OfFile` must carry its state across chunk boundaries rather
    // than hash one buffer.
    const std::string million(1000000, 'a');  // the file path reads it in chunks
    const std::string path = ::testing::TempDir() + "sha256-million";
    std::ofstream(path, std::ios::binary) << million;
    EXPECT_EQ(Sha256OfFile(path),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // An unreadable file gives an empty string instead of a digest.
    EXPECT_EQ(Sha256OfFile(path + "-missing"), "");
}

// A three-line report. The first device was upgraded and came back changed. The second finished
// its job but did not return within 180 s. The third never started, so its result and times are
// left empty.
BatchReport report(int lang) {
    BatchReport r;
    r.command = "upgrade";
    // The comma and quotes in the package name exercise CSV quoting and HTML escaping.
    r.packageName = "fw, \"new\".tar";
    r.packageChecksum = "ab12";
    r.language = lang;
    r.start = std::chrono::system_clock::now();
    r.end = r.start + std::chrono::seconds(30);
    ReportLine done{"10.0.0.2", "02:00:00:00:00:02", "IPC",        "10.0.0.1", "V1", "", "",
                    0,          "Success!",          "10.0.0.201", r.start,    r.end};
    // Folds the after-check into the line: its version after becomes V2, and an "Upgraded" note in
    // `lang` is added to the text.
    ApplyCheck(done, {"02:00:00:00:00:02", "V1", "V2", ComeBack::Changed, {}}, lang);
    ReportLine lost = done;
    lost.mac = "02:00:00:00:00:03";
    // The copy already carries the note that `ApplyCheck` added to `done`, so the text is reset
    // before the not-back check adds its own.
    lost.text = "Success!";
    ApplyCheck(lost, {"02:00:00:00:00:03", "V1", "", ComeBack::NotBack, std::chrono::seconds(180)},
               lang);
    ReportLine untouched{"10.0.0.4",
                         "02:00:00:00:00:04",
                         "NVR",
                         "10.0.0.1",
                         "V3",
                         "",
                         "",
                         {},
                         "not started: nothing was done",
                         "",
                         {},
                         {}};
    r.lines = {done, lost, untouched};
    return r;
}

TEST(BatchReport, JsonHoldsWhatWasSeenAndNothingElse) {
    std::ostringstream out;
    WriteReportJson(out, report(kLangEnglish));
    // `parse` throws on malformed output, so this line alone checks that the JSON is well formed.
    const auto j = nlohmann::json::parse(out.str());
    EXPECT_EQ(j["package"], "fw, \"new\".tar");
    EXPECT_EQ(j["sha256"], "ab12");
    ASSERT_EQ(j["devices"].size(), 3u);
    EXPECT_EQ(j["devices"][0]["version_before"], "V1");
    EXPECT_EQ(j["devices"][0]["version_after"], "V2");
    EXPECT_EQ(j["devices"][0]["check"], "changed");
    EXPECT_EQ(j["devices"][0]["temporary"], "10.0.0.201");
    EXPECT_EQ(j["devices"][0]["result"], 0);
    // The job's text and the check's note are joined by " · ".
    EXPECT_EQ(j["devices"][0]["text"], "Success! · Upgraded: V1 → V2");
    // Not back: no version after; the job's success stands beside it.
    EXPECT_TRUE(j["devices"][1]["version_after"].is_null());
    EXPECT_EQ(j["devices"][1]["check"], "not-back");
    EXPECT_EQ(j["devices"][1]["result"], 0);
    EXPECT_NE(j["devices"][1]["text"].get<std::string>().find("180 s"), std::string::npos);
    // A line that was never started has null result and check, and an empty start string rather
    // than a time.
    EXPECT_TRUE(j["devices"][2]["result"].is_null());
    EXPECT_TRUE(j["devices"][2]["check"].is_null());
    EXPECT_EQ(j["devices"][2]["start"], "");
}

TEST(BatchReport, CsvAndHtmlInTheInterfaceLanguage) {
    std::ostringstream csv;
    WriteReportCsv(csv, report(kLangChinese));
    const std::string text = csv.str();
    // `rfind(…, 0) == 0` checks that the Chinese header begins the output, not merely that it
    // appears somewhere.
    EXPECT_EQ(text.rfind("设备,MAC,类型,网卡,升级前版本,升级后版本", 0), 0u) << text;
    EXPECT_NE(text.find("已升级：V1 → V2"), std::string::npos);
    // The field is wrapped in quotes, and each inner quote is doubled.
    EXPECT_NE(text.find("\"fw, \"\"new\"\".tar\""), std::string::npos);  // quoted field
    std::ostringstream html;
    WriteReportHtml(html, report(kLangEnglish));
    EXPECT_NE(html.str().find("fw, &quot;new&quot;.tar"), std::string::npos);
    EXPECT_NE(html.str().find("<td>V2</td>"), std::string::npos);
}

TEST(BatchReport, FilesByTheirEnding) {
    const std::string dir = ::testing::TempDir() + "vexlor-report-test/";
    std::string why;
    // The format is picked from the path's ending, and the test's folder is not created
    // beforehand.
    ASSERT_TRUE(WriteReportFile(report(kLangEnglish), dir + "r.json", &why)) << why;
    std::ifstream json(dir + "r.json");
    EXPECT_NO_THROW(nlohmann::json::parse(json));
    std::vector<std::string> written;
    // A base path without an ending yields three files, written into a `sub` folder the test never
    // made.
    ASSERT_TRUE(WriteReportFiles(report(kLangEnglish), dir + "sub/b", &written, &why)) << why;
    EXPECT_EQ(written.size(), 3u);
    std::ifstream html(dir + "sub/b.html");
    std::string first;
    std::getline(html, first);
    EXPECT_EQ(first, "<!DOCTYPE html>");
    // The file cannot be created under /proc, so the call fails and leaves a reason in `why`.
    EXPECT_FALSE(WriteReportFile(report(kLangEnglish), "/proc/vexlor/nope.csv", &why));
    EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace vexlor::frontend
