/*
 * Turns each tick's job snapshots into row progress. A running job shows its step times ten as a
 * percentage. An ended job shows 100 and the updated or failed text. m_announced, indexed by job
 * slot, makes each failed job appear in newFailures only on the first tick it is seen ended.
 */
#include "maintenance/batch_progress.h"

#include "maintenance/result_codes.h"
#include "text/lang_text.h"

namespace vexlor {

void CBatchProgress::Reset(size_t jobCount) {
    m_announced.assign(jobCount, false);
}

ProgressTick CBatchProgress::Account(std::span<const JobSnapshot> jobs, int uiLanguage) {
    ProgressTick tick;
    // Only slots present in both the snapshots and m_announced count, so allDone compares against
    // the smaller number. With zero jobs, done equals count and the tick reports all done.
    const size_t count = std::min(jobs.size(), m_announced.size());
    size_t done = 0;
    for (size_t i = 0; i < count; ++i) {
        const JobSnapshot& s = jobs[i];
        RowProgress row;
        row.row = s.index;
        row.job = i;
        row.result = s.result;
        row.state = s;
        if (s.busy) {
            // Step 3 gives 30 and the text "30%".
            row.percent = s.step * 10;
            row.text = std::to_string(row.percent) + "%";
        } else {
            ++done;
            row.finished = true;
            row.percent = 100;
            row.text = GetLangText(s.result == kResultOk ? kTextUpdated : kResultUpgradeFailed,
                                   uiLanguage);
            if (s.result != kResultOk && !m_announced[i]) {
                m_announced[i] = true;
                tick.newFailures.push_back(
                    {i, s.index, s.result, std::string(GetLangText(s.result, uiLanguage))});
            }
        }
        tick.rows.push_back(std::move(row));
    }
    tick.allDone = done == count;
    return tick;
}

}  // namespace vexlor
