/*
 * Turns finished batch jobs into report lines and writes them as CSV, JSON or HTML. LinesOfJobs
 * pairs each job record with its final snapshot by index and takes the device type and prior
 * version from the searched list. ChecksFor and ApplyChecks then add the after-upgrade comeback
 * outcome to lines whose job returned 0. CSV and HTML share one header and row builder, so their
 * columns stay in the same order. WriteReportFile picks the format from the path's ending.
 */
#include "frontend/batch_report.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "discovery/mac_text.h"
#include "frontend/device_rows.h"
#include "maintenance/move_journal.h"
#include "text/fleet_text.h"
#include "text/lang_text.h"

namespace vexlor::frontend {

namespace {
using Id = FleetTextId;

// The 14 column titles in the interface language, in the same order as the cells that row()
// builds, so adding a column means changing both.
Row header(int lang) {
    Row h;
    for (Id id : {Id::ColDevice, Id::ColMac, Id::ColType, Id::ColAdapter, Id::ColBefore,
                  Id::ColAfter, Id::ColCheck, Id::ColResult, Id::ColText, Id::ColTemporary,
                  Id::ColStart, Id::ColEnd, Id::ColPackage, Id::ColChecksum})
        h.push_back(FleetText(id, lang));
    return h;
}

// The package name and checksum belong to the batch and repeat on every line. A missing result
// becomes an empty cell rather than a number.
Row row(const BatchReport& r, const ReportLine& l) {
    return {l.device,
            l.mac,
            l.type,
            l.adapter,
            l.before,
            l.after,
            l.check,
            l.result ? std::to_string(*l.result) : std::string(),
            l.text,
            l.temporary,
            ReportTime(l.start),
            ReportTime(l.end),
            r.packageName,
            r.packageChecksum};
}

// Escapes the four characters that can break element text; every other byte, UTF-8 included,
// passes through unchanged.
std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The thread-safe localtime variants fill a caller-owned tm. Both formats used here give at most
// 19 characters, which fits the 32-byte buffer.
std::string localText(std::chrono::system_clock::time_point t, const char* format) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &s);
#else
    localtime_r(&s, &tm);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// Empty text becomes JSON null, so tools can tell "no value" (no check ran, no temporary address)
// from a value.
nlohmann::json orNull(const std::string& s) {
    return s.empty() ? nlohmann::json() : nlohmann::json(s);
}

// The size guard keeps compare from getting a start position past the string, as with "a" against
// ".json".
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

// The word is used both in a report and in its default file name; any unknown type gives "batch".
std::string CommandName(int updateType) {
    switch (updateType) {
        case SYSTEM_UPDATE:
            return "upgrade";
        case SYSTEM_REBOOT:
            return "reboot";
        case SYSTEM_DEFAULT:
            return "factory-default";
        case SYSTEM_MODIFY_IP:
            return "modify-ip";
        default:
            return "batch";
    }
}

std::vector<ReportLine> LinesOfJobs(const std::vector<UpdateInfo>& records,
                                    const std::vector<JobSnapshot>& finals,
                                    const std::vector<CamInfo>& listed,
                                    const std::string& adapterIp, int lang) {
    // The listed devices by MAC once (10,000 listed, 20 jobs): not a walk of the list per job.
    std::unordered_map<std::string, const CamInfo*> byMac;
    byMac.reserve(listed.size());
    // Keys go through MacKey, so a MAC that differs only in case still matches. When two listed
    // devices share a MAC, emplace keeps the first.
    for (const CamInfo& c : listed) byMac.emplace(MacKey(TextOf(c.szMac)), &c);
    std::vector<ReportLine> lines;
    // Records and snapshots are paired by index. The loop ends at the shorter vector, so a record
    // beyond the last snapshot gets no line.
    for (size_t k = 0; k < records.size() && k < finals.size(); ++k) {
        const UpdateInfo& u = records[k];
        ReportLine l;
        l.device = TextOf(u.szSrcIp);
        l.mac = TextOf(u.szSrcMac);
        // The adapter the job left from (each its own with every adapter at once).
        l.adapter = TextOf(u.szLocalIp).empty() ? adapterIp : std::string(TextOf(u.szLocalIp));
        // A job whose MAC is not in the list keeps an empty type and prior version.
        if (const auto it = byMac.find(MacKey(l.mac)); it != byMac.end()) {
            l.type = TextOf(it->second->szDevType);
            l.before = TextOf(it->second->szVersion);
        }
        l.result = finals[k].result;
        l.text = GetLangText(finals[k].result, lang);
        // The temporary address is filled only when the job moved the device to one; otherwise the
        // field stays empty.
        if (MovesToTemporary(u)) l.temporary = TextOf(u.szDestIp);
        lines.push_back(l);
    }
    return lines;
}

std::vector<UpgradeCheck> ChecksFor(const BatchReport& report) {
    std::vector<UpgradeCheck> checks;
    // No checks unless the report is an upgrade that named a package. A line qualifies only when
    // its result is 0, and its check starts as Waiting with the prior version.
    if (report.command != "upgrade" || report.packageName.empty()) return checks;
    for (const ReportLine& l : report.lines)
        if (l.result && *l.result == 0)
            checks.push_back({l.mac, l.before, {}, ComeBack::Waiting, {}});
    return checks;
}

void ApplyChecks(BatchReport& report, const std::vector<UpgradeCheck>& checks) {
    // Every check whose MAC matches a line is applied to it. With two checks for one MAC, the last
    // sets check and after, while both append their text.
    for (ReportLine& l : report.lines)
        for (const UpgradeCheck& c : checks)
            if (SameMac(c.mac, l.mac)) ApplyCheck(l, c, report.language);
}

std::string CheckText(const UpgradeCheck& c, int lang) {
    switch (c.outcome) {
        case ComeBack::Changed:
            return FleetText(Id::ComeBackChanged, lang, {c.before, c.after});
        case ComeBack::Unchanged:
            return FleetText(Id::ComeBackSame, lang, {c.after});
        case ComeBack::NotBack:
            return FleetText(Id::ComeBackNotBack, lang,
                             {std::to_string((c.waited.count() + 999) / 1000)});
        case ComeBack::Waiting:
            break;
    }
    // Waiting has no text, so ApplyCheck leaves the line's text as it was.
    return {};
}

void ApplyCheck(ReportLine& line, const UpgradeCheck& c, int lang) {
    line.check = ComeBackName(c.outcome);
    line.after = c.after;
    const std::string text = CheckText(c, lang);
    // The " · " separator is added only when the line already has text; an empty line text takes
    // the check text alone.
    if (!text.empty()) line.text += (line.text.empty() ? "" : " · ") + text;
}

std::string ReportTime(std::chrono::system_clock::time_point t) {
    // A time at the clock's epoch means "not set" and prints empty, matching the zero defaults of
    // ReportLine and BatchReport.
    return t.time_since_epoch().count() == 0 ? std::string() : localText(t, "%Y-%m-%d %H:%M:%S");
}

void WriteReportCsv(std::ostream& out, const BatchReport& r) {
    std::vector<Row> rows;
    for (const ReportLine& l : r.lines) rows.push_back(row(r, l));
    WriteCsv(out, header(r.language), rows);
}

void WriteReportJson(std::ostream& out, const BatchReport& r) {
    nlohmann::json devices = nlohmann::json::array();
    for (const ReportLine& l : r.lines)
        devices.push_back({{"device", l.device},
                           {"mac", l.mac},
                           {"type", l.type},
                           {"adapter", l.adapter},
                           {"version_before", l.before},
                           {"version_after", orNull(l.after)},
                           {"check", orNull(l.check)},
                           {"result", l.result ? nlohmann::json(*l.result) : nlohmann::json()},
                           {"text", l.text},
                           {"temporary", orNull(l.temporary)},
                           {"start", ReportTime(l.start)},
                           {"end", ReportTime(l.end)}});
    const nlohmann::json doc = {
        {"command", r.command},        {"package", r.packageName},
        {"sha256", r.packageChecksum}, {"start", ReportTime(r.start)},
        {"end", ReportTime(r.end)},    {"language", r.language == kLangChinese ? "zh" : "en"},
        {"devices", devices}};
    // The replace handler writes U+FFFD for invalid UTF-8 instead of throwing, so a bad device
    // string still yields a report.
    out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

void WriteReportHtml(std::ostream& out, const BatchReport& r) {
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << escapeHtml(r.command)
        << " " << ReportTime(r.start) << "</title>\n<style>body{font-family:sans-serif}"
        << "table{border-collapse:collapse}td,th{border:1px solid #888;padding:2px 6px}"
        << "</style></head><body>\n<h1>" << escapeHtml(r.command) << "</h1>\n<p>"
        << ReportTime(r.start) << " – " << ReportTime(r.end);
    if (!r.packageName.empty())
        out << "<br>" << escapeHtml(r.packageName) << " · SHA-256 " << r.packageChecksum;
    out << "</p>\n<table>\n<tr>";
    const Row h = header(r.language);
    // Stops two short of the end, leaving out the package and checksum columns, which the
    // paragraph above already shows once.
    for (size_t i = 0; i + 2 < h.size(); ++i) out << "<th>" << escapeHtml(h[i]) << "</th>";
    out << "</tr>\n";
    for (const ReportLine& l : r.lines) {
        const Row cells = row(r, l);
        out << "<tr>";
        for (size_t i = 0; i + 2 < cells.size(); ++i)
            out << "<td>" << escapeHtml(cells[i]) << "</td>";
        out << "</tr>\n";
    }
    out << "</table>\n</body></html>\n";
}

bool WriteReportFile(const BatchReport& report, const std::string& path, std::string* why) {
    std::error_code ec;
    const std::filesystem::path p(path);
    // A folder that cannot be made is not reported here; the open below then fails and gives the
    // reason.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    // Binary mode keeps "\n" line ends as written on every platform, and trunc replaces an older
    // report of the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        if (why) *why = "cannot write " + path;
        return false;
    }
    // The ending is compared case-sensitively, so "report.JSON" is written as CSV.
    if (endsWith(path, ".json")) {
        WriteReportJson(out, report);
    } else if (endsWith(path, ".html") || endsWith(path, ".htm")) {
        WriteReportHtml(out, report);
    } else {
        WriteReportCsv(out, report);
    }
    // Closing flushes the stream. Checking it afterwards catches a write that failed only at the
    // flush, such as on a full disk.
    out.close();
    if (!out) {
        if (why) *why = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteReportFiles(const BatchReport& report, const std::string& base,
                      std::vector<std::string>* written, std::string* why) {
    for (const char* ending : {".csv", ".json", ".html"}) {
        // Stops at the first file that fails. Files already written stay on disk and in `written`,
        // so the caller can see which ones succeeded.
        if (!WriteReportFile(report, base + ending, why)) return false;
        if (written) written->push_back(base + ending);
    }
    return true;
}

std::string DefaultReportBase(const BatchReport& report) {
    const std::string journal = CMoveJournal::DefaultPath();
    // No journal path means no state folder; the empty base tells the caller there is no default
    // place for reports.
    if (journal.empty()) return {};
    // The stamp comes from the batch's start time. A reboot batch, for example, gives
    // reports/batch-<date>-<time>-reboot inside the journal's folder.
    const std::string stamp = localText(report.start, "%Y%m%d-%H%M%S");
    return (std::filesystem::path(journal).parent_path() / "reports" /
            ("batch-" + stamp + "-" + report.command))
        .string();
}

}  // namespace vexlor::frontend
