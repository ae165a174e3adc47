#pragma once
// What the windows keep in Farseer.ini: the interface language ([OPTION] LANGUAGE, 0 Chinese,
// 1 English) and the main window's size when it was last closed ([WINDOW] WIDTH, HEIGHT). The
// Qt and the Win32 windows read and write them alike.
#include <optional>

#include "settings/ini_manage.h"

namespace vexlor {

// The interface language; English when the key is missing or holds another value.
int ReadUiLanguage(const CIniManage& ini);
bool WriteUiLanguage(const CIniManage& ini, int language);

struct WindowSize {
    int width = 0;
    int height = 0;
};
// None when the window was never closed yet (or a value is not positive).
std::optional<WindowSize> ReadWindowSize(const CIniManage& ini);
void WriteWindowSize(const CIniManage& ini, WindowSize size);

}  // namespace vexlor
