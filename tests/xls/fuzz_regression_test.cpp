// Inputs that once made the reader fuzzer fail, replayed on every test run.
#include <gtest/gtest.h>

#include "fuzz/xls/xls_harness.h"
#include "tests/xls/fixture_files.h"

namespace vexlor::xls {
namespace {

TEST(FuzzRegressions, EveryKeptInputRunsCleanly) {
    std::filesystem::path dir =
        std::filesystem::path(VEXLOR_TEST_DATA).parent_path().parent_path() / "fuzz" /
        "regressions" / "xls";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no regression inputs kept";
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
        SCOPED_TRACE(e.path().filename().string());
        std::vector<uint8_t> input = testing::ReadBytes(e.path());
        fuzzing::RunInput(input.data(), input.size());
    }
}

}  // namespace
}  // namespace vexlor::xls
