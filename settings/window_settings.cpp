/*
 * Maps the language and window-size settings onto CIniManage keys. The read functions check the
 * values they get back, and each write is one WriteInt per key.
 */
#include "settings/window_settings.h"

#include "text/lang_text.h"

namespace vexlor {

namespace {
constexpr const char* kSection = "OPTION";
constexpr const char* kKey = "LANGUAGE";
constexpr const char* kWindowSection = "WINDOW";
constexpr const char* kWidthKey = "WIDTH";
constexpr const char* kHeightKey = "HEIGHT";
}  // namespace

int ReadUiLanguage(const CIniManage& ini) {
    const int v = ini.ReadInt(kSection, kKey, kLangEnglish);
    // Any number other than the two known language values reads as English.
    return v == kLangChinese || v == kLangEnglish ? v : kLangEnglish;
}

bool WriteUiLanguage(const CIniManage& ini, int language) {
    return ini.WriteInt(kSection, kKey, language);
}

std::optional<WindowSize> ReadWindowSize(const CIniManage& ini) {
    const WindowSize size{ini.ReadInt(kWindowSection, kWidthKey, 0),
                          ini.ReadInt(kWindowSection, kHeightKey, 0)};
    // A missing key reads 0 and gives nullopt, as does a zero or negative size.
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    return size;
}

void WriteWindowSize(const CIniManage& ini, WindowSize size) {
    // The two keys are written one after the other and their results are ignored, so a failed
    // second write can leave only the width updated.
    ini.WriteInt(kWindowSection, kWidthKey, size.width);
    ini.WriteInt(kWindowSection, kHeightKey, size.height);
}

}  // namespace vexlor
