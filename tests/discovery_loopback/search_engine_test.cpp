// The search engine against simulated devices on loopback. Loopback devices answer by unicast;
// broadcast replies are covered by the namespaced LAN tests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "discovery/search_codec.h"
#include "discovery/search_session.h"
#include "sim/fleet.h"

namespace vexlor {
namespace {

using namespace std::chrono_literals;

// Main and fallback search ports; the fleet serves both.
constexpr int kPort = 25050;  // ports of this test, away from the ones users run on
constexpr int kFallback = 25432;

// One simulated device at 127.0.40.<host>, whose last MAC group is 10 + host in decimal, so host
// 11 gets 21; longReply picks the C3/C4 form and block sets the B3 block length.
sim::DeviceConfig device(int host, bool longReply = false, uint32_t block = 96) {
    sim::DeviceConfig c;
    c.ip = "127.0.40." + std::to_string(host);
    c.mac = "02:00:7f:00:28:" + std::to_string(10 + host);
    c.gateway = "127.0.40.1";
    c.version = "V-" + std::to_string(host);
    c.uid = "UID-" + std::to_string(host);
    c.longReply = longReply;
    c.blockLength = block;
    return c;
}

// Collects the texts the engine shows; the mutex guards texts against calls from another thread.
struct RecordingNotifier : IUserNotifier {
    void showMessage(std::string_view t) override {
        std::lock_guard lk(mutex);
        texts.emplace_back(t);
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

// Holds a port the way another program would (no address reuse).
struct PortOccupant {
    // Binds without address reuse, so the engine's later bind to the same port is refused; ok
    // records whether this bind itself succeeded.
    explicit PortOccupant(int port) {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~PortOccupant() { ::close(fd); }
    int fd;
    bool ok;
};

class SearchEngine : public ::testing::Test {
  protected:
    SearchEngine() : fleet(fleetOptions()) {
        engine.SetBindIPAddr("127.0.0.1");
        engine.SetBroadcastAddress("127.255.255.255");
        engine.SetPorts(kPort, kFallback);
        engine.SetNotifier(&notifier);
    }
    static sim::FleetOptions fleetOptions() {
        sim::FleetOptions o;
        o.ports = {kPort, kFallback};
        return o;
    }
    void startFleet() {
        std::string why;
        ASSERT_TRUE(fleet.start(&why)) << why;
    }
    // Runs one search into a fresh list with a 400 ms collect window; RunSearch's return goes to
    // lastResult for the checks.
    CDeviceList search(uint8_t request, MergeRule rule = MergeRule::ByMac) {
        CDeviceList list(rule);
        SearchOptions o;
        o.requestCode = request;
        o.collect = 400ms;
        lastResult = RunSearch(engine, o, list);
        return list;
    }
    // Returns the row with that IP, or nullptr.
    static const CamInfo* find(const CDeviceList& l, const std::string& ip) {
        auto it = std::find_if(l.m_CamInfos.begin(), l.m_CamInfos.end(),
                               [&](const CamInfo& c) { return ip == c.szIp; });
        return it == l.m_CamInfos.end() ? nullptr : &*it;
    }

    sim::Fleet fleet;
    SearchIPC engine;
    RecordingNotifier notifier;
    int lastResult = -1;
};

TEST_F(SearchEngine, FourReplyKinds) {
    // Host 11 sends B3 with block 96, host 12 B3 with block 104, host 13 the long form.
    fleet.add(device(11));
    fleet.add(device(12, false, 104));
    fleet.add(device(13, true));
    startFleet();

    CDeviceList main = search(kSearchRequestMain);
    ASSERT_EQ(lastResult, kSearchOk);
    ASSERT_EQ(main.m_CamInfos.size(), 3u);
    for (int host : {11, 12, 13}) {
        const CamInfo* c = find(main, "127.0.40." + std::to_string(host));
        ASSERT_NE(c, nullptr) << host;
        EXPECT_EQ(c->szVersion, "V-" + std::to_string(host));
        EXPECT_STREQ(c->szUID, "");
        EXPECT_STREQ(c->szGateway, "127.0.40.1");
    }
    auto codes = main.m_replyCodes;
    std::sort(codes.begin(), codes.end());
    // Two B3 and one C3, in whatever order they arrived, hence the sort.
    EXPECT_EQ(codes, (std::vector<uint8_t>{0xB3, 0xB3, 0xC3}));

    // In the UID search, short-form devices answer with B4, which carries no version, and
    // long-form devices with C4, which carries version and date.
    CDeviceList uid = search(kSearchRequestUid, MergeRule::ByMacAndIp);
    ASSERT_EQ(uid.m_CamInfos.size(), 3u);
    const CamInfo* shortForm = find(uid, "127.0.40.11");
    const CamInfo* longForm = find(uid, "127.0.40.13");
    ASSERT_TRUE(shortForm && longForm);
    EXPECT_STREQ(shortForm->szUID, "UID-11");
    EXPECT_STREQ(shortForm->szVersion, "");
    EXPECT_STREQ(longForm->szVersion, "V-13");
    EXPECT_EQ(longForm->nYear, 2015);
    EXPECT_EQ(longForm->nSecond, 9);
    EXPECT_EQ(fleet.devices()[0]->log().searchRequests, 2);  // one request per search
}

TEST_F(SearchEngine, MalformedRepliesAreDroppedAndDuplicatesMerged) {
    struct {
        int host;
        sim::SearchFault fault;
    } faults[] = {{21, sim::SearchFault::None},
                  {22, sim::SearchFault::WrongLength},
                  {23, sim::SearchFault::WrongMarker},
                  {24, sim::SearchFault::NoReply},
                  {25, sim::SearchFault::Duplicate}};
    for (auto f : faults) {
        auto c = device(f.host);
        c.searchFault = f.fault;
        fleet.add(c);
    }
    startFleet();
    CDeviceList list = search(kSearchRequestMain);
    // Wrong length and wrong marker are dropped, host 24 never answers, and host 25's two replies
    // merge into one row.
    ASSERT_EQ(list.m_CamInfos.size(), 2u);
    EXPECT_TRUE(find(list, "127.0.40.21"));
    EXPECT_TRUE(find(list, "127.0.40.25"));
    EXPECT_EQ(fleet.repliesSent(), 5u);  // 1 + 1 + 1 + 0 + 2 datagrams left the fleet
}

TEST_F(SearchEngine, TruncatedReplyGivesNoRow) {
    // A cut reply has no MAC: a row for it would send MAC-addressed datagrams to nobody.
    auto c = device(31);
    c.searchFault = sim::SearchFault::Truncated;
    fleet.add(c);
    fleet.add(device(32));
    startFleet();
    CDeviceList list = search(kSearchRequestMain);
    ASSERT_EQ(list.m_CamInfos.size(), 1u);
    EXPECT_TRUE(find(list, "127.0.40.32"));
}

// While another socket holds kPort, the engine moves to kFallback and stays there after the port
// is freed.
TEST_F(SearchEngine, PortTakenFallsBackForTheEngineLife) {
    fleet.add(device(41));
    startFleet();
    {
        PortOccupant other(kPort);
        ASSERT_TRUE(other.ok);
        CDeviceList list = search(kSearchRequestMain);
        EXPECT_EQ(lastResult, kSearchOk);
        EXPECT_EQ(engine.port(), kFallback);
        EXPECT_EQ(list.m_CamInfos.size(), 1u);  // devices answer on the fallback port too
    }
    CDeviceList again = search(kSearchRequestMain);  // the port is free again
    EXPECT_EQ(engine.port(), kFallback);
    EXPECT_EQ(again.m_CamInfos.size(), 1u);
    // A fallback that works shows no message.
    EXPECT_TRUE(notifier.texts.empty());
}

TEST_F(SearchEngine, BothPortsTakenTellsTheOwner) {
    PortOccupant a(kPort), b(kFallback);
    ASSERT_TRUE(a.ok && b.ok);
    CDeviceList list = search(kSearchRequestMain);
    // Both binds fail: the search returns kSearchSocketFailed, one message, 端口被占用, reaches the
    // notifier, and nothing is listening afterwards.
    EXPECT_EQ(lastResult, kSearchSocketFailed);
    EXPECT_TRUE(list.m_CamInfos.empty());
    ASSERT_EQ(notifier.texts.size(), 1u);
    EXPECT_EQ(notifier.texts[0], "端口被占用");
    EXPECT_FALSE(engine.listening());
}

TEST_F(SearchEngine, NoAdapterAddressOrRequest) {
    SearchIPC bare;
    bare.SetPorts(kPort, kFallback);
    EXPECT_EQ(bare.StartSearch(), kSearchSocketFailed);  // no adapter address: nothing is sent

    bare.SetBindIPAddr("127.0.0.1");
    // With an address but no request bytes set, StartSearch reports kSearchNoRequest.
    EXPECT_EQ(bare.StartSearch(), kSearchNoRequest);
    bare.StopListen();
}

TEST_F(SearchEngine, NothingArrivesAfterStop) {
    fleet.add(device(51));
    startFleet();
    // The callback is a plain function pointer, so the counter is static so that a lambda without
    // captures can reach it.
    static std::atomic<int> calls{0};
    calls = 0;
    engine.m_pfnCallback = [](int, CamInfo*, void*) { ++calls; };
    engine.m_bStop = 0;
    ASSERT_TRUE(engine.StartListen());
    auto req = BuildSearchRequest(kSearchRequestMain);
    engine.SetSearchData(req);
    ASSERT_EQ(engine.StartSearch(), kSearchOk);
    engine.StopListen();  // at once, before any reply could be read
    // Calls seen up to the stop; 100 ms later the count must not have grown, and the callback
    // pointer must be null.
    int seen = calls.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.load(), seen);
    EXPECT_EQ(engine.m_pfnCallback.load(), nullptr);
}

TEST_F(SearchEngine, RepeatedSearchesReuseTheEngine) {
    fleet.add(device(61));
    startFleet();
    // Five searches in a row on one engine each find the device again.
    for (int i = 0; i < 5; ++i) {
        CDeviceList list = search(kSearchRequestMain);
        EXPECT_EQ(list.m_CamInfos.size(), 1u) << i;
    }
}

}  // namespace
}  // namespace vexlor
