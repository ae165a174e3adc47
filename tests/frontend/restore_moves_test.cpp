// The windows' offer to move devices back from the move journal: its texts, which devices the
// offer on close still asks about, and a device whose adapter is gone.
#include "frontend/restore_moves.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "text/lang_text.h"

namespace vexlor::frontend {
namespace {

const MovedDevice kA{"02:00:00:00:00:0a", "10.0.0.10", "255.255.255.0", "10.0.0.1", "10.0.0.201",
                     "10.0.0.5",          ""};
const MovedDevice kB{"02:00:00:00:00:0b", "10.0.0.11", "255.255.255.0", "10.0.0.1", "10.0.0.202",
                     "10.0.0.5",          ""};

TEST(RestoreMoves, OfferAndReportSayWhereEachDeviceIs) {
    EXPECT_EQ(RestoreOfferText({kA, kB}, false, kLangEnglish),
              "2 devices were left on temporary addresses by an earlier run:\n"
              "02:00:00:00:00:0a: at 10.0.0.201, own address 10.0.0.10\n"
              "02:00:00:00:00:0b: at 10.0.0.202, own address 10.0.0.11\n"
              "Move them back to their own addresses now?");
    EXPECT_EQ(RestoreOfferText({kA}, true, kLangEnglish).rfind("1 devices are still on", 0), 0u);
    EXPECT_EQ(RestoreReportText({{kA, true, kA.ownIp}, {kB, false, "10.0.0.99"}, {kB, false, ""}},
                                kLangEnglish),
              "Where the devices are now:\n"
              "02:00:00:00:00:0a: back at its own address 10.0.0.10\n"
              "02:00:00:00:00:0b: NOT restored, now at 10.0.0.99 (own address 10.0.0.11)\n"
              "02:00:00:00:00:0b: NOT restored, no answer (temporary address 10.0.0.202, own "
              "address 10.0.0.11)");
}

TEST(RestoreMoves, DevicesOfferedAtStartAreNotAskedAboutOnClose) {
    RestoreOffers offers;
    offers.offered({kA});
    const std::vector<MovedDevice> left = offers.notOffered({kA, kB});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].mac, kB.mac);
    // Moved again to another address since: a new move, asked about.
    MovedDevice again = kA;
    again.tempIp = "10.0.0.203";
    EXPECT_EQ(offers.notOffered({again}).size(), 1u);
}

TEST(RestoreMoves, DeviceOfAnAdapterThatIsGoneIsNotReached) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "vexlor-restore-moves-test.journal";
    std::filesystem::remove(file);
    CMoveJournal journal(file.string());
    ASSERT_TRUE(journal.Moving(kA));
    RestoreSetup setup;  // no adapter: nothing is searched or sent
    const std::vector<RestoreOutcome> out = RestoreAll(journal, {kA}, setup);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].restored);
    EXPECT_TRUE(out[0].nowIp.empty());
    EXPECT_EQ(journal.Pending().size(), 1u);  // still to be moved back
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace vexlor::frontend
