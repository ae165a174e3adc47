#include "settings/settings_path.h"

namespace vexlor {

namespace {
constexpr const char* kFileName = "Farseer.ini";
}

std::string ChooseSettingsPath(const std::string& exePath, bool folderWritable,
                               const std::string& xdgConfigHome, const std::string& home) {
    size_t slash = exePath.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
#ifdef _WIN32
    (void)folderWritable;
    (void)xdgConfigHome;
    (void)home;
    return folder + kFileName;
#else
    const bool installed = folder.rfind("/usr/", 0) == 0 || !folderWritable;
    if (!installed) return folder + kFileName;
    if (!xdgConfigHome.empty() && xdgConfigHome[0] == '/')  // a relative value is ignored
        return xdgConfigHome + "/vexlor/" + kFileName;
    if (!home.empty()) return home + "/.config/vexlor/" + kFileName;
    return folder + kFileName;  // nowhere better: keep the old place
#endif
}

}  // namespace vexlor
