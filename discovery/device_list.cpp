/*
 * Keeps the found devices in m_CamInfos, with m_replyCodes at the same indices, merging each new
 * reply into an existing record or appending it. It also answers whether an IP is among the first
 * rows.
 */
#include "discovery/device_list.h"

#include <algorithm>
#include <cstring>

#include "trace/trace.h"

namespace vexlor {

namespace {
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are lowered.
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
               return lower(x) == lower(y);
           });
}
}  // namespace

void CDeviceList::MergeCamInfo(const CamInfo& record, uint8_t replyCode) {
    for (size_t i = 0; i < m_CamInfos.size(); ++i) {
        CamInfo& known = m_CamInfos[i];
        // strcmp relies on the text fields being zero-terminated within the record.
        bool same = std::strcmp(known.szMac, record.szMac) == 0;
        if (same && m_rule == MergeRule::ByMacAndIp)
            same = std::strcmp(known.szIp, record.szIp) == 0;
        if (same) {
            // The record is replaced in place, so the device keeps its row, and the reply code at
            // the same index is updated.
            known = record;
            m_replyCodes[i] = replyCode;
            return;
        }
    }
    Trace("m_CamInfos.push_back(*pData) ");
    m_CamInfos.push_back(record);
    m_replyCodes.push_back(replyCode);
}

bool CDeviceList::IsIpInList(std::string_view ip, size_t rows) const {
    // rows is clamped, so a count past the end checks the whole list.
    rows = std::min(rows, m_CamInfos.size());
    for (size_t i = 0; i < rows; ++i) {
        if (equalIgnoringCase(m_CamInfos[i].szIp, ip)) return true;
    }
    return false;
}

}  // namespace vexlor
