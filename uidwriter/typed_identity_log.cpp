/*
 * Records typed UID and MAC writes as CSV log entries, one when a write starts and one when it
 * ends, in a file beside the move journal's folder. Each entry carries the station, the device's
 * MAC and IP, the result and a text, with row -1 since no pool row is involved. Started and Ended
 * return false when the entry could not be written, and the log's error text then says why.
 */
#include "uidwriter/typed_identity_log.h"

#include "maintenance/move_journal.h"
#include "pool/identity_log.h"
#include "uidwriter/pool_factory.h"

namespace vexlor {

std::filesystem::path TypedIdentityLogPath() {
    const std::string journal = CMoveJournal::DefaultPath();  // the same state folder
    if (journal.empty()) return {};
    return std::filesystem::path(journal).parent_path() / "typed-identities.log.csv";
}

CTypedIdentityLog::CTypedIdentityLog(std::filesystem::path path) : m_path(std::move(path)) {}

// A MAC-only write logs no UID and a UID-only write logs no MAC. A failure to create the folder is
// ignored here; the append then fails and reports it.
bool CTypedIdentityLog::append(const UpdateInfo& u, int result, const std::string& text) {
    if (m_path.empty()) {
        m_error = "no state folder for the log of typed identities (set XDG_STATE_HOME or HOME)";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    LogEntry e;
    e.time = UtcNowText();
    e.station = DefaultStationName();
    e.event = log_event::kTyped;
    e.row = -1;
    if (u.nUpdateType != SYSTEM_MAC) e.uid = TextOf(u.szUID);
    if (u.nUpdateType != SYSTEM_UID) e.mac = TextOf(u.szNewMac);
    e.deviceMac = TextOf(u.szSrcMac);
    e.deviceIp = TextOf(u.szSrcIp);
    e.result = result;
    e.text = text;
    return AppendLogEntries(m_path, {e}, m_error);
}

bool CTypedIdentityLog::Started(const UpdateInfo& u) {
    return append(u, kNoResult, "started");
}

bool CTypedIdentityLog::Ended(const UpdateInfo& u, int result, const std::string& text) {
    return append(u, result, text);
}

}  // namespace vexlor
