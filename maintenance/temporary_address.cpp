// The temporary address on the wire. Before a device is moved, its planned address (or the
// next free one up to .254, then from .201) must be claimed by no other job or instance on
// this adapter and answered by nothing; after the move, the device answering a search there
// must be the one moved, before any TCP command goes to that address.
#include <algorithm>
#include <thread>

#include "discovery/mac_text.h"
#include "maintenance/address_probe.h"
#include "maintenance/address_scout.h"
#include "maintenance/batch_plan.h"
#include "maintenance/device_request.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "maintenance/sys_update.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
constexpr auto kSearchRepeat = std::chrono::milliseconds(300);
// At home others may answer too (a shared factory address), so the first answer counts and
// comes sooner.
constexpr auto kHomeSearchRepeat = std::chrono::milliseconds(100);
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

int CSysUpdate::chooseAmong(const std::vector<Ipv4Bytes>& asked,
                            std::vector<CTemporaryAddressClaim>& claims) {
    const std::string_view mac = TextOf(m_updateInfo.szSrcMac);
    // Without a scout the candidates are probed here, all at once; with one, each verdict is
    // read in order right before it would be used (the scout has mostly asked long enough).
    std::vector<ProbeResult> probed;
    if (m_scout) {
        m_scout->Watch(asked, m_options.addressCheck.probe + std::chrono::seconds(2));
    } else {
        probed = ProbeAddresses(asked, ScoutSettings(m_options));
    }
    int chosen = -1;
    for (size_t k = 0; k < asked.size(); ++k) {
        if (chosen >= 0) {
            // Asked, never moved to: given up without the stamp of a device that left.
            claims[k].Abandon();
            continue;
        }
        const ProbeResult found = m_scout ? m_scout->Await(asked[k], mac) : probed[k];
        if (!FreeFor(found, mac)) {
            Trace("CSysUpdate {}: temporary address {} is taken ({} answers)", mac,
                  FormatIpv4(asked[k]), found.use == AddressUse::Device ? "a device" : "a host");
            claims[k].Abandon();
            continue;
        }
        if (m_scout) m_scout->Taken(asked[k]);
        chosen = int(k);
    }
    return chosen;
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
    auto candidate = [&](size_t k) {
        Ipv4Bytes a = *planned;
        a[3] = uint8_t(order[k]);
        return a;
    };
    // First only addresses that no device has left lately, then any.
    for (const bool quietOnly : {true, false}) {
        size_t window = 1;
        for (size_t next = 0; next < order.size();) {
            if (StopRequested()) return kResultStopped;
            if (m_scout && window > 1) {
                // The scout asks the next candidates already, so that their verdicts are ready
                // when they are reached; each is claimed only when it is reached (claiming them
                // all at once would keep them from the jobs that start meanwhile).
                std::vector<Ipv4Bytes> ahead;
                for (size_t k = next; k < order.size() && ahead.size() < window; ++k)
                    ahead.push_back(candidate(k));
                m_scout->Watch(ahead, check.probe + std::chrono::seconds(2));
            }
            const size_t claimAtOnce = m_scout ? 1 : window;
            std::vector<Ipv4Bytes> asked;
            std::vector<CTemporaryAddressClaim> claims;
            std::vector<std::chrono::seconds> ages;
            for (; next < order.size() && asked.size() < claimAtOnce; ++next) {
                const Ipv4Bytes a = candidate(next);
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
            if (const int r = chooseAmong(asked, claims); r >= 0) {
                SetText(m_updateInfo.szDestIp, FormatIpv4(asked[size_t(r)]));
                m_claim = std::move(claims[size_t(r)]);
                m_confirmBudget +=
                    std::chrono::duration_cast<milliseconds>(quietFor - ages[size_t(r)]);
                Trace("CSysUpdate {}: temporary address {}", TextOf(m_updateInfo.szSrcMac),
                      FormatIpv4(asked[size_t(r)]));
                return kResultOk;
            }
            window = kProbeWindow;
        }
    }
    Trace("CSysUpdate {}: no free temporary address", TextOf(m_updateInfo.szSrcMac));
    return kResultNoTemporary;
}

int CSysUpdate::confirmAfter(std::string_view ip, milliseconds pause, milliseconds budget,
                             bool stoppable, bool home) {
    const auto address = ParseIpv4(ip);
    if (!address) return kResultOther;
    const std::string_view mac = TextOf(m_updateInfo.szSrcMac);
    const auto now = std::chrono::steady_clock::now();
    // Only a search, never a host probe: the device itself must answer. It is asked from the
    // move on, through the pause, so a device that took the address at once is known when the
    // pause ends; another MAC answering there ends the check at once.
    DeviceCheck c;
    c.searchPort = m_options.windowDestPort;
    c.repeat = home ? kHomeSearchRepeat : kSearchRepeat;
    if (home) {
        c.shared = true;
        // A device whose MAC this job has just written answers with the new one.
        c.alsoOwn = std::string(TextOf(m_updateInfo.szNewMac));
    }
    // Outside the adapter's subnet (a device's own address in another network) no unicast
    // search arrives: it is asked by broadcast from the adapter.
    if (OutsideAdapterSubnet(m_updateInfo, ip)) {
        c.fromAdapter = std::string(TextOf(m_updateInfo.szLocalIp));
        c.broadcastAddress = m_options.broadcastAddress;
    }
    c.notBefore = now + pause;
    c.deadline = now + pause + budget;
    if (stoppable) c.stop = [this] { return StopRequested(); };
    std::string other;
    switch (CheckDeviceAt(*address, mac, c, &other)) {
        case DeviceCheckResult::Own:
            return kResultOk;
        case DeviceCheckResult::Other:
            Trace("CSysUpdate {}: {} answers at {}", mac, other, ip);
            return kResultOtherAtTemporary;
        case DeviceCheckResult::Stopped:
            return kResultStopped;
        case DeviceCheckResult::Silent:
            break;
    }
    Trace("CSysUpdate {}: no answer at {} within {} ms", mac, ip, budget.count());
    return kResultSilentAtTemporary;
}

int CSysUpdate::pauseAndConfirm(milliseconds budget) {
    const milliseconds pause = m_options.moveWait;
    setWaitAddress(TextOf(m_updateInfo.szDestIp));
    if (!m_options.addressCheck.enabled) {
        WaitScope wait(*this, kWaitMove, pause);
        std::this_thread::sleep_for(pause);
        return kResultOk;
    }
    WaitScope wait(*this, kWaitMove, pause + budget);
    return confirmAfter(TextOf(m_updateInfo.szDestIp), pause, budget, true);
}

bool CSysUpdate::moveOn() {
    UpdateInfo& u = m_updateInfo;
    const std::string left(TextOf(u.szDestIp));
    const auto at = ParseIpv4(left);
    if (!at) return false;
    Ipv4Bytes next = *at;
    next[3] = uint8_t((*at)[3] >= kTemporaryLast ? kTemporaryBase + 1 : (*at)[3] + 1);
    m_claim.Release();  // this job's device stood there: stamped as left
    SetText(u.szDestIp, FormatIpv4(next));
    const bool claimed = claimTemporary() == kResultOk;
    if (claimed) journalMove();
    const bool moved =
        claimed && ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac)) == kResultOk;
    // The record of the address it is not at (any more) goes.
    if (m_options.journal && claimed)
        m_options.journal->Restored(TextOf(u.szSrcMac), moved ? left : TextOf(u.szDestIp));
    if (!moved) {
        SetText(u.szDestIp, left);
        return false;
    }
    Trace("CSysUpdate {}: another device answers at {}; moved on to {}", TextOf(u.szSrcMac), left,
          TextOf(u.szDestIp));
    return true;
}

void CSysUpdate::moveBackByMac() {
    const UpdateInfo& u = m_updateInfo;
    // Nothing was sent to the temporary address: the device goes back by its MAC, and is
    // counted as restored once it answers at its own address.
    if (ModifyIPAddress_ByMac(TextOf(u.szSrcIp), TextOf(u.szSrcMac)) != kResultOk) return;
    if (!m_options.addressCheck.enabled) {
        setWaitAddress(TextOf(u.szSrcIp));
        WaitScope wait(*this, kWaitMove, m_options.moveWait);
        std::this_thread::sleep_for(m_options.moveWait);
        return;
    }
    // Also after a stop: where the device is now is what the owner must be told.
    confirmHome(m_options.moveWait);
}

bool CSysUpdate::confirmHome(milliseconds pause) {
    const UpdateInfo& u = m_updateInfo;
    setWaitAddress(TextOf(u.szSrcIp));
    WaitScope wait(*this, kWaitMove, pause + m_options.addressCheck.confirm);
    if (confirmAfter(TextOf(u.szSrcIp), pause, m_options.addressCheck.confirm, false, true) !=
        kResultOk) {
        Trace("CSysUpdate {}: not seen at its own address: kept in the journal",
              TextOf(u.szSrcMac));
        return false;
    }
    m_nRestore.store(kRestored, std::memory_order_release);
    if (m_options.journal) m_options.journal->Restored(TextOf(u.szSrcMac), TextOf(u.szDestIp));
    return true;
}

}  // namespace vexlor
