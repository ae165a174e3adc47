#include "settings/ini_manage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "trace/trace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vexlor {

namespace {

std::string executablePath() {
#ifdef _WIN32
    char buf[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return std::string(buf, n);
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
#endif
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

}  // namespace

void CIniManage::InitPos() {
    if (const char* over = std::getenv("VEXLOR_SETTINGS"); over != nullptr && *over != '\0') {
        strFileName = over;
    } else {
        std::string exe = executablePath();
        size_t slash = exe.find_last_of("/\\");
        strFileName =
            (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "Farseer.ini";
        Trace("CIniManage::InitPos--2--strFileName {}----{}", strFileName, exe);
    }
}

int CIniManage::ReadInt(std::string_view section, std::string_view key, int def) const {
    auto content = readFile(strFileName);
    if (!content) return def;
    return IniReadInt(*content, section, key, def);
}

bool CIniManage::WriteInt(std::string_view section, std::string_view key, int value) const {
    if (strFileName.empty()) return false;
    std::string content = readFile(strFileName).value_or(std::string());
    std::string updated = IniWriteValue(content, section, key, std::to_string(value));
    // Write beside the file and rename over it, so a failed write never leaves half a file.
    std::string temp = strFileName + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << updated;
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, strFileName, ec);
    if (ec) std::remove(temp.c_str());
    return !ec;
}

}  // namespace vexlor
