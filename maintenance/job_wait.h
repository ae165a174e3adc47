#pragma once
// What a job's owner says about a job that waits on a silent device: the device, what it is
// waited for and for how long, in English (the command line's texts).
#include <string>

#include "maintenance/sys_update.h"
#include "maintenance/update_info.h"

namespace vexlor {

// Waits shorter than this are not worth a line: every connection waits a moment.
inline constexpr long long kWaitWorthShowingMs = 1000;

// "waiting for 10.0.0.12 (aa:bb:cc:dd:ee:ff) to answer the handshake, 3 s of 10" with
// `elapsed`, else "... the handshake (up to 10 s)". Empty when the job does not wait, or has
// waited less than kWaitWorthShowingMs.
std::string WaitText(const JobSnapshot& job, const UpdateInfo& record, bool elapsed);

}  // namespace vexlor
