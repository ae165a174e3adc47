#pragma once
// The pool workbooks of tests/data/workbooks: each model written by several programs, and
// what every one of them must read as (<model>.expected.json).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vexlor::xls::testing {

inline std::filesystem::path WorkbookDir() {
    return std::filesystem::path(VEXLOR_TEST_DATA) / "workbooks";
}

inline std::vector<std::string> Writers(const std::string& model) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(WorkbookDir())) {
        std::string name = e.path().filename().string();
        if (name.rfind(model + "-", 0) == 0 && e.path().extension() == ".xls" &&
            name.find("biff5") == std::string::npos)
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

inline nlohmann::json Expected(const std::string& model) {
    std::ifstream in(WorkbookDir() / (model + ".expected.json"));
    return nlohmann::json::parse(in);
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vexlor::xls::testing
