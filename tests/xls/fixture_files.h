#pragma once
// The pool workbooks of tests/data/workbooks: each model written by several programs, and
// what every one of them must read as (<model>.expected.json).
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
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

// Every fixture of these models, whoever wrote it.
inline std::vector<std::string> FilesOf(std::initializer_list<const char*> models) {
    std::vector<std::string> all;
    for (const char* m : models) {
        auto w = Writers(m);
        all.insert(all.end(), w.begin(), w.end());
    }
    return all;
}

inline nlohmann::json Expected(const std::string& model) {
    std::ifstream in(WorkbookDir() / (model + ".expected.json"));
    return nlohmann::json::parse(in);
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fixture file name as a test name: "small-xlwt.xls" -> "small_xlwt".
inline std::string TestNameOf(const std::string& file) {
    std::string n = file.substr(0, file.rfind('.'));
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// A private folder with a writable copy of a fixture; removed (made writable first) at the end.
class TempCopy {
  public:
    explicit TempCopy(const std::string& fixture) {
        // Unique across processes (Wine reuses process ids between test programs).
        static int counter = 0;
        m_dir = std::filesystem::temp_directory_path() /
                ("vexlor-wb-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                 "-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(m_dir);
        m_file = m_dir / fixture;
        std::filesystem::copy_file(WorkbookDir() / fixture, m_file);
        std::filesystem::permissions(m_file, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
    ~TempCopy() {
        std::error_code ec;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        // Windows refuses to delete read-only files.
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_dir, ec);
    }
    TempCopy(const TempCopy&) = delete;
    TempCopy& operator=(const TempCopy&) = delete;
    const std::filesystem::path& path() const { return m_file; }
    const std::filesystem::path& dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
    std::filesystem::path m_file;
};

// Whether this system lets a test create symbolic links (Windows needs a privilege for them).
inline bool SymlinksAvailable() {
    static const bool available = [] {
        std::error_code ec;
        auto dir = std::filesystem::temp_directory_path();
        auto link = dir / ("vexlor-link-probe-" +
                           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_symlink(dir, link, ec);
        if (ec) return false;
        std::filesystem::remove(link, ec);
        return true;
    }();
    return available;
}

}  // namespace vexlor::xls::testing
