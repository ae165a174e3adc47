#pragma once
// The journal of devices moved to temporary addresses. A job writes a device's MAC and own
// settings here (flushed to disk) before it moves the device, and marks it restored once the
// device has its own settings back; what is left after a crash, a power cut or a kill is
// what `vexlor-cli restore` and the window's start-up offer to move back.
//
// The file is text, one record a line, appended with O_APPEND so that jobs of one process
// and several processes may write at once:
//   moved <mac> <own ip> <mask> <gateway> <temporary ip> <adapter ip> <new mac or ->
//   restored <mac> <temporary ip>
// A device is pending while its latest "moved" has no later "restored" for the same MAC and
// temporary address. Malformed lines are skipped.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vexlor {

struct MovedDevice {
    std::string mac;  // the MAC it had when it was moved
    std::string ownIp, mask, gateway;
    std::string tempIp;
    std::string adapterIp;  // the PC adapter the job worked from
    std::string newMac;     // a MAC the job writes into it (identity writing), else empty
};

class CMoveJournal {
  public:
    explicit CMoveJournal(std::string path) : m_path(std::move(path)) {}

    // $XDG_STATE_HOME/vexlor/moves.journal, else ~/.local/state/vexlor/moves.journal (on
    // Windows %LOCALAPPDATA%\vexlor\moves.journal); empty when none of these is known.
    static std::string DefaultPath();

    const std::string& Path() const { return m_path; }
    // Appends the record and flushes it to disk; false when it could not be written.
    bool Moving(const MovedDevice& device);
    bool Restored(std::string_view mac, std::string_view tempIp);
    // Devices still on temporary addresses, oldest first; only those moved from `adapterIp`
    // when it is not empty.
    std::vector<MovedDevice> Pending(std::string_view adapterIp = {}) const;
    // Rewrites the file with the pending records only (removes it when none is left).
    bool Compact();

  private:
    bool append(const std::string& line);
    std::string m_path;
    mutable std::mutex m_mutex;
};

}  // namespace vexlor
