/*
 * Waits for upgraded devices to reappear and reports whether their version changed.
 * AwaitUpgradedDevices repeats the search round, passing each round's answers to ApplyRound, which
 * decides the checks still waiting by matching MACs. Rounds are spaced by the pause until every
 * check is decided, the bound elapses or stop is set. Checks still undecided at the end become
 * NotBack, and onRound sees the checks after every round.
 */
#include "maintenance/upgrade_check.h"

#include <thread>

#include "discovery/mac_text.h"
#include "maintenance/update_info.h"

namespace vexlor {

// Returns true when no check is left Waiting. A decided check is skipped in later rounds, so its
// outcome, after and waited never change. For example, with before "1.0" and settle 5 s, an answer
// "1.0" at 3 s leaves the check waiting, "1.0" at 6 s gives Unchanged, and "2.0" at any time gives
// Changed.
bool ApplyRound(std::vector<UpgradeCheck>& checks, const std::vector<CamInfo>& answered,
                std::chrono::milliseconds elapsed, std::chrono::milliseconds settle) {
    bool all = true;
    for (UpgradeCheck& c : checks) {
        if (c.outcome != ComeBack::Waiting) continue;
        for (const CamInfo& a : answered) {
            if (!SameMac(TextOf(a.szMac), c.mac)) continue;
            const std::string version(TextOf(a.szVersion));
            if (version != c.before) {
                c.outcome = ComeBack::Changed;
            } else if (elapsed >= settle) {
                c.outcome = ComeBack::Unchanged;
            } else {
                // Other answers with the same MAC are still examined, so a later one with a new
                // version can decide the check.
                continue;  // maybe not restarted yet: ask again later
            }
            c.after = version;
            c.waited = elapsed;
            break;
        }
        all = all && c.outcome != ComeBack::Waiting;
    }
    return all;
}

std::vector<UpgradeCheck> AwaitUpgradedDevices(
    std::vector<UpgradeCheck> checks, const SearchRound& search, const ComeBackOptions& options,
    const std::atomic<bool>* stop,
    const std::function<void(const std::vector<UpgradeCheck>&)>& onRound) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    };
    // An empty list runs no search round at all.
    bool done = checks.empty();
    while (!done && elapsed() < options.bound && !(stop && stop->load())) {
        // The round's answers count at the time the round began: an answer with the old
        // version seen in a round that began before the settle time proves nothing.
        const auto began = elapsed();
        const std::vector<CamInfo> answered = search();
        done = ApplyRound(checks, answered, began, options.settle);
        if (onRound) onRound(checks);
        if (done) break;
        const auto left = options.bound - elapsed();
        if (left <= std::chrono::milliseconds(0)) break;
        // The sleep never passes the bound: with a 60 s bound at 58.5 s elapsed and a 2 s pause,
        // it sleeps 1.5 s.
        std::this_thread::sleep_for(std::min(options.pause, left));
    }
    for (UpgradeCheck& c : checks) {
        if (c.outcome != ComeBack::Waiting) continue;
        c.outcome = ComeBack::NotBack;
        // The waited time of a device that never came back is the whole time spent, not the time
        // of a round.
        c.waited = elapsed();
    }
    return checks;
}

const char* ComeBackName(ComeBack outcome) {
    switch (outcome) {
        case ComeBack::Waiting:
            return "waiting";
        case ComeBack::Changed:
            return "changed";
        case ComeBack::Unchanged:
            return "unchanged";
        case ComeBack::NotBack:
            return "not-back";
    }
    // Any value outside the enum is named "waiting".
    return "waiting";
}

}  // namespace vexlor
