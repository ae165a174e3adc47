#pragma once
// The progress display of a batch, without a window: on every tick the owner passes the jobs'
// snapshots and gets each row's state text, the failures to announce (each failed job once
// per batch) and whether the whole batch has ended.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "maintenance/sys_update.h"

namespace vexlor {

struct RowProgress {
    int row = 0;     // the job's row in the device list
    size_t job = 0;  // the job's slot in the batch
    bool finished = false;
    int result = 0;
    int percent = 0;    // while running: member number x 10
    std::string text;   // "30%", or the text of 47 ("Updataed") or 34 ("dUpdate Failed!")
    JobSnapshot state;  // the job's snapshot this tick (what it waits for, among others)
};

struct FailureNotice {
    size_t job = 0;
    int row = 0;
    int result = 0;
    std::string text;  // the result's text
};

struct ProgressTick {
    std::vector<RowProgress> rows;
    std::vector<FailureNotice> newFailures;
    bool allDone = false;  // the owner stops its timer
};

class CBatchProgress {
  public:
    // A new batch of jobCount jobs; forgets which failures were announced.
    void Reset(size_t jobCount);
    // More jobs of the same batch have started; what was announced stays announced.
    void Grow(size_t jobCount) { m_announced.resize(jobCount, false); }
    ProgressTick Account(std::span<const JobSnapshot> jobs, int uiLanguage);
    size_t jobCount() const { return m_announced.size(); }

  private:
    std::vector<bool> m_announced;
};

}  // namespace vexlor
