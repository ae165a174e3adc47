// The check after an upgrade: what each round's answers mean, and the bound.
#include "maintenance/upgrade_check.h"

#include <gtest/gtest.h>

#include "maintenance/update_info.h"

namespace vexlor {
namespace {

using std::chrono::milliseconds;

// The CamInfo is value-initialized, so every field other than the MAC and version is zero.
CamInfo answer(const char* mac, const char* version) {
    CamInfo c{};
    SetText(c.szMac, mac);
    SetText(c.szVersion, version);
    return c;
}

struct RoundCase {
    const char* name;
    const char* answeredMac;  // nullptr: nobody answered
    const char* answeredVersion;
    // This is the time since the upgrade that is passed to ApplyRound, and it is compared with the
    // 1000 ms settle time given in the loop.
    int elapsedMs;
    ComeBack expected;
};

TEST(UpgradeCheck, OneRoundDecidesOnlyWhatItSaw) {
    // The first case answers with an upper-case MAC and is still expected to match. The 999 and
    // 1000 cases put the boundary at the settle time itself: at exactly 1000 ms an old version
    // counts as Unchanged.
    const RoundCase cases[] = {
        {"new version at once", "02:00:7F:00:00:0A", "V2", 0, ComeBack::Changed},
        {"old version before the settle time proves nothing", "02:00:7f:00:00:0a", "V1", 999,
         ComeBack::Waiting},
        {"old version after the settle time", "02:00:7f:00:00:0a", "V1", 1000, ComeBack::Unchanged},
        {"another device's answer", "02:00:7f:00:00:0b", "V2", 5000, ComeBack::Waiting},
        {"nobody", nullptr, nullptr, 5000, ComeBack::Waiting},
    };
    for (const RoundCase& c : cases) {
        // Each case starts from a fresh check, because a decided outcome would otherwise carry
        // over into the next case.
        std::vector<UpgradeCheck> checks{{"02:00:7f:00:00:0a", "V1", {}, ComeBack::Waiting, {}}};
        std::vector<CamInfo> answered;
        if (c.answeredMac) answered.push_back(answer(c.answeredMac, c.answeredVersion));
        const bool all =
            ApplyRound(checks, answered, milliseconds(c.elapsedMs), milliseconds(1000));
        EXPECT_EQ(checks[0].outcome, c.expected) << c.name;
        // ApplyRound returns true only once no check is left Waiting.
        EXPECT_EQ(all, c.expected != ComeBack::Waiting) << c.name;
        // A version "after" only from an answer that decided.
        EXPECT_EQ(checks[0].after.empty(), c.expected == ComeBack::Waiting) << c.name;
    }
}

TEST(UpgradeCheck, AnOutcomeIsNeverTakenBack) {
    std::vector<UpgradeCheck> checks{{"02:00:7f:00:00:0a", "V1", {}, ComeBack::Waiting, {}}};
    // Settle is 0, so the old version in the second round would decide Unchanged for a waiting
    // check. It must not replace the Changed outcome already reached.
    ApplyRound(checks, {answer("02:00:7f:00:00:0a", "V2")}, milliseconds(0), milliseconds(0));
    ApplyRound(checks, {answer("02:00:7f:00:00:0a", "V1")}, milliseconds(50), milliseconds(0));
    EXPECT_EQ(checks[0].outcome, ComeBack::Changed);
    EXPECT_EQ(checks[0].after, "V2");
}

TEST(UpgradeCheck, RoundsGoOnUntilEveryDeviceAnswersOrTheBound) {
    // Device a answers from the third round on; b never does.
    int rounds = 0;
    // The callback counts the rounds and returns device a's answer only from the third round on.
    auto search = [&] {
        ++rounds;
        std::vector<CamInfo> out;
        if (rounds >= 3) out.push_back(answer("02:00:7f:00:00:0a", "V2"));
        return out;
    };
    ComeBackOptions options;
    options.bound = milliseconds(300);
    options.settle = milliseconds(0);
    // With a 10 ms pause, several rounds fit into the 300 ms bound. Device b, which never answers,
    // must end NotBack with waited at least the bound.
    options.pause = milliseconds(10);
    const auto checks =
        AwaitUpgradedDevices({{"02:00:7f:00:00:0a", "V1", {}, ComeBack::Waiting, {}},
                              {"02:00:7f:00:00:0b", "V1", {}, ComeBack::Waiting, {}}},
                             search, options);
    EXPECT_EQ(checks[0].outcome, ComeBack::Changed);
    EXPECT_EQ(checks[0].after, "V2");
    EXPECT_EQ(checks[1].outcome, ComeBack::NotBack);
    EXPECT_TRUE(checks[1].after.empty());
    EXPECT_GE(checks[1].waited, milliseconds(300));
    EXPECT_GE(rounds, 3);
}

TEST(UpgradeCheck, EndsWithTheLastAnswerAndOnStop) {
    int rounds = 0;
    auto answering = [&] {
        ++rounds;
        return std::vector<CamInfo>{answer("02:00:7f:00:00:0a", "V2")};
    };
    ComeBackOptions options;
    // The loop stops as soon as every device has decided, so one round is enough here.
    options.bound = std::chrono::minutes(10);  // never reached: the answer ends the check
    auto checks = AwaitUpgradedDevices({{"02:00:7f:00:00:0a", "V1", {}, ComeBack::Waiting, {}}},
                                       answering, options);
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(checks[0].outcome, ComeBack::Changed);

    // A stop flag that is already set ends the wait: the silent device comes out NotBack instead
    // of waiting out the ten-minute bound.
    const std::atomic<bool> stop{true};
    auto silent = [] { return std::vector<CamInfo>{}; };
    checks = AwaitUpgradedDevices({{"02:00:7f:00:00:0a", "V1", {}, ComeBack::Waiting, {}}}, silent,
                                  options, &stop);
    EXPECT_EQ(checks[0].outcome, ComeBack::NotBack);
}

}  // namespace
}  // namespace vexlor
