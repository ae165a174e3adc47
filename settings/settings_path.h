#pragma once
// Where the settings file lives. Beside the executable, as the tool always kept it; but an
// installed program (under /usr, or in a folder the user cannot write) keeps it per user, in
// $XDG_CONFIG_HOME/vexlor/Farseer.ini or ~/.config/vexlor/Farseer.ini.
#include <string>

namespace vexlor {

// Pure choice (Linux): exePath is the running executable; folderWritable whether its folder can
// be written; xdgConfigHome and home the environment's values (empty when unset).
std::string ChooseSettingsPath(const std::string& exePath, bool folderWritable,
                               const std::string& xdgConfigHome, const std::string& home);

// Pure choice (Windows): beside the executable when its folder can be written (the ZIP's
// portable folder), else in appData\Vexlor (an installed program under Program Files); appData
// is %APPDATA% (empty when unset: beside the executable, as before).
std::string ChooseWindowsSettingsPath(const std::string& exePath, bool folderWritable,
                                      const std::string& appData);

}  // namespace vexlor
