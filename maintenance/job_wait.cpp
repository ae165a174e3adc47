/*
 * Builds the one-line English status a job's owner shows while a job waits on a device. A snapshot
 * that is busy in a known wait state, and has waited at least kWaitWorthShowingMs, gives a
 * sentence with the MAC, the awaited address and the limit; anything else gives an empty string.
 */
#include "maintenance/job_wait.h"

#include "net/ipv4.h"

namespace vexlor {

namespace {
// Step 0 is the install description; any other step is named by its number, so step 3 reads
// "package member 3".
std::string member(int step) {
    return step == 0 ? "the install description" : "package member " + std::to_string(step);
}
}  // namespace

std::string WaitText(const JobSnapshot& s, const UpdateInfo& u, bool elapsed) {
    if (!s.busy || s.wait == kWaitNone || s.waitedMs < kWaitWorthShowingMs) return {};
    const std::string mac(TextOf(u.szSrcMac));
    const std::string ip = FormatIpv4(Ipv4FromHostOrder(s.waitIp));
    std::string text;
    switch (s.wait) {
        case kWaitMove:
            text = "waiting for " + mac + " to take " + ip;
            break;
        case kWaitConnect:
            text = "waiting for " + ip + " (" + mac + ") to accept a connection";
            break;
        case kWaitHandshake:
            text = "waiting for " + ip + " (" + mac + ") to answer the handshake";
            break;
        case kWaitReady:
            text = "waiting for " + ip + " (" + mac + ") to get ready for " + member(s.step);
            break;
        case kWaitFlash:
            text =
                "waiting for " + ip + " (" + mac + ") to write " + member(s.step) + " and answer";
            break;
        case kWaitLanguages:
            text = "waiting for " + ip + " (" + mac + ") to send its language list";
            break;
        default:
            return {};
    }
    // The limit is rounded up to whole seconds and the elapsed time is truncated: 2500 ms shows as
    // 3 s, and 3999 ms waited shows as 3.
    const long long limit = (s.waitLimitMs + 999) / 1000;
    if (elapsed)
        return text + ", " + std::to_string(s.waitedMs / 1000) + " s of " + std::to_string(limit);
    return text + " (up to " + std::to_string(limit) + " s)";
}

}  // namespace vexlor
