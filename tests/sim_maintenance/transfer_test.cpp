// The upgrade transfer against simulated devices: what arrives, in which order, and the
// result of every fault of the conversation.
#include <gtest/gtest.h>

#include <filesystem>

#include "maintenance/result_codes.h"
#include "sim/install_description.h"
#include "tests/sim_maintenance/loopback_lan.h"

namespace vexlor::testing {
namespace {

using sim::FaultKind;
using sim::MaintenanceFault;
using sim::MaintenanceStep;

// Prepares the job with a SYSTEM_UPDATE request for device 0, points it at the package, and then
// runs the upgrade against device 0's current IP address. It returns the job's result code, so
// each test compares that code with a kResult constant.
int transfer(LoopbackLan& lan, const std::string& package, CSysUpdate& job) {
    job.Prepare(lan.request(SYSTEM_UPDATE, 0));
    SetText(job.m_updateInfo.szFilePath, package);
    return job.UpdateSystemWithIPAddress(lan.device(0).config().ip);
}

// A package that holds only the description. The device logs the two opening commands and no image
// command, and it receives one 300-byte member whose CRC matches the bytes that were written.
TEST(Transfer, InstallDescriptionOnly) {
    LoopbackLan lan(1);
    const std::string pkg = lan.tempPath("only.tar");
    WriteFile(pkg, BuildTar({{"Install.xml", Bytes(300)}}));
    auto job = lan.job();
    EXPECT_EQ(transfer(lan, pkg, *job), kResultOk);
    EXPECT_EQ(job->m_nStep.load(), 1);
    const sim::DeviceLog log = lan.log(0);
    EXPECT_EQ(log.commands, (std::vector<int>{0xD7, 0xD8}));
    ASSERT_EQ(log.members.size(), 1u);
    EXPECT_EQ(log.members[0].size, 300u);
    EXPECT_EQ(log.members[0].crc32, Crc32Of(Bytes(300)));
}

// writePackage puts the description first. The device's member k+1 is therefore images[k], and the
// test expects image k to be filled with byte k+1. The sizes run from 1 byte to 200000 bytes, and
// the names include device paths and a plain text file.
TEST(Transfer, ElevenMembersArriveIntactInOrder) {
    LoopbackLan lan(1);
    std::vector<std::pair<std::string, size_t>> images = {
        {"u-boot.bin.img", 3001},   {"romfs-x.cramfs.img", 70000}, {"user-x.cramfs.img", 1},
        {"web-x.cramfs.img", 1500}, {"custom-x.cramfs.img", 2},    {"logo-x.cramfs.img", 4096},
        {"/dev/mtd/0", 10},         {"/dev/mtd/1", 200000},        {"/dev/mtd/2", 1499},
        {"notes.txt", 77}};
    const std::string pkg = lan.writePackage(images);
    auto job = lan.job();
    EXPECT_EQ(transfer(lan, pkg, *job), kResultOk);
    EXPECT_EQ(job->m_nStep.load(), 10);
    const sim::DeviceLog log = lan.log(0);
    std::vector<int> want = {0xD7, 0xD8};
    // After 0xD7 and 0xD8, one 0xC7 follows for each of the ten images.
    want.insert(want.end(), 10, 0xC7);
    EXPECT_EQ(log.commands, want);
    ASSERT_EQ(log.members.size(), 11u);
    for (size_t k = 0; k < images.size(); ++k) {
        // The offset of 1 skips member 0, the description, so member numbers start at 1 for the
        // first image.
        const auto& m = log.members[k + 1];
        EXPECT_EQ(m.number, int(k + 1));
        EXPECT_EQ(m.name, images[k].first);
        EXPECT_EQ(m.size, images[k].second) << m.name;
        EXPECT_EQ(m.crc32, Crc32Of(Bytes(images[k].second, uint8_t(k + 1)))) << m.name;
    }
}

// The 10-byte description names no sizes, so success here means the device still took all 3001
// bytes of the image as one member, with a matching CRC.
TEST(Transfer, ImageWithoutDescriptionEndsWhenDataPauses) {
    // A package whose description names no sizes: the device cannot know where an image ends.
    LoopbackLan lan(1);
    const std::string pkg = lan.tempPath("plain.tar");
    WriteFile(pkg, BuildTar({{"Install.xml", Bytes(10)}, {"u-boot.bin.img", Bytes(3001, 9)}}));
    auto job = lan.job();
    EXPECT_EQ(transfer(lan, pkg, *job), kResultOk);
    ASSERT_EQ(lan.log(0).members.size(), 2u);
    EXPECT_EQ(lan.log(0).members[1].crc32, Crc32Of(Bytes(3001, 9)));
}

// One job is reused for three failures. An empty path gives kResultNoPackage. A package without
// Install.xml and a file that does not exist both give kResultBadPackage. The empty command log
// shows that none of these reached the device.
TEST(Transfer, PackageProblemsEndBeforeAnythingIsSent) {
    LoopbackLan lan(1);
    const std::string bad = lan.tempPath("bad.tar");
    WriteFile(bad, BuildTar({{"u-boot.bin.img", Bytes(10)}}));
    auto job = lan.job();
    EXPECT_EQ(transfer(lan, "", *job), kResultNoPackage);
    EXPECT_EQ(transfer(lan, bad, *job), kResultBadPackage);
    EXPECT_EQ(transfer(lan, lan.tempPath("missing.tar"), *job), kResultBadPackage);
    EXPECT_TRUE(lan.log(0).commands.empty());
}

// name becomes the suffix of the test's name. result is the expected return of transfer.
// membersReceived counts what the device got out of 3 members.
struct FaultCase {
    const char* name;
    std::vector<MaintenanceFault> faults;
    int result;
    size_t membersReceived;  // by the device, of Install.xml + 2 images
};

class TransferFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TransferFault, EndsInItsResult) {
    const FaultCase& c = GetParam();
    // The configuring lambda gets each device's index and config. With one device, it installs the
    // case's faults on device 0.
    LoopbackLan lan(1, [&](size_t, sim::DeviceConfig& d) { d.faults = c.faults; });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 5000}, {"web-x.cramfs.img", 700}});
    RecordingNotifier notifier;
    auto job = lan.job(&notifier);
    EXPECT_EQ(transfer(lan, pkg, *job), c.result);
    EXPECT_EQ(lan.log(0).members.size(), c.membersReceived);
    // Failed results are the owner's to show; the transfer shows nothing of its own here.
    EXPECT_TRUE(notifier.messages().empty());
}

// Builds a fault. member and delay default to -1 and 0 when a case leaves them out.
MaintenanceFault F(MaintenanceStep step, FaultKind kind, int member = -1, int delay = 0) {
    return {step, kind, member, delay};
}

// Each case names the step that fails, how it fails, the expected result and how far the device
// got. For example, second_image_status0 targets member 2, so the description and both images have
// arrived (3) before the refusal ends the job with 32. Bad codes and slow replies within the
// timeout still end in 0 with all 3 members.
INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFault,
    ::testing::Values(
        FaultCase{"handshake_status0", {F(MaintenanceStep::Handshake, FaultKind::Status0)}, 35, 0},
        FaultCase{"handshake_bad_code_goes_on",
                  {F(MaintenanceStep::Handshake, FaultKind::BadCode)},
                  0,
                  3},
        FaultCase{"handshake_silent", {F(MaintenanceStep::Handshake, FaultKind::NoReply)}, 29, 0},
        FaultCase{"handshake_closed", {F(MaintenanceStep::Handshake, FaultKind::Close)}, 29, 0},
        FaultCase{"handshake_slow_within_timeout",
                  {F(MaintenanceStep::Handshake, FaultKind::Slow, -1, 200)},
                  0,
                  3},
        FaultCase{"install_status0", {F(MaintenanceStep::InstallReply, FaultKind::Status0)}, 36, 1},
        FaultCase{"install_silent", {F(MaintenanceStep::InstallReply, FaultKind::NoReply)}, 31, 1},
        FaultCase{"ready_status0", {F(MaintenanceStep::ReadyReply, FaultKind::Status0)}, 37, 1},
        FaultCase{"ready_silent", {F(MaintenanceStep::ReadyReply, FaultKind::NoReply)}, 31, 1},
        FaultCase{"ready_closed", {F(MaintenanceStep::ReadyReply, FaultKind::Close)}, 31, 1},
        FaultCase{"image_status0", {F(MaintenanceStep::ImageReply, FaultKind::Status0)}, 32, 2},
        FaultCase{
            "second_image_status0", {F(MaintenanceStep::ImageReply, FaultKind::Status0, 2)}, 32, 3},
        FaultCase{"image_upgrade_failed",
                  {F(MaintenanceStep::ImageReply, FaultKind::UpgradeFailed)},
                  34,
                  2},
        FaultCase{"image_closed", {F(MaintenanceStep::ImageReply, FaultKind::Close)}, 31, 2},
        FaultCase{"image_silent", {F(MaintenanceStep::ImageReply, FaultKind::NoReply)}, 31, 2},
        FaultCase{"image_slow_flash_within_timeout",
                  {F(MaintenanceStep::ImageReply, FaultKind::Slow, 1, 600)},
                  0,
                  3},
        FaultCase{
            "image_bad_code_goes_on", {F(MaintenanceStep::ImageReply, FaultKind::BadCode)}, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The device refuses the TCP connection, so the job ends with kResultConnect.
TEST(Transfer, DeviceThatRefusesTcpGives29) {
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) { d.refuseTcp = true; });
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 10}});
    auto job = lan.job();
    EXPECT_EQ(transfer(lan, pkg, *job), kResultConnect);
}

TEST(Transfer, DeviceDroppingImageDataShowsSendFileAndGives31) {
    // The device closes as soon as it has acknowledged the ready command: the image's data
    // cannot be sent, which is shown, and then no reply comes.
    LoopbackLan lan(1, [](size_t, sim::DeviceConfig& d) {
        d.faults = {{MaintenanceStep::ImageData, FaultKind::Close, 1, 0}};
    });
    // 8 << 20 is 8388608 bytes of image data, so much is still left to send after the ready
    // command is acknowledged.
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 8 << 20}});
    RecordingNotifier notifier;
    auto job = lan.job(&notifier);
    EXPECT_EQ(transfer(lan, pkg, *job), kResultNoReply);
    // The send failure is the only message, and the no-reply result itself is left to the caller.
    EXPECT_EQ(notifier.messages(),
              std::vector<std::string>{"SendFile send data fails, check the network!"});
}

TEST(Transfer, ReadOnlyPackageIsSent) {
    LoopbackLan lan(1);
    const std::string pkg = lan.writePackage({{"u-boot.bin.img", 2000}});
    // Owner and group may only read the package, so the transfer must succeed by reading alone.
    std::filesystem::permissions(
        pkg, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    // Root may write any file that is not immutable; make it so where the file system can.
    const bool immutable =
        ::geteuid() == 0 && std::system(("chattr +i '" + pkg + "' 2>/dev/null").c_str()) == 0;
    auto job = lan.job();
    EXPECT_EQ(transfer(lan, pkg, *job), kResultOk);
    EXPECT_EQ(lan.log(0).members.size(), 2u);
    // Clears the immutable flag set above so that the file is writable again.
    if (immutable) std::system(("chattr -i '" + pkg + "'").c_str());
    // As root without the immutable flag, read-only permissions do not stop writes, so the test is
    // reported as skipped after its checks have run.
    if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "cannot make a file unwritable for root";
}

}  // namespace
}  // namespace vexlor::testing
