#pragma once
// The figures of a whole batch as every front end shows them: devices ended of those planned,
// an upgrade's bytes sent of the package bytes of every device, the time elapsed and the time
// expected to be left, and one percentage for a progress bar.
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "maintenance/sys_update.h"

namespace vexlor::frontend {

struct BatchFigures {
    size_t devices = 0;  // planned for the batch
    size_t started = 0;
    size_t ended = 0;
    size_t failed = 0;
    // An upgrade's package bytes: sent so far, and in all (a device whose job has not checked
    // its package yet counts with the largest package size known). 0 in all: no transfer.
    long long bytesSent = 0;
    long long bytesTotal = 0;
    std::chrono::milliseconds elapsed{0};
    // How long the rest should take, from the pace so far; none until that can be told (the
    // first seconds, or nothing done yet) and once the batch has ended.
    std::optional<std::chrono::milliseconds> remaining;
    int percent = 0;  // of the whole batch: each device's part by bytes, or ended or not
    bool done = false;
};

// `jobs`: the snapshots of the jobs started so far, in start order; `devices`: the batch's
// devices, started or not; `running`: whether the batch still runs (a stopped batch ends
// with devices never started).
BatchFigures FigureBatch(std::span<const JobSnapshot> jobs, size_t devices,
                         std::chrono::milliseconds elapsed, bool running);

// "3 of 5 devices · 12.3 MB of 40.0 MB · 0:42 elapsed · about 1:10 left", or once ended
// "5 of 5 devices · 40.0 MB of 40.0 MB · took 1:52".
std::string FiguresText(const BatchFigures& figures, int uiLanguage);

// "0:42", "1:10:05".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace vexlor::frontend
