// Inputs the fuzz targets once found troublesome, replayed on every test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/maintenance/fuzz_bodies.h"

namespace vexlor {
namespace {

namespace fs = std::filesystem;

// Reads each file of the named folder under VEXLOR_FUZZ_REGRESSIONS whole as raw bytes, one input
// per file; the directory order is unspecified, and a missing folder makes the iterator throw.
std::vector<std::vector<uint8_t>> inputs(const char* folder) {
    std::vector<std::vector<uint8_t>> out;
    const fs::path dir = fs::path(VEXLOR_FUZZ_REGRESSIONS) / folder;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

TEST(FuzzRegressions, TarWalk) {
    const auto all = inputs("tar");
    // An empty folder fails here, so a test that replays nothing cannot pass quietly.
    EXPECT_FALSE(all.empty());
    // Nothing is checked about the result: an input passes if the walk returns.
    for (const auto& bytes : all) fuzz::WalkTar(bytes.data(), bytes.size());
}

TEST(FuzzRegressions, DeviceReply) {
    const auto all = inputs("reply");
    EXPECT_FALSE(all.empty());
    for (const auto& bytes : all) fuzz::HandleDeviceReply(bytes.data(), bytes.size());
}

}  // namespace
}  // namespace vexlor
