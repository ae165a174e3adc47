/*
 * Keeps one status per device of the current batch, keyed by the MacKey of its MAC, and turns it
 * into the text and detail a list shows. start registers each request's MAC as waiting. The record
 * overloads update entries from job snapshots or progress ticks, matched to requests by job index.
 * endBatch marks any still unstarted device as stopped. textFor, detailFor and the failed lists
 * all read this one map, so start must come first for each batch.
 */
#include "frontend/device_statuses.h"

#include <cstdio>

#include "discovery/mac_text.h"
#include "maintenance/result_codes.h"
#include "text/batch_text.h"
#include "text/lang_text.h"

namespace vexlor::frontend {

void DeviceStatuses::start(int32_t updateType, const std::vector<UpdateInfo>& requests) {
    m_byMac.clear();
    m_updateType = updateType;
    // Starting a batch clears the previous one, so a device absent from the new requests shows no
    // status.
    for (const UpdateInfo& u : requests) m_byMac[MacKey(TextOf(u.szSrcMac))] = {};
}

void DeviceStatuses::record(std::span<const JobSnapshot> jobs,
                            const std::vector<UpdateInfo>& requests) {
    for (size_t k = 0; k < jobs.size() && k < requests.size(); ++k) {
        const JobSnapshot& s = jobs[k];
        // Step times 10 is the percent shown for a job with no members, so step 4 gives 40%. A job
        // counts as finished once it is no longer busy.
        m_byMac[MacKey(TextOf(requests[k].szSrcMac))] = {true, !s.busy, s.result, s.step * 10, s};
    }
}

void DeviceStatuses::record(const ProgressTick& tick, const std::vector<UpdateInfo>& requests) {
    for (const RowProgress& r : tick.rows) {
        // A tick row naming a job index with no request is skipped.
        if (r.job >= requests.size()) continue;
        m_byMac[MacKey(TextOf(requests[r.job].szSrcMac))] = {true, r.finished, r.result,
                                                              r.percent, r.state};
    }
}

void DeviceStatuses::endBatch() {
    for (auto& [mac, s] : m_byMac)
        if (!s.started) s = {true, true, kResultStopped, 0, {}};
}

std::optional<std::string> DeviceStatuses::textFor(std::string_view mac, int lang) const {
    const auto it = m_byMac.find(MacKey(mac));
    // nullopt means the device is not part of this batch; textsFor then shows the caller's idle
    // text.
    if (it == m_byMac.end()) return std::nullopt;
    const State& s = it->second;
    const bool upgrade = m_updateType == SYSTEM_UPDATE;
    if (!s.started) return BatchText(BatchTextId::StateWaiting, lang);
    if (!s.finished) {
        if (!upgrade) return BatchText(BatchTextId::StateWorking, lang);
        if (s.job.members <= 0) return std::to_string(s.percent) + "%";
        return UpgradeProgressText(s.job);
    }
    if (s.result == kResultStopped) return BatchText(BatchTextId::StateStopped, lang);
    // An upgrade reports only updated or failed; other commands name which command was sent.
    if (upgrade)
        return std::string(
            GetLangText(s.result == kResultOk ? kTextUpdated : kResultUpgradeFailed, lang));
    if (s.result != kResultOk) return BatchText(BatchTextId::StateFailed, lang);
    switch (m_updateType) {
        case SYSTEM_REBOOT:
            return BatchText(BatchTextId::StateRestartSent, lang);
        case SYSTEM_DEFAULT:
            return BatchText(BatchTextId::StateDefaultSent, lang);
        case SYSTEM_MODIFY_IP:
            return BatchText(BatchTextId::StateAddressSent, lang);
        default:
            return BatchText(BatchTextId::StateDone, lang);
    }
}

std::vector<std::string> DeviceStatuses::textsFor(const std::vector<CamInfo>& devices, int lang,
                                                  const std::string& idle) const {
    std::vector<std::string> texts;
    texts.reserve(devices.size());
    for (const CamInfo& c : devices) texts.push_back(textFor(TextOf(c.szMac), lang).value_or(idle));
    return texts;
}

std::string DeviceStatuses::detailFor(std::string_view mac, int lang) const {
    const auto it = m_byMac.find(MacKey(mac));
    if (it == m_byMac.end() || !it->second.started) return {};
    const State& s = it->second;
    if (s.finished) return ResultText(s.result, lang);
    std::string detail;
    const JobSnapshot& j = s.job;
    // The member line appears only while an upgrade is still sending members. After the last one,
    // only the wait text may show, joined below by a newline.
    if (m_updateType == SYSTEM_UPDATE && j.members > 0 && j.step < j.members)
        detail = BatchText(BatchTextId::DetailMember, lang,
                           {std::to_string(j.step + 1), std::to_string(j.members),
                            MegabytesText(j.memberSent), MegabytesText(j.memberBytes)});
    if (const std::string wait = WaitText(j, lang); !wait.empty())
        detail += (detail.empty() ? "" : "\n") + wait;
    return detail;
}

std::string UpgradeProgressText(const JobSnapshot& job) {
    if (job.members <= 0) return std::to_string(job.step * 10) + "%";
    if (job.step >= job.members) return "100%";  // every member sent: the settings follow
    // This is the integer percent of the current member. At step 2 of 5 with 30 of 120 bytes sent,
    // it gives "3/5 25%"; a member size of zero shows 0%.
    const long long percent = job.memberBytes > 0 ? job.memberSent * 100 / job.memberBytes : 0;
    return std::to_string(job.step + 1) + "/" + std::to_string(job.members) + " " +
           std::to_string(percent) + "%";
}

std::string MegabytesText(long long bytes) {
    char text[32];
    // Decimal megabytes with one decimal place: 1,500,000 bytes gives "1.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

std::string WaitText(const JobSnapshot& job, int lang) {
    BatchTextId id;
    switch (job.wait) {
        case kWaitMove:
            id = BatchTextId::WaitMove;
            break;
        case kWaitConnect:
            id = BatchTextId::WaitConnect;
            break;
        case kWaitHandshake:
        case kWaitReady:
        case kWaitLanguages:
            id = BatchTextId::WaitReply;
            break;
        case kWaitFlash:
            id = BatchTextId::WaitFlash;
            break;
        // Any other wait state has no text, so detailFor shows only the member line.
        default:
            return {};
    }
    // Seconds are truncated: 2999 waited against a limit of 10000 gives "2" and "10".
    return BatchText(id, lang,
                     {std::to_string(job.waitedMs / 1000), std::to_string(job.waitLimitMs / 1000)});
}

std::vector<std::string> DeviceStatuses::failedMacs() const {
    std::vector<std::string> macs;
    for (const auto& [mac, s] : m_byMac)
        if (s.finished && s.result != kResultOk) macs.push_back(mac);
    return macs;
}

std::vector<size_t> DeviceStatuses::failedRows(const std::vector<CamInfo>& devices) const {
    std::vector<size_t> rows;
    for (size_t r = 0; r < devices.size(); ++r) {
        const auto it = m_byMac.find(MacKey(TextOf(devices[r].szMac)));
        if (it != m_byMac.end() && it->second.finished && it->second.result != kResultOk)
            rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> StatusTextSamples(int lang) {
    // Two fixed progress samples plus the state texts textFor can return from fixed ids, in the
    // order of the lists below.
    std::vector<std::string> texts = {"100%", "88/88 100%"};
    for (int id : {45, kTextUpdated, kResultUpgradeFailed})
        texts.emplace_back(GetLangText(id, lang));
    for (BatchTextId id :
         {BatchTextId::StateWaiting, BatchTextId::StateWorking, BatchTextId::StateStopped,
          BatchTextId::StateFailed, BatchTextId::StateRestartSent, BatchTextId::StateDefaultSent,
          BatchTextId::StateAddressSent, BatchTextId::StateDone})
        texts.push_back(BatchText(id, lang));
    return texts;
}

std::string ResultText(int result, int lang) {
    const std::string_view text = GetLangText(result, lang);
    if (!text.empty()) return std::string(text);
    // A result with no known text still shows its code, as in "result 7".
    return (lang == kLangChinese ? "结果 " : "result ") + std::to_string(result);
}

}  // namespace vexlor::frontend
