#pragma once
// The report of a batch, written by every front end when a batch ends: one line per device
// (what it is, where it was reached, its version before and after, the job's result code and
// text in the interface language, the temporary address used, when its job started and ended)
// and the package (name and SHA-256). CSV and JSON for tools, HTML for printing.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/cam_info.h"
#include "maintenance/sys_update.h"
#include "maintenance/upgrade_check.h"

namespace vexlor::frontend {

struct ReportLine {
    std::string device;  // its address when the batch began
    std::string mac, type, adapter;
    std::string before, after;  // after: only from an answer after the restart
    std::string check;          // "changed", "unchanged", "not-back" or empty (no check)
    std::optional<int> result;  // none: nothing was done to it
    std::string text;           // the result's text, or why nothing was done
    std::string temporary;      // the temporary address used, empty when none
    std::chrono::system_clock::time_point start{}, end{};  // zero: not started / not ended
};

struct BatchReport {
    std::string command;  // "upgrade", "reboot", ...
    std::string packageName, packageChecksum;
    std::chrono::system_clock::time_point start{}, end{};
    int language = 1;
    std::vector<ReportLine> lines;
};

// "upgrade", "reboot", "factory-default", "modify-ip" (else "batch"): a report's command.
std::string CommandName(int updateType);
// One line per job: its record, its final snapshot (a job without one is left out) and the
// listed device of the record's MAC (type, version before). Times are left to the owner.
std::vector<ReportLine> LinesOfJobs(const std::vector<UpdateInfo>& records,
                                    const std::vector<JobSnapshot>& finals,
                                    const std::vector<CamInfo>& listed,
                                    const std::string& adapterIp, int language);
// The checks after an upgrade for the lines whose job succeeded (none for other commands).
std::vector<UpgradeCheck> ChecksFor(const BatchReport& report);
// Applies each check to the line of its device.
void ApplyChecks(BatchReport& report, const std::vector<UpgradeCheck>& checks);

// The line's check outcome and text after the check (empty text when none ran).
void ApplyCheck(ReportLine& line, const UpgradeCheck& check, int language);
std::string CheckText(const UpgradeCheck& check, int language);

void WriteReportCsv(std::ostream& out, const BatchReport& report);
void WriteReportJson(std::ostream& out, const BatchReport& report);
void WriteReportHtml(std::ostream& out, const BatchReport& report);

// Writes the report as `path` says by its ending (.csv, .json, .html or .htm); any other ending
// writes CSV. False with the reason in `why` when the file cannot be written.
bool WriteReportFile(const BatchReport& report, const std::string& path, std::string* why);
// Writes `base`.csv, `base`.json and `base`.html; the paths written are added to `written`.
bool WriteReportFiles(const BatchReport& report, const std::string& base,
                      std::vector<std::string>* written, std::string* why);
// The state folder's reports/batch-YYYYMMDD-HHMMSS-<command> (without an ending) for a batch
// that began at `start`; empty when there is no state folder.
std::string DefaultReportBase(const BatchReport& report);
// "2026-12-13 18:01:02" in local time; empty for a zero time.
std::string ReportTime(std::chrono::system_clock::time_point t);

}  // namespace vexlor::frontend
