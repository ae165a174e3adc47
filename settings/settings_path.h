#pragma once
// Where the settings file lives. Beside the executable, as the tool always kept it; but an
// installed program (under /usr, or in a folder the user cannot write) keeps it per user, in
// $XDG_CONFIG_HOME/vexlor/Farseer.ini or ~/.config/vexlor/Farseer.ini.
#include <string>

namespace vexlor {

// Pure choice: exePath is the running executable; folderWritable whether its folder can be
// written; xdgConfigHome and home the environment's values (empty when unset). On Windows the
// file always stays beside the executable.
std::string ChooseSettingsPath(const std::string& exePath, bool folderWritable,
                               const std::string& xdgConfigHome, const std::string& home);

}  // namespace vexlor
