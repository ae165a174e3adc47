#pragma once
// The settings file Farseer.ini beside the executable: integer keys in sections.
#include <string>
#include <string_view>

namespace vexlor {

class CIniManage {
  public:
    virtual ~CIniManage() = default;

    // strFileName = the executable's directory + "Farseer.ini", or the per-user file of an
    // installed program (see ChooseSettingsPath); the environment variable VEXLOR_SETTINGS,
    // when set, names another file instead.
    void InitPos();
    // The decimal number at the start of the key's value; `def` when the file, the section
    // or the key is missing or unreadable (or the number overflows); 0 when the key's value
    // does not start with a number (as the Windows profile read gives it).
    int ReadInt(std::string_view section, std::string_view key, int def) const;
    // Creates the file, section or key as needed and keeps every other line as it was.
    bool WriteInt(std::string_view section, std::string_view key, int value) const;

    void SetFileName(std::string path) { strFileName = std::move(path); }
    const std::string& FileName() const { return strFileName; }

  private:
    std::string strFileName;
};

// The text form, as pure functions (section and key names match whatever their case).
int IniReadInt(std::string_view content, std::string_view section, std::string_view key, int def);
std::string IniWriteValue(std::string_view content, std::string_view section, std::string_view key,
                          std::string_view value);

}  // namespace vexlor
