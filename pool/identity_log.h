#pragma once
// The identity log: a CSV file beside the workbook (its name plus ".log.csv") with one line
// per event of an identity. It is appended to only while the workbook's lock is held, so it
// is the record every station shares: a row whose last line is "reserved" belongs to a job
// that has not ended (or to a station that died during one), a row whose last line is "used"
// was written into a device even if its mark has not reached the workbook yet.
//
// Columns: time (UTC), station, event, workbook row, UID, MAC to write, the device's MAC and
// address, result code (empty on "reserved") and its text. Each append is one write of whole
// lines, flushed to disk before it returns; a line cut short by a crash is ignored by readers
// and closed off by the next append.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vexlor {

namespace log_event {
inline constexpr const char* kReserved = "reserved";  // claimed for a job that starts now
inline constexpr const char* kUsed = "used";          // written into the device: spent
inline constexpr const char* kReleased = "released";  // nothing written: free again
}  // namespace log_event

inline constexpr int kNoResult = -1;

struct LogEntry {
    std::string time;  // ISO 8601, UTC
    std::string station;
    std::string event;
    int row = -1;
    std::string uid, mac;             // the identity
    std::string deviceMac, deviceIp;  // the device it is for
    int result = kNoResult;
    std::string text;
};

std::filesystem::path IdentityLogPath(const std::filesystem::path& realWorkbook);
std::string UtcNowText();

std::string FormatLogLine(const LogEntry& e);
// false for the header and for lines that are not log lines.
bool ParseLogLine(const std::string& line, LogEntry& out);

// Appends whole lines (and the header to a new file) and flushes them to disk.
bool AppendLogEntries(const std::filesystem::path& log, const std::vector<LogEntry>& entries,
                      std::string& error);

// Reads what was appended since the last call; starts over when the file was replaced by a
// shorter one (then Restarted() is true once).
class IdentityLogReader {
  public:
    bool ReadNew(const std::filesystem::path& log, std::vector<LogEntry>& out, std::string& error);
    bool Restarted() { return std::exchange(m_restarted, false); }

  private:
    uint64_t m_offset = 0;
    bool m_restarted = false;
};

}  // namespace vexlor
