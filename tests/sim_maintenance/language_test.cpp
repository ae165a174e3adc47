// Menu language and video standard against simulated devices.
#include <gtest/gtest.h>

#include "maintenance/result_codes.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

// Checks OnLanguage, SetLang and SetVideoStandard step by step against one device that is already
// at the request's destination address, so no move is needed. Each LanguageCase row sets the names
// the device offers, the separator between them and any fault on the language-list reply. It then
// gives the wanted name, the code to send, the expected result and the language the device holds
// afterwards, where -1 means none was set. A name that is found is set with the request's own code
// rather than its position in the list, and m_bLangFound follows whether a language was set.
struct LanguageCase {
    const char* name;
    std::vector<std::string> offered;
    std::string separator;
    std::vector<sim::MaintenanceFault> faults;
    const char* wanted;
    int code;
    int result;
    int languageSet;  // what the device holds afterwards
};

class Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Language, LookupThenSet) {
    const LanguageCase& c = GetParam();
    // The row's offer list, separator and faults go into the only device's config before the fleet
    // starts.
    LoopbackLan lan(1, [&](size_t, sim::DeviceConfig& d) {
        d.languages = c.offered;
        d.languageSeparator = c.separator;
        d.faults = c.faults;
    });
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
    SetText(u.szDestIp, lan.device(0).config().ip);  // already reachable there
    SetText(u.szLangText, c.wanted);
    u.nLanguage = c.code;
    job->Prepare(u);
    EXPECT_EQ(job->OnLanguage(), c.result);
    EXPECT_EQ(lan.log(0).language, c.languageSet);
    // m_bLangFound is 1 exactly when the row expects the device to hold a language.
    EXPECT_EQ(job->m_bLangFound, c.languageSet >= 0 ? 1 : 0);
}

// In these rows, a Status0 reply still returns 0 but sets nothing, while a silent device and one
// that closes the connection both give 59.
INSTANTIATE_TEST_SUITE_P(
    Lists, Language,
    ::testing::Values(
        LanguageCase{
            "found", {"English", "SimpChinese", "French"}, "|", {}, "SimpChinese", 1, 0, 1},
        LanguageCase{
            "code_is_ours_not_the_position", {"French", "English"}, "|", {}, "English", 0, 0, 0},
        LanguageCase{"not_offered", {"English", "French"}, "|", {}, "German", 8, 33, -1},
        LanguageCase{
            "double_ampersand_first", {"English", "SimpChinese"}, "&&", {}, "English", 0, 0, 0},
        LanguageCase{"double_ampersand_second",
                     {"English", "SimpChinese", "French"},
                     "&&",
                     {},
                     "SimpChinese",
                     1,
                     0,
                     1},
        LanguageCase{"status_zero_sets_nothing",
                     {"English"},
                     "|",
                     {{sim::MaintenanceStep::LanguageList, sim::FaultKind::Status0, -1, 0}},
                     "English",
                     0,
                     0,
                     -1},
        LanguageCase{"silent_device",
                     {"English"},
                     "|",
                     {{sim::MaintenanceStep::LanguageList, sim::FaultKind::NoReply, -1, 0}},
                     "English",
                     0,
                     59,
                     -1},
        LanguageCase{"closed_without_reply",
                     {"English"},
                     "|",
                     {{sim::MaintenanceStep::LanguageList, sim::FaultKind::Close, -1, 0}},
                     "English",
                     0,
                     59,
                     -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LanguageList, NameAfterTheLastSeparatorIsNotCompared) {
    // "English|SimpChinese|French" without a separator after French.
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) {
        d.languages = {"English|SimpChinese|French"};
        d.languageSeparator = "";
    });
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
    SetText(u.szDestIp, lan.device(0).config().ip);
    SetText(u.szLangText, "French");
    u.nLanguage = 7;
    job->Prepare(u);
    // French comes after the last separator and is not compared, so it is reported as unsupported.
    EXPECT_EQ(job->OnLanguage(), kResultLanguageUnsupported);
    // The same prepared job is reused by editing m_updateInfo directly. SimpChinese lies between
    // two separators and is found.
    SetText(job->m_updateInfo.szLangText, "SimpChinese");
    job->m_updateInfo.nLanguage = 1;
    EXPECT_EQ(job->OnLanguage(), kResultOk);
    EXPECT_EQ(lan.log(0).language, 1);
}

// A job for the device at its own address, asking for a video standard.
std::unique_ptr<CSysUpdate> standardJob(LoopbackLan& lan, int32_t standard) {
    auto job = lan.job();
    UpdateInfo u = lan.request(SYSTEM_UPDATE, 0);
    // The destination is the device's current address, so the step runs there without a move.
    SetText(u.szDestIp, lan.device(0).config().ip);
    u.nVideoStandard = standard;
    job->Prepare(u);
    return job;
}

TEST(VideoStandard, SetWithoutAsking) {
    LoopbackLan lan(1);
    auto job = standardJob(lan, 1);
    EXPECT_EQ(job->SetVideoStandard(), kResultOk);
    EXPECT_EQ(lan.log(0).standard, 1);
    // The standard is set without asking the device first, so exactly one command reaches it.
    EXPECT_EQ(lan.log(0).commands, std::vector<int>{0xD4});
}

TEST(VideoStandard, NoDeviceGives29) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
    auto job = standardJob(lan, 0);
    EXPECT_EQ(job->SetVideoStandard(), kResultConnect);
    // SetLang fails the same way when the device cannot be reached.
    EXPECT_EQ(job->SetLang(), kResultConnect);
}

}  // namespace
}  // namespace vexlor::testing
