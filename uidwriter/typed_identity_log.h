#pragma once
// The log of identity writes typed by hand: a UID or a MAC entered for one device (the
// command line's write-uid, write-mac and write-identity; the UID writer window's update UID
// and update MAC are the same kind). They come from no workbook row, so they are kept per
// user, in the state folder: $XDG_STATE_HOME/vexlor/typed-identities.log.csv (else
// ~/.local/state/vexlor/..., on Windows %LOCALAPPDATA%\vexlor\...), with the identity log's
// columns and the event "typed": one line flushed to disk before the job starts (no result
// yet) and one when it ended, with its result code and text. The workbook row is -1. A write
// whose first line cannot be written is not started, as a pool identity whose reservation
// cannot be logged.
#include <filesystem>
#include <string>

#include "maintenance/update_info.h"

namespace vexlor {

namespace log_event {
inline constexpr const char* kTyped = "typed";
}

// Empty when the user has no state folder.
std::filesystem::path TypedIdentityLogPath();

class CTypedIdentityLog {
  public:
    explicit CTypedIdentityLog(std::filesystem::path path = TypedIdentityLogPath());

    // Before the job of `u` starts; false (with Error()) when the line cannot be written.
    bool Started(const UpdateInfo& u);
    // When it ended: its result code and the text the operator was shown.
    bool Ended(const UpdateInfo& u, int result, const std::string& text);

    const std::filesystem::path& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

  private:
    bool append(const UpdateInfo& u, int result, const std::string& text);
    std::filesystem::path m_path;
    std::string m_error;
};

}  // namespace vexlor
