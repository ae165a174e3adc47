// Replays the inputs kept under fuzz/regressions/<area>/ through a fuzz target's entry point,
// as an ordinary test. VEXLOR_REGRESSIONS names the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(FuzzRegressions, EveryKeptInputRunsClean) {
    namespace fs = std::filesystem;
    fs::path dir = VEXLOR_REGRESSIONS;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++count;
    }
    RecordProperty("inputs", count);
}
