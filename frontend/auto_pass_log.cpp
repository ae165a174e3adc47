/*
 * Turns the state of a running CAutoAssign into what a window shows: outcome lines for ended jobs,
 * counts of devices written, failed and left, and a fresh device list after each new search.
 * AutoWatch::Turn gathers the assignment's messages and asks its AutoPassLog for the outcome lines
 * not shown before. It then counts through CountAuto and compares everything with the values it
 * remembered, so an unchanged turn returns nothing. Its remembered counts start at -1 while left
 * is never negative, so the first turn always reports.
 */
#include "frontend/auto_pass_log.h"

#include <set>

#include "discovery/mac_text.h"
#include "frontend/device_statuses.h"
#include "maintenance/result_codes.h"
#include "maintenance/update_info.h"
#include "text/batch_text.h"

namespace vexlor::frontend {

std::string AutoOutcomeLine(const DeviceOutcome& o, int lang) {
    return BatchText(BatchTextId::AutoLine, lang,
                     {o.mac, o.ip, std::to_string(o.row), o.uid, ResultText(o.result, lang)});
}

std::vector<std::string> AutoPassLog::Update(const std::map<std::string, DeviceOutcome>& outcomes,
                                             int lang) {
    std::vector<std::string> lines;
    for (const auto& [key, o] : outcomes) {
        if (o.result == kAutoNotServed || o.row < 0) continue;  // no job: nothing written
        const auto it = m_shown.find(key);
        // An outcome already shown with the same row, result, UID and address is skipped. A change
        // in any one of these, such as a later pass serving the device again, produces a new line.
        if (it != m_shown.end() && it->second.row == o.row && it->second.result == o.result &&
            it->second.uid == o.uid && it->second.ip == o.ip)
            continue;
        m_shown[key] = o;
        lines.push_back(AutoOutcomeLine(o, lang));
    }
    return lines;
}

AutoCounts CountAuto(const AutoStatus& status, const std::vector<CamInfo>& devices,
                     const std::map<std::string, DeviceOutcome>& outcomes,
                     const std::string& defaultUid) {
    AutoCounts c;
    c.written = status.written;
    c.failed = status.failed;
    std::set<std::string> counted;  // one MAC may be listed at two addresses
    for (const CamInfo& d : devices) {
        // Only devices still carrying the default UID are candidates. A device that holds any
        // other identity never counts as left.
        if (TextOf(d.szUID) != defaultUid) continue;
        const std::string key = MacKey(TextOf(d.szMac));
        // Each MAC key is counted once, however many addresses list it.
        if (!counted.insert(key).second) continue;
        const auto it = outcomes.find(key);
        // A missing outcome, or one that is not kResultOk, counts as left. A failed device
        // therefore stays left until a later pass writes it.
        if (it == outcomes.end() || it->second.result != kResultOk) ++c.left;
    }
    return c;
}

std::string AutoCountsText(const AutoCounts& c, int lang) {
    return BatchText(BatchTextId::AutoCounts, lang,
                     {std::to_string(c.written), std::to_string(c.failed), std::to_string(c.left)});
}

std::optional<AutoTurn> AutoWatch::Turn(CAutoAssign& a) {
    AutoTurn t;
    t.lines = a.TakeMessages();
    t.status = a.Status();
    const int lang = a.Settings().uiLanguage;
    for (std::string& line : m_log.Update(a.Outcomes(), lang)) t.lines.push_back(std::move(line));
    t.counts = CountAuto(t.status, a.Devices(), a.Outcomes(), a.Settings().defaultUid);
    // The device list is copied only when the search count changed, so a turn without a new search
    // does not republish the same list.
    if (a.Searches() != m_searches) t.devices = a.Devices();
    m_searches = a.Searches();
    t.on = a.IsOn();
    t.finished = a.Finished();
    // Since each of the three terms only grows, any change in the sum shows a new pass or a newly
    // ended job.
    const int progress = t.status.passes + t.status.written + t.status.failed;
    if (t.lines.empty() && !t.devices && progress == m_progress && t.on == m_on &&
        t.finished == m_finished && t.counts == m_counts)
        return std::nullopt;
    m_progress = progress, m_on = t.on, m_finished = t.finished, m_counts = t.counts;
    return t;
}

}  // namespace vexlor::frontend
