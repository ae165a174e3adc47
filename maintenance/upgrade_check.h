#pragma once
// The check after an upgrade: once a job has upgraded and restarted its device, search until
// the device (by MAC) answers again, within a bound, and take the version it answers with.
// Only what was seen is reported: a version "after" only from an answer, "not back" when no
// answer came in time. The job's own result is never changed by the check.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor {

// How long a restarted device may take to answer again.
inline constexpr std::chrono::seconds kComeBackBound{180};
// An answer with the old version counts only from this long after the restart: before it, the
// device may not have gone down yet. An answer with another version counts at once.
inline constexpr std::chrono::seconds kComeBackSettle{20};

enum class ComeBack {
    Waiting,    // no answer yet (the check runs)
    Changed,    // it answered with another version than before
    Unchanged,  // it answered, after the settle time, with the version it had
    NotBack,    // no answer within the bound (or an answer with the old version only early)
};

struct UpgradeCheck {
    std::string mac;
    std::string before;  // the version its search reply gave before the batch
    std::string after;   // the version it answered with; empty unless it answered
    ComeBack outcome = ComeBack::Waiting;
    std::chrono::milliseconds waited{0};  // from the check's start to the answer (or the bound)
};

struct ComeBackOptions {
    std::chrono::milliseconds bound = kComeBackBound;
    std::chrono::milliseconds settle = kComeBackSettle;
    std::chrono::milliseconds pause{500};  // between search rounds
};

// One search round (a bounded search); returns the devices that answered.
using SearchRound = std::function<std::vector<CamInfo>()>;

// Searches round after round until every device of `checks` has an outcome or the bound has
// passed (then the rest are NotBack). The restart is taken to be the call's start. `stop`
// (when given) ends the rounds early: devices without an answer are NotBack. `onRound` (when
// given) gets the checks after each round.
std::vector<UpgradeCheck> AwaitUpgradedDevices(
    std::vector<UpgradeCheck> checks, const SearchRound& search, const ComeBackOptions& options,
    const std::atomic<bool>* stop = nullptr,
    const std::function<void(const std::vector<UpgradeCheck>&)>& onRound = {});

// Applies one round's answers to the checks at `elapsed` since the restart; true when every
// check has an outcome.
bool ApplyRound(std::vector<UpgradeCheck>& checks, const std::vector<CamInfo>& answered,
                std::chrono::milliseconds elapsed, std::chrono::milliseconds settle);

// "changed", "unchanged", "not-back", "waiting": the outcome's name in JSON and CSV.
const char* ComeBackName(ComeBack outcome);

}  // namespace vexlor
