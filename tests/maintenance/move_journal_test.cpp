/*
 * Tests CMoveJournal, a text file of lines recording devices moved to a temporary address so that
 * they can be restored later. Moving writes a device, Restored ends it as pending when its old or
 * new MAC and its temporary address match, Pending lists what is left, optionally for one adapter,
 * and Compact rewrites the file with only pending lines or removes it when none are left. Each
 * test works in its own directory, and pendingMacs reads through a fresh journal object, so
 * results come from the file rather than from one object's memory.
 */
#include "maintenance/move_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vexlor {
namespace {

class MoveJournalTest : public ::testing::Test {
  protected:
    // The directory name joins the process id and the test name, so runs in other processes and
    // other tests use separate journals; it is cleared first in case an earlier run left it. The
    // vexlor subfolder is not created here, so Moving must create it.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("vexlor-journal-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        m_path = (m_dir / "vexlor" / "moves.journal").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    static MovedDevice device(const std::string& mac, const std::string& temp,
                              const std::string& adapter = "192.168.1.100") {
        // Own address, mask and gateway are the same for every device; the last field, the new
        // MAC, is empty.
        return {mac, "192.168.1.10", "255.255.255.0", "192.168.1.1", temp, adapter, ""};
    }
    std::vector<std::string> pendingMacs(std::string_view adapter = {}) const {
        std::vector<std::string> macs;
        // An empty adapter lists every pending device.
        for (const MovedDevice& d : CMoveJournal(m_path).Pending(adapter)) macs.push_back(d.mac);
        return macs;
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(MoveJournalTest, PendingUntilRestoredAtTheSameTemporaryAddress) {
    CMoveJournal j(m_path);
    ASSERT_TRUE(j.Moving(device("00:11:22:33:44:01", "192.168.1.201")));
    ASSERT_TRUE(j.Moving(device("00:11:22:33:44:02", "192.168.1.202", "10.0.0.5")));
    ASSERT_TRUE(j.Moving(device("00:11:22:33:44:03", "192.168.1.203")));
    EXPECT_EQ(pendingMacs(), (std::vector<std::string>{"00:11:22:33:44:01", "00:11:22:33:44:02",
                                                       "00:11:22:33:44:03"}));
    // Naming an adapter keeps only the device moved from it.
    EXPECT_EQ(pendingMacs("10.0.0.5"), std::vector<std::string>{"00:11:22:33:44:02"});
    ASSERT_TRUE(j.Restored("00:11:22:33:44:01", "192.168.1.201"));
    // Restored still succeeds when the temporary address does not match, but the device stays
    // pending.
    ASSERT_TRUE(j.Restored("00:11:22:33:44:03", "192.168.1.999"));  // another move: no match
    EXPECT_EQ(pendingMacs(), (std::vector<std::string>{"00:11:22:33:44:02", "00:11:22:33:44:03"}));
    // A device moved again replaces its earlier record.
    ASSERT_TRUE(j.Moving(device("00:11:22:33:44:03", "192.168.1.210")));
    // The device keeps one record: two are pending, and the second carries the new temporary
    // address with its other fields unchanged.
    const auto p = j.Pending();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].tempIp, "192.168.1.210");
    EXPECT_EQ(p[1].ownIp, "192.168.1.10");
    EXPECT_EQ(p[1].gateway, "192.168.1.1");
    EXPECT_TRUE(p[1].newMac.empty());
}

TEST_F(MoveJournalTest, DeviceWhoseMacWasRewrittenIsRestoredByEither) {
    CMoveJournal j(m_path);
    MovedDevice d = device("00:11:22:33:44:01", "192.168.1.201");
    d.newMac = "00:aa:bb:cc:dd:ee";
    ASSERT_TRUE(j.Moving(d));
    EXPECT_EQ(j.Pending()[0].newMac, "00:aa:bb:cc:dd:ee");
    // The rewritten MAC, with the temporary address, is enough to restore the device.
    ASSERT_TRUE(j.Restored("00:aa:bb:cc:dd:ee", "192.168.1.201"));
    EXPECT_TRUE(j.Pending().empty());
}

TEST_F(MoveJournalTest, CompactKeepsOnlyPendingAndRemovesAnEmptyJournal) {
    CMoveJournal j(m_path);
    ASSERT_TRUE(j.Moving(device("00:11:22:33:44:01", "192.168.1.201")));
    ASSERT_TRUE(j.Moving(device("00:11:22:33:44:02", "192.168.1.202")));
    ASSERT_TRUE(j.Restored("00:11:22:33:44:01", "192.168.1.201"));
    ASSERT_TRUE(j.Compact());
    {
        std::ifstream in(m_path);  // closed again before the journal is removed (Windows)
        std::string all((std::istreambuf_iterator<char>(in)), {});
        // The kept line lists MAC, own address, mask, gateway, temporary address and adapter, with
        // '-' for an empty new MAC.
        EXPECT_EQ(all,
                  "moved 00:11:22:33:44:02 192.168.1.10 255.255.255.0 192.168.1.1 192.168.1.202 "
                  "192.168.1.100 -\n");
    }
    ASSERT_TRUE(j.Restored("00:11:22:33:44:02", "192.168.1.202"));
    ASSERT_TRUE(j.Compact());
    // With nothing pending Compact deletes the file, and Pending on a missing file is empty.
    EXPECT_FALSE(std::filesystem::exists(m_path));
    EXPECT_TRUE(j.Pending().empty());
}

TEST_F(MoveJournalTest, DamagedLinesAreSkipped) {
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
    // Short lines, garbage, a bare restored and a last line cut without a newline all fail to
    // parse and are skipped; only the complete second device remains.
    std::ofstream(m_path) << "moved 00:11:22:33:44:01 192.168.1.10\n"
                             "\x01\x02 garbage\n"
                             "moved 00:11:22:33:44:02 192.168.1.10 255.255.255.0 192.168.1.1 "
                             "192.168.1.202 192.168.1.100 -\n"
                             "restored\n"
                             "moved 00:11:22:33:44:03 192.168.1.1";  // cut by a power loss
    EXPECT_EQ(pendingMacs(), std::vector<std::string>{"00:11:22:33:44:02"});
}

TEST_F(MoveJournalTest, JobsOfOneProcessWriteAtOnce) {
    CMoveJournal j(m_path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads add 20 distinct MACs each through one shared journal; all 160 must be read
        // back, so no append may overwrite or interleave with another.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 20; ++k) {
                char mac[18];
                std::snprintf(mac, sizeof mac, "00:11:22:33:%02x:%02x", t, k);
                j.Moving(device(mac, "192.168.1.201"));
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(j.Pending().size(), 160u);
}

#ifndef _WIN32  // Windows keeps the journal under %LOCALAPPDATA%
TEST(MoveJournalPath, FollowsXdgStateHomeThenHome) {
    const char* oldState = std::getenv("XDG_STATE_HOME");
    // The old value is copied first, since setenv may invalidate the pointer getenv returned.
    const std::string keep = oldState ? oldState : "";
    ::setenv("XDG_STATE_HOME", "/x/state", 1);
    // With XDG_STATE_HOME set, the journal sits in its vexlor folder; without it, under
    // HOME/.local/state.
    EXPECT_EQ(CMoveJournal::DefaultPath(), "/x/state/vexlor/moves.journal");
    ::unsetenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (home)
        EXPECT_EQ(CMoveJournal::DefaultPath(),
                  std::string(home) + "/.local/state/vexlor/moves.journal");
    // The variable is put back only if it was set before, so an unset one stays unset.
    if (oldState) ::setenv("XDG_STATE_HOME", keep.c_str(), 1);
}
#endif

}  // namespace
}  // namespace vexlor
