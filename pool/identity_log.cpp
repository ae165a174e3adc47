/*
 * Writes and reads the shared identity log as CSV. FormatLogLine and ParseLogLine turn one
 * LogEntry into a ten-field line and back. AppendLogEntries adds a batch of such lines in one
 * write and forces it to disk. IdentityLogReader follows the file by byte offset, so each call
 * returns only the complete lines added since the previous call. quoted() and splitCsv() undo each
 * other, so any text, commas and quotes included, comes back unchanged.
 */
#include "pool/identity_log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vexlor {

namespace {

// Written only when the file is missing or empty. ParseLogLine rejects it when reading because its
// row field is not a number.
constexpr const char* kHeader = "time,station,event,row,uid,mac,device_mac,device_ip,result,text\n";

// Text without a comma, quote, CR or LF is written as it is. Other text is wrapped in quotes with
// each inner quote doubled, so a"b becomes "a""b".
std::string quoted(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Starts with one empty field, so an empty line yields one field and "a,,b" yields three. Inside
// quotes a doubled quote becomes one quote, and commas stay in the field. A CR outside quotes is
// dropped, so CRLF endings parse like LF.
std::vector<std::string> splitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    bool inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

// Accepts an optional minus followed by digits only, at most ten characters in all. "", "-" and
// "12a" fail and leave out untouched.
bool toInt(const std::string& s, int& out) {
    if (s.empty() || s.size() > 10) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = int(s[0] == '-' ? -v : v);
    return true;
}

// fflush only hands the buffer to the operating system; fdatasync (or _commit) is what makes the
// lines survive a power loss.
bool flushToDisk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return ::fdatasync(::fileno(f)) == 0;
#endif
}

}  // namespace

std::filesystem::path IdentityLogPath(const std::filesystem::path& realWorkbook) {
    std::filesystem::path p = realWorkbook;
    p += ".log.csv";
    return p;
}

std::string UtcNowText() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    // time_t holds whole seconds, so the milliseconds are taken from the full clock value.
    const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

std::string FormatLogLine(const LogEntry& e) {
    std::string line;
    for (const std::string* f : {&e.time, &e.station, &e.event}) line += quoted(*f) + ",";
    line += std::to_string(e.row) + ",";
    for (const std::string* f : {&e.uid, &e.mac, &e.deviceMac, &e.deviceIp})
        line += quoted(*f) + ",";
    // kNoResult is written as an empty field, as on "reserved" lines. ParseLogLine leaves result
    // at kNoResult when that field is empty.
    line += (e.result == kNoResult ? std::string() : std::to_string(e.result)) + ",";
    return line + quoted(e.text) + "\n";
}

bool ParseLogLine(const std::string& line, LogEntry& out) {
    const std::vector<std::string> f = splitCsv(line);
    // Exactly ten fields are required: a line missing a field or carrying an extra one is skipped,
    // and the header fails on its row field.
    if (f.size() != 10) return false;
    LogEntry e;
    if (!toInt(f[3], e.row)) return false;
    if (!f[8].empty() && !toInt(f[8], e.result)) return false;
    e.time = f[0];
    e.station = f[1];
    e.event = f[2];
    e.uid = f[4];
    e.mac = f[5];
    e.deviceMac = f[6];
    e.deviceIp = f[7];
    e.text = f[9];
    out = std::move(e);
    return true;
}

bool AppendLogEntries(const std::filesystem::path& log, const std::vector<LogEntry>& entries,
                      std::string& error) {
    std::error_code ec;
    // A missing or empty file gets the header line first.
    const bool fresh =
        !std::filesystem::exists(log, ec) || std::filesystem::file_size(log, ec) == 0;
    std::string text = fresh ? kHeader : "";
    if (!fresh) {
        // A line cut short by a crash is closed off, so the next one stays readable.
        std::ifstream in(log, std::ios::binary);
        // Only the last byte is read. If it is not a newline, the previous writer stopped
        // mid-line, so a newline is put first. The cut line then stays on its own and fails to
        // parse, instead of merging with the first new line.
        in.seekg(-1, std::ios::end);
        char last = '\n';
        if (in.get(last) && last != '\n') text += '\n';
    }
    for (const LogEntry& e : entries) text += FormatLogLine(e);
#ifdef _WIN32
    std::FILE* f = _wfopen(log.c_str(), L"ab");
#else
    std::FILE* f = std::fopen(log.c_str(), "ab");
#endif
    if (f == nullptr) {
        error = "the identity log " + log.string() + " cannot be opened for appending";
        return false;
    }
    // The whole batch is one string written by one fwrite in append mode, so it lands at the end
    // of the file in one piece.
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && flushToDisk(f);
    if (std::fclose(f) != 0 || !ok) {
        error = "the identity log " + log.string() + " could not be written";
        return false;
    }
    return true;
}

bool IdentityLogReader::ReadNew(const std::filesystem::path& log, std::vector<LogEntry>& out,
                                std::string& error) {
    std::error_code ec;
    if (!std::filesystem::exists(log, ec)) {
        // A file that vanished after being read counts as a restart, so the caller drops what it
        // built from the old file.
        if (m_offset != 0) m_restarted = true;
        m_offset = 0;
        return true;
    }
    const uint64_t size = std::filesystem::file_size(log, ec);
    if (ec) {
        error = "the identity log " + log.string() + " cannot be read";
        return false;
    }
    // A file shorter than what was already read has been replaced, so reading starts over from
    // byte 0.
    if (size < m_offset) {
        m_offset = 0;
        m_restarted = true;
    }
    if (size == m_offset) return true;
    std::ifstream in(log, std::ios::binary);
    in.seekg(std::streamoff(m_offset));
    std::string chunk(size_t(size - m_offset), '\0');
    if (!in.read(chunk.data(), std::streamsize(chunk.size()))) {
        error = "the identity log " + log.string() + " cannot be read";
        return false;
    }
    size_t start = 0;
    // Every newline-terminated line is handed to ParseLogLine. The header and cut-off lines fail
    // it and are dropped, yet their bytes still move start forward.
    for (size_t nl; (nl = chunk.find('\n', start)) != std::string::npos; start = nl + 1) {
        LogEntry e;
        if (ParseLogLine(chunk.substr(start, nl - start), e)) out.push_back(std::move(e));
    }
    m_offset += start;  // a line without its end is read again once it is complete
    return true;
}

}  // namespace vexlor
