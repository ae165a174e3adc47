/*
 * Finds the settings file and reads or writes single integer keys in it. InitPos (or SetFileName)
 * has to run first, because both ReadInt and WriteInt work on the path held in strFileName. Each
 * read loads the whole file again and passes the text to IniReadInt, so changes made by another
 * process show up at once. Each write reads the current text, changes it with IniWriteValue,
 * writes the result to a ".tmp" file beside it and renames that over the original.
 */
#include "settings/ini_manage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "settings/settings_path.h"
#include "trace/trace.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vexlor {

namespace {

// On Windows the returned length n cuts the buffer to the path, and a failure (n of 0) gives an
// empty string. On other systems the path comes from the /proc/self/exe link, and any error gives
// an empty string.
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

std::string environment(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
}

// An empty folder (a bare executable name) counts as not writable on Linux. On Windows the probe
// file is opened delete-on-close, so nothing is left behind.
bool folderWritable(const std::string& exe) {
#ifdef _WIN32
    // Whether a file can be made there (a folder under Program Files cannot, for a user).
    std::wstring probe =
        std::filesystem::path(exe).parent_path().wstring() + L"\\.vexlor-write-probe";
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
#else
    std::string folder = std::filesystem::path(exe).parent_path().string();
    return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
#endif
}

// Returns nullopt when the file cannot be opened or the stream goes bad while reading. An existing
// empty file gives an empty string, not nullopt.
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
    // A set but empty VEXLOR_SETTINGS is treated as unset, so the computed path is used.
    if (const char* over = std::getenv("VEXLOR_SETTINGS"); over != nullptr && *over != '\0') {
        strFileName = over;
    } else {
        std::string exe = executablePath();
#ifdef _WIN32
        strFileName = ChooseWindowsSettingsPath(exe, folderWritable(exe), environment("APPDATA"));
#else
        strFileName = ChooseSettingsPath(exe, folderWritable(exe), environment("XDG_CONFIG_HOME"),
                                         environment("HOME"));
#endif
        Trace("CIniManage::InitPos--2--strFileName {}----{}", strFileName, exe);
    }
}

int CIniManage::ReadInt(std::string_view section, std::string_view key, int def) const {
    // A missing or unreadable file gives `def`, the same as a missing key.
    auto content = readFile(strFileName);
    if (!content) return def;
    return IniReadInt(*content, section, key, def);
}

bool CIniManage::WriteInt(std::string_view section, std::string_view key, int value) const {
    // With no path yet (InitPos never ran), nothing is touched and the write reports failure.
    if (strFileName.empty()) return false;
    // A missing file is treated as empty text, so the write creates it.
    std::string content = readFile(strFileName).value_or(std::string());
    std::error_code dirError;  // a per-user location may not exist yet
    auto parent = std::filesystem::path(strFileName).parent_path();
    // Errors from create_directories are not checked here. A folder that cannot be made shows up
    // later, when the ofstream fails to open.
    if (!parent.empty()) std::filesystem::create_directories(parent, dirError);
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
    // If the rename fails, the temporary file is removed and the original is left as it was.
    std::filesystem::rename(temp, strFileName, ec);
    if (ec) std::remove(temp.c_str());
    return !ec;
}

}  // namespace vexlor
