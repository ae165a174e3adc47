// The temporary address on the wire. Before a device is moved, its planned address (or the
// next free one up to .254, then from .201) must be claimed by no other job or instance on
// this adapter and answered by nothing; after the move, the device answering a search there
// must be the one moved, before any TCP command goes to that address.
#include <algorithm>
#include <thread>

#include "discovery/mac_text.h"
#include "maintenance/address_probe.h"
#include "maintenance/batch_plan.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
constexpr auto kSearchRepeat = std::chrono::milliseconds(300);
constexpr size_t kProbeWindow = 4;  // addresses asked at once after a first one was taken

std::string lockFolder(const AddressCheck& check) {
    return check.lockFolder.empty() ? CTemporaryAddressClaim::DefaultFolder() : check.lockFolder;
}

// Candidates in the order they are tried: from the planned one up to .254, then from .201.
std::vector<int> candidateOrder(int planned) {
    std::vector<int> order;
    for (int n = planned; n <= kTemporaryLast; ++n) order.push_back(n);
    for (int n = kTemporaryBase + 1; n < planned; ++n) order.push_back(n);
    return order;
}
}  // namespace

ProbeSettings CSysUpdate::probeSettings(milliseconds timeout) const {
    ProbeSettings p;
    p.searchPort = m_options.windowDestPort;
    p.timeout = timeout;
    p.hostProbe = m_options.addressCheck.hostProbe;
    return p;
}

int CSysUpdate::claimTemporary() {
    const AddressCheck& check = m_options.addressCheck;
    m_confirmBudget = check.confirm;
    if (!check.enabled) return kResultOk;
    const auto planned = ParseIpv4(TextOf(m_updateInfo.szDestIp));
    if (!planned) return kResultOther;
    const std::string folder = lockFolder(check);
    const std::string adapter(TextOf(m_updateInfo.szLocalIp));
    const std::vector<int> order = candidateOrder((*planned)[3]);
    // Loopback has no neighbour cache.
    const std::chrono::seconds quietFor =
        (*planned)[0] == 127 ? std::chrono::seconds(0) : check.quiet;
    // First only addresses that no device has left lately, then any.
    for (const bool quietOnly : {true, false}) {
        size_t window = 1;
        for (size_t next = 0; next < order.size();) {
            if (StopRequested()) return kResultStopped;
            std::vector<Ipv4Bytes> asked;
            std::vector<CTemporaryAddressClaim> claims;
            std::vector<std::chrono::seconds> ages;
            for (; next < order.size() && asked.size() < window; ++next) {
                Ipv4Bytes a = *planned;
                a[3] = uint8_t(order[next]);
                const std::string text = FormatIpv4(a);
                const auto age = CTemporaryAddressClaim::SinceReleased(folder, adapter, text);
                const bool quiet = !age || *age >= quietFor;
                if (quietOnly && !quiet) continue;
                CTemporaryAddressClaim claim;
                const ClaimResult c = claim.Claim(folder, adapter, text);
                if (c == ClaimResult::Held) continue;
                if (c == ClaimResult::Unavailable)
                    Trace("CSysUpdate {}: {} cannot be locked in {}", TextOf(m_updateInfo.szSrcMac),
                          text, folder);
                asked.push_back(a);
                claims.push_back(std::move(claim));
                ages.push_back(quiet ? quietFor : *age);
            }
            if (asked.empty()) break;
            const auto found = ProbeAddresses(asked, probeSettings(check.probe));
            for (size_t k = 0; k < asked.size(); ++k) {
                // The device itself may stand there already (left by an interrupted job).
                const bool itself =
                    found[k].use == AddressUse::Device &&
                    std::all_of(found[k].macs.begin(), found[k].macs.end(),
                                [&](const std::string& m) {
                                    return SameMac(m, TextOf(m_updateInfo.szSrcMac));
                                });
                if (found[k].use != AddressUse::Free && !itself) {
                    Trace("CSysUpdate {}: temporary address {} is taken ({} answers)",
                          TextOf(m_updateInfo.szSrcMac), FormatIpv4(asked[k]),
                          found[k].use == AddressUse::Device ? "a device" : "a host");
                    continue;
                }
                SetText(m_updateInfo.szDestIp, FormatIpv4(asked[k]));
                m_claim = std::move(claims[k]);
                m_confirmBudget += std::chrono::duration_cast<milliseconds>(quietFor - ages[k]);
                Trace("CSysUpdate {}: temporary address {}", TextOf(m_updateInfo.szSrcMac),
                      FormatIpv4(asked[k]));
                return kResultOk;
            }
            window = kProbeWindow;
        }
    }
    Trace("CSysUpdate {}: no free temporary address", TextOf(m_updateInfo.szSrcMac));
    return kResultNoTemporary;
}

int CSysUpdate::confirmAt(std::string_view ip, milliseconds budget, bool stoppable) {
    const auto address = ParseIpv4(ip);
    if (!address) return kResultOther;
    const std::string_view mac = TextOf(m_updateInfo.szSrcMac);
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        if (stoppable && StopRequested()) return kResultStopped;
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Only a search, never a host probe: the device itself must answer.
        ProbeSettings p = probeSettings(std::min<milliseconds>(kSearchRepeat, left));
        p.hostProbe = false;
        const Ipv4Bytes one[] = {*address};
        const ProbeResult r = ProbeAddresses(one, p).front();
        bool ours = false;
        for (const std::string& m : r.macs) {
            if (!SameMac(m, mac)) {
                Trace("CSysUpdate {}: {} answers at {}", mac, m, ip);
                return kResultOtherAtTemporary;
            }
            ours = true;
        }
        if (ours) return kResultOk;
    }
    Trace("CSysUpdate {}: no answer at {} within {} ms", mac, ip, budget.count());
    return kResultSilentAtTemporary;
}

int CSysUpdate::confirmMoved() {
    if (!m_options.addressCheck.enabled) return kResultOk;
    setWaitAddress(TextOf(m_updateInfo.szDestIp));
    WaitScope wait(*this, kWaitMove, m_confirmBudget);
    return confirmAt(TextOf(m_updateInfo.szDestIp), m_confirmBudget, true);
}

void CSysUpdate::moveBackByMac() {
    const UpdateInfo& u = m_updateInfo;
    // Nothing was sent to the temporary address: the device goes back by its MAC, and is
    // counted as restored once it answers at its own address.
    if (ModifyIPAddress_ByMac(TextOf(u.szSrcIp), TextOf(u.szSrcMac)) != kResultOk) return;
    setWaitAddress(TextOf(u.szSrcIp));
    WaitScope wait(*this, kWaitMove, m_options.moveWait + m_options.addressCheck.confirm);
    std::this_thread::sleep_for(m_options.moveWait);
    // Also after a stop: where the device is now is what the owner must be told.
    if (!m_options.addressCheck.enabled ||
        confirmAt(TextOf(u.szSrcIp), m_options.addressCheck.confirm, false) != kResultOk)
        return;
    m_nRestore.store(kRestored, std::memory_order_release);
    if (m_options.journal) m_options.journal->Restored(TextOf(u.szSrcMac), TextOf(u.szDestIp));
}

}  // namespace vexlor
