/*
 * Computes a batch's progress figures from job snapshots and formats them as one line of text.
 * FigureBatch counts ended and failed jobs and sums package bytes. It derives a single completion
 * fraction and, from the pace so far, an estimate of the time left. FiguresText and DurationText
 * turn those figures into the line in the chosen language.
 */
#include "frontend/batch_figures.h"

#include <algorithm>
#include <cstdio>

#include "frontend/device_statuses.h"
#include "maintenance/result_codes.h"
#include "text/batch_text.h"

namespace vexlor::frontend {

namespace {
// Before this much time or this part of the batch, the pace says too little.
constexpr std::chrono::milliseconds kFirstEstimate{2000};
constexpr double kFirstPart = 0.02;
// A device whose bytes are all sent still waits for its flash: it counts as not quite done.
constexpr double kSentNotEnded = 0.95;
}  // namespace

BatchFigures FigureBatch(std::span<const JobSnapshot> jobs, size_t devices,
                         std::chrono::milliseconds elapsed, bool running) {
    BatchFigures f;
    f.devices = std::max(devices, jobs.size());
    f.started = jobs.size();
    f.elapsed = elapsed;
    long long largest = 0;
    // Starts with the devices not started yet, and jobs whose bytesTotal is still 0 are added
    // below. Because devices is at least jobs.size(), the subtraction never wraps.
    size_t unknown = f.devices - jobs.size();  // devices whose package size is not known yet
    double part = 0;                           // devices' worth of the batch done
    for (const JobSnapshot& j : jobs) {
        largest = std::max(largest, j.bytesTotal);
        if (j.bytesTotal > 0) {
            f.bytesSent += j.bytesSent;
            f.bytesTotal += j.bytesTotal;
        } else {
            ++unknown;
        }
        if (!j.busy) {
            ++f.ended;
            if (j.result != kResultOk) ++f.failed;
            part += 1;
        } else if (j.bytesTotal > 0) {
            // A running job is worth up to 0.95 of a device, by its share of bytes sent. Halfway
            // through its package it adds 0.475.
            part += kSentNotEnded * double(j.bytesSent) / double(j.bytesTotal);
        }
    }
    // Each device of unknown size is assumed to carry the largest package seen. With known
    // packages of 10 MB and 30 MB and 2 unknown, bytesTotal becomes 40 + 2·30 = 100 MB.
    if (largest > 0) f.bytesTotal += (long long)unknown * largest;
    f.done = !running;
    // For example, 5 devices with 2 ended and one half-sent give part 2.475, fraction 0.495 and
    // percent 49. A job without known bytes adds nothing until it ends.
    const double fraction = f.done           ? 1.0
                            : f.devices == 0 ? 0.0
                                             : std::min(1.0, part / double(f.devices));
    f.percent = int(fraction * 100);
    // The time left extrapolates the pace linearly: 30 s elapsed at fraction 0.25 gives
    // 30·0.75/0.25 = 90 s. The guards rule out a division by zero and early, unsteady values.
    if (!f.done && elapsed >= kFirstEstimate && fraction >= kFirstPart && fraction < 1.0)
        f.remaining = std::chrono::milliseconds(
            (long long)(double(elapsed.count()) * (1.0 - fraction) / fraction));
    return f;
}

std::string DurationText(std::chrono::milliseconds duration) {
    // Rounds to the nearest second (1499 ms gives 1 s, 1500 ms gives 2 s) and clamps negatives to
    // 0. From an hour up the format is h:mm:ss, so 3725 s gives 1:02:05.
    const long long s = std::max<long long>(0, (duration.count() + 500) / 1000);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

std::string FiguresText(const BatchFigures& f, int lang) {
    // With no known package bytes, the bytes part is an empty string, so the line shows no
    // transfer figures.
    const std::string bytes =
        f.bytesTotal > 0 ? BatchText(BatchTextId::FiguresBytes, lang,
                                     {MegabytesText(f.bytesSent), MegabytesText(f.bytesTotal)})
                         : std::string();
    if (f.done)
        return BatchText(
            BatchTextId::FiguresEnded, lang,
            {std::to_string(f.ended), std::to_string(f.devices), bytes, DurationText(f.elapsed)});
    // Without an estimate the left part is empty, as in the first seconds of a batch.
    const std::string left =
        f.remaining ? BatchText(BatchTextId::FiguresLeft, lang, {DurationText(*f.remaining)})
                    : std::string();
    return BatchText(
        BatchTextId::FiguresRunning, lang,
        {std::to_string(f.ended), std::to_string(f.devices), bytes, DurationText(f.elapsed), left});
}

}  // namespace vexlor::frontend
