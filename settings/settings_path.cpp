#include "settings/settings_path.h"

namespace vexlor {

namespace {
constexpr const char* kFileName = "Farseer.ini";

// The executable's folder with its trailing separator; empty for a bare name.
std::string folderOf(const std::string& exePath) {
    const size_t slash = exePath.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
}
}  // namespace

std::string ChooseSettingsPath(const std::string& exePath, bool folderWritable,
                               const std::string& xdgConfigHome, const std::string& home) {
    const std::string folder = folderOf(exePath);
    const bool installed = folder.rfind("/usr/", 0) == 0 || !folderWritable;
    if (!installed) return folder + kFileName;
    if (!xdgConfigHome.empty() && xdgConfigHome[0] == '/')  // a relative value is ignored
        return xdgConfigHome + "/vexlor/" + kFileName;
    if (!home.empty()) return home + "/.config/vexlor/" + kFileName;
    return folder + kFileName;  // nowhere better: keep the old place
}

std::string ChooseWindowsSettingsPath(const std::string& exePath, bool folderWritable,
                                      const std::string& appData) {
    if (folderWritable || appData.empty()) return folderOf(exePath) + kFileName;
    const char last = appData.back();
    return appData + (last == '\\' || last == '/' ? "" : "\\") + "Vexlor\\" + kFileName;
}

}  // namespace vexlor
