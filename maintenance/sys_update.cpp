/*
 * Runs one maintenance job: it checks the record's addresses and source MAC, moves the device by
 * MAC to a claimed temporary address for the types that need one, runs the steps there, gives the
 * device its own settings back and publishes the result. Prepare resets the progress counters, the
 * stop request and the claim, then marks the job busy. Start runs UpdateSystem on its own thread,
 * and UpdateSystem stores the result before it drops busy. Snapshot reads the published atomics
 * from any thread, including the wait that a WaitScope marks. Moves are written to the journal
 * before their datagram leaves and taken out again when that datagram fails.
 */
#include "maintenance/sys_update.h"

#include <system_error>

#include "discovery/search_codec.h"
#include "maintenance/datagram_sender.h"
#include "maintenance/mac_datagram.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor {

namespace {
// Milliseconds of the steady clock, so wait times measured against it do not jump when the wall
// clock is changed.
long long steadyMs() {
    return std::chrono::duration_cast<milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Maps the outcome of a broadcast datagram send to a result code; a value outside the four listed
// cases gives 59.
int datagramResult(DatagramSendResult r) {
    switch (r) {
        case DatagramSendResult::Sent:
            return kResultOk;
        case DatagramSendResult::NoSocket:
            return kResultCreateSock;
        case DatagramSendResult::NoBind:
            return kResultBindSock;
        case DatagramSendResult::NotSent:
            return kResultSendto;
    }
    return kResultOther;
}
}  // namespace

// SYSTEM_UID_MAC moves only when a temporary address is given in szDestIp, and SYSTEM_DEFAULT only
// when sent by MAC; reboot, IP change and any other type never move the device.
bool MovesToTemporary(const UpdateInfo& u) {
    switch (u.nUpdateType) {
        case SYSTEM_UPDATE:
        case SYSTEM_UID:
        case SYSTEM_MAC:
            return true;
        case SYSTEM_UID_MAC:
            return !TextOf(u.szDestIp).empty();
        case SYSTEM_DEFAULT:
            return u.bByMac != 0;
        default:
            return false;
    }
}

CSysUpdate::CSysUpdate() {
    m_updateInfo = UpdateInfo{};
}

CSysUpdate::~CSysUpdate() {
    Wait();
}

void CSysUpdate::SetOptions(const MaintenanceOptions& options) {
    m_options = options;
}

// m_threadDone starts true and only Start clears it, so a job run by UpdateSystem on the caller's
// thread never counts as running here.
bool CSysUpdate::Running() const {
    return !m_threadDone.load(std::memory_order_acquire);
}

bool CSysUpdate::joinEndedThread() {
    // A running thread whose busy flag is still 1 is in the middle of a job and must not be
    // joined; once busy is 0 it only has to store m_threadDone, so the join is short.
    if (Running() && m_bBusy.load(std::memory_order_acquire) != 0) return false;
    // Busy has dropped: the thread has nothing left to do but end.
    Wait();
    return true;
}

bool CSysUpdate::Prepare(const UpdateInfo& info) {
    if (!joinEndedThread()) return false;
    m_updateInfo = info;
    m_nStep.store(0, std::memory_order_relaxed);
    m_nResult.store(kResultOk, std::memory_order_relaxed);
    m_nRestore.store(kNotMoved, std::memory_order_relaxed);
    for (auto* n : {&m_memberSent, &m_memberBytes, &m_bytesSent, &m_bytesTotal})
        n->store(0, std::memory_order_relaxed);
    m_nMembers.store(0, std::memory_order_relaxed);
    m_bStop.store(false, std::memory_order_release);
    // Gives up the temporary address kept from the previous job; UpdateSystem keeps it when that
    // job left its device not restored.
    m_claim.Release();
    m_nExcelRow = 0;
    m_nMacResult = kMacNotWritten;
    m_nIndex = info.nIndex;
    // Busy is stored last, with release, so a reader that sees the new job busy also sees the
    // reset fields.
    m_bBusy.store(1, std::memory_order_release);
    return true;
}

bool CSysUpdate::Start() {
    // After Prepare no thread is left; without it, one that has dropped busy is joined.
    if (Running() && !joinEndedThread()) return false;
    // After Prepare (or joinEndedThread) there is no joinable thread left, so this Wait returns at
    // once.
    Wait();
    // Set again so that a Start without a Prepare before it still shows the job as busy.
    m_bBusy.store(1, std::memory_order_release);
    m_threadDone.store(false, std::memory_order_release);
    try {
        m_thread = std::thread([this] {
            UpdateSystem();
            // Stored only after UpdateSystem has dropped busy; joinEndedThread relies on this
            // order to join without waiting for a job.
            m_threadDone.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread could be created: the job ends at once with 59 and is no longer busy, as if it
        // had run.
        m_threadDone.store(true, std::memory_order_release);
        m_nResult.store(kResultOther, std::memory_order_release);
        m_bBusy.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void CSysUpdate::Wait() {
    if (m_thread.joinable()) m_thread.join();
}

JobSnapshot CSysUpdate::Snapshot() const {
    JobSnapshot s;
    // Busy first: once it reads 0, the result stored before it is visible.
    s.busy = m_bBusy.load(std::memory_order_acquire) != 0;
    s.result = m_nResult.load(std::memory_order_acquire);
    s.step = m_nStep.load(std::memory_order_relaxed);
    s.index = m_nIndex;
    s.restore = m_nRestore.load(std::memory_order_acquire);
    s.members = m_nMembers.load(std::memory_order_relaxed);
    s.memberSent = m_memberSent.load(std::memory_order_relaxed);
    s.memberBytes = m_memberBytes.load(std::memory_order_relaxed);
    s.bytesSent = m_bytesSent.load(std::memory_order_relaxed);
    s.bytesTotal = m_bytesTotal.load(std::memory_order_relaxed);
    // The wait fields are read only while busy; waitedMs is computed at the moment of reading, so
    // repeated snapshots show it growing.
    s.wait = s.busy ? m_nWait.load(std::memory_order_acquire) : kWaitNone;
    if (s.wait != kWaitNone) {
        s.waitIp = m_waitIp.load(std::memory_order_relaxed);
        s.waitedMs = steadyMs() - m_waitSinceMs.load(std::memory_order_relaxed);
        s.waitLimitMs = m_waitLimitMs.load(std::memory_order_relaxed);
    }
    return s;
}

// Start and limit are stored relaxed before the kind with release, so a reader that acquires a
// kind other than kWaitNone also sees its start and limit.
CSysUpdate::WaitScope::WaitScope(CSysUpdate& job, JobWait what, milliseconds limit) : m_job(job) {
    job.m_waitSinceMs.store(steadyMs(), std::memory_order_relaxed);
    job.m_waitLimitMs.store(limit.count(), std::memory_order_relaxed);
    job.m_nWait.store(what, std::memory_order_release);
}

CSysUpdate::WaitScope::~WaitScope() {
    // Ends the wait on every way out of the scope, including early returns.
    m_job.m_nWait.store(kWaitNone, std::memory_order_release);
}

void CSysUpdate::setWaitAddress(std::string_view ip) {
    const auto a = ParseIpv4(ip);
    // An address that does not parse is published as 0.
    m_waitIp.store(a ? Ipv4ToHostOrder(*a) : 0, std::memory_order_relaxed);
}

std::string_view CSysUpdate::GetLangText(int code) const {
    return vexlor::GetLangText(code, m_updateInfo.nUiLanguage);
}

void CSysUpdate::show(int textId) {
    showText(GetLangText(textId));
}

void CSysUpdate::showText(std::string_view text) {
    Trace("CSysUpdate message '{}' for {}", text, TextOf(m_updateInfo.szSrcMac));
    if (m_pNotifier) m_pNotifier->showMessage(text);
}

// Collects the addresses that this type puts on the wire. SYSTEM_UID_MAC without a temporary
// address sends only to the source address, like reboot and default. Any address that fails to
// parse gives 59; types not listed check nothing and give 0.
int CSysUpdate::checkAddresses() const {
    const UpdateInfo& u = m_updateInfo;
    std::string_view used[4];
    size_t n = 0;
    switch (u.nUpdateType) {
        case SYSTEM_REBOOT:
        case SYSTEM_DEFAULT:
            used[n++] = TextOf(u.szSrcIp);
            break;
        case SYSTEM_UID_MAC:
            if (TextOf(u.szDestIp).empty()) {
                used[n++] = TextOf(u.szSrcIp);
                break;
            }
            [[fallthrough]];
        case SYSTEM_UPDATE:
        case SYSTEM_MODIFY_IP:
        case SYSTEM_UID:
        case SYSTEM_MAC:
            used[n++] = TextOf(u.szDestIp);
            used[n++] = TextOf(u.szSrcIp);
            used[n++] = TextOf(u.szMask);
            used[n++] = TextOf(u.szGateway);
            break;
        default:
            break;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!ParseIpv4(used[i])) {
            Trace("CSysUpdate::UpdateSystem address '{}' is not an IPv4 address", used[i]);
            return kResultOther;
        }
    }
    return kResultOk;
}

int CSysUpdate::ModifyIPAddress_ByMac(std::string_view newIp, std::string_view mac) {
    Trace("ModifyIPAddress_ByMac");
    auto ip = ParseIpv4(newIp);
    // A new address that is not IPv4, or a MAC text longer than the datagram field, gives 59
    // before anything is sent.
    if (!ip || mac.size() > kMacFieldSize) return kResultOther;
    const MacDatagram d = BuildSetIpDatagram(mac, *ip);
    uint16_t bound = 0;
    const DatagramRoute route{TextOf(m_updateInfo.szLocalIp), uint16_t(m_nLocalPort),
                              kDatagramFallbackPort, m_options.broadcastAddress,
                              m_options.jobDestPort};
    const DatagramSendResult r = SendBroadcastDatagram(route, d, &bound);
    // Once the first port was taken, this job's later datagrams try the fallback first.
    if (r == DatagramSendResult::NoBind || bound == kDatagramFallbackPort)
        m_nLocalPort = kDatagramFallbackPort;
    return datagramResult(r);
}

int CSysUpdate::SetReboot_ByMac(std::string_view mac) {
    Trace("SetReboot_ByMac enter");
    if (mac.size() > kMacFieldSize) return kResultOther;
    // Unlike the set-IP datagram, reboot always starts from kDatagramPort and goes to the window's
    // destination port.
    const MacDatagram d = BuildRebootDatagram(mac);
    const DatagramRoute route{TextOf(m_updateInfo.szLocalIp), kDatagramPort, kDatagramFallbackPort,
                              m_options.broadcastAddress, m_options.windowDestPort};
    const int r = datagramResult(SendBroadcastDatagram(route, d));
    if (r == kResultOk) Trace("SetReboot_ByMac end");
    return r;
}

int CSysUpdate::checkSourceMac() const {
    if (IsMacText(TextOf(m_updateInfo.szSrcMac))) return kResultOk;
    Trace("CSysUpdate::UpdateSystem source MAC '{}' is not a MAC", TextOf(m_updateInfo.szSrcMac));
    return kResultOther;
}

void CSysUpdate::journalMove() {
    const UpdateInfo& u = m_updateInfo;
    if (!m_options.journal) return;
    // The MAC being written is recorded only for the types that write a MAC, so a restore can
    // still find a device that has already taken it.
    const bool newMac = u.nUpdateType == SYSTEM_UID_MAC || u.nUpdateType == SYSTEM_MAC;
    MovedDevice d{std::string(TextOf(u.szSrcMac)),
                  std::string(TextOf(u.szSrcIp)),
                  std::string(TextOf(u.szMask)),
                  std::string(TextOf(u.szGateway)),
                  std::string(TextOf(u.szDestIp)),
                  std::string(TextOf(u.szLocalIp)),
                  newMac ? std::string(TextOf(u.szNewMac)) : std::string()};
    // A journal that cannot be written is only traced; the move goes on.
    if (!m_options.journal->Moving(d))
        Trace("CSysUpdate {}: the journal {} cannot be written", d.mac, m_options.journal->Path());
}

// The order matters: stop check, claim, journal entry, then the datagram, so the journal lists the
// move before the device can be on the temporary address. The device counts as not restored from
// the datagram on. Example with every check answered by another device (63): move 1 fails and
// moveOn succeeds, move 2 likewise, then on move 3 the test 3 >= kTemporaryMoves stops, the device
// is moved back by MAC and 63 is returned.
int CSysUpdate::moveToTemporary() {
    const UpdateInfo& u = m_updateInfo;
    if (StopRequested()) return kResultStopped;
    if (int r = claimTemporary()) return r;
    journalMove();
    const int r = ModifyIPAddress_ByMac(TextOf(u.szDestIp), TextOf(u.szSrcMac));
    // A datagram that never left moved nothing.
    if (r != kResultOk) {
        if (m_options.journal) m_options.journal->Restored(TextOf(u.szSrcMac), TextOf(u.szDestIp));
        return r;
    }
    m_nRestore.store(kNotRestored, std::memory_order_release);
    for (int moves = 1;; ++moves) {
        const int c = pauseAndConfirm(m_confirmBudget);
        if (c == kResultOk) return kResultOk;
        // Another device answers there too (another station took the address after it was
        // found free): this one moves on rather than give up the job.
        if (c != kResultOtherAtTemporary || moves >= kTemporaryMoves || StopRequested() ||
            !moveOn()) {
            moveBackByMac();
            return c;
        }
    }
}

int CSysUpdate::restoreNetwork() {
    const UpdateInfo& u = m_updateInfo;
    const int r = ModifyIPAddress(TextOf(u.szDestIp), TextOf(u.szSrcIp), TextOf(u.szMask),
                                  TextOf(u.szGateway));
    // A command answered is no proof: restored only once the device answers at home.
    if (r == kResultOk && confirmHome(milliseconds(0))) return r;
    Trace("CSysUpdate {}: not home after set-network to {} ({}); asking it by MAC to take {}",
          TextOf(u.szSrcMac), TextOf(u.szDestIp), r, TextOf(u.szSrcIp));
    if (ModifyIPAddress_ByMac(TextOf(u.szSrcIp), TextOf(u.szSrcMac)) == kResultOk)
        confirmHome(m_options.moveWait);
    // Returns the set-network result even when the MAC fallback brought the device home
    // afterwards; runUpdate does not count it either way.
    return r;
}

int CSysUpdate::runUpdate() {
    const UpdateInfo& u = m_updateInfo;
    // Both checks run before anything is sent, so a bad record moves no device.
    if (int bad = checkAddresses()) return bad;
    if (int bad = checkSourceMac()) return bad;
    // A datagram that never left moved nothing: no step goes to the temporary address then,
    // where another device may sit.
    if (int r = moveToTemporary()) return r;
    // The job's result is its first failure: a later step that succeeds must not hide a
    // firmware that was not written.
    int firstFailure = kResultOk;
    auto note = [&](int r) {
        if (firstFailure == kResultOk) firstFailure = r;
    };
    bool upgraded = false;
    if (!TextOf(u.szFilePath).empty()) {
        const int r = UpdateSystemWithIPAddress(TextOf(u.szDestIp));
        upgraded = r == kResultOk;
        note(r);
        Trace("CSysUpdate::UpdateSystem() UpdateSystemWithIPAddress bUpdateBios({})", r);
    }
    // A stop after a failed upgrade keeps the upgrade's code as the result; 61 counts only when
    // nothing failed before it.
    if (StopRequested()) note(kResultStopped);
    if (u.nLanguage != kNotRequested && !StopRequested()) {
        int r = OnLanguage();
        note(r);
        Trace("CSysUpdate::UpdateSystem() OnLanguage bUpdate({})", r);
    }
    if (u.nVideoStandard != kNotRequested && !StopRequested()) note(SetVideoStandard());
    // Runs even after a stop or a failure, because the device is still on the temporary address.
    restoreNetwork();
    if (upgraded) {
        // Reboot only after a successful upgrade; the datagram's result is not counted.
        SetReboot_ByMac(TextOf(u.szSrcMac));
        m_nStep.store(10, std::memory_order_relaxed);
    }
    Trace("CSysUpdate::UpdateSystem----szMac {} m_szDestIp {} m_sIPAddr {}", TextOf(u.szSrcMac),
          TextOf(u.szDestIp), TextOf(u.szSrcIp));
    return firstFailure;
}

// Types not listed do nothing and end with 0, but the result is still stored and busy still drops.
int CSysUpdate::UpdateSystem() {
    const UpdateInfo& u = m_updateInfo;
    int result = kResultOk;
    switch (u.nUpdateType) {
        case SYSTEM_UPDATE:
            result = runUpdate();
            break;
        case SYSTEM_REBOOT:
            if (u.bByMac) {
                result = runRebootByMac();
                break;
            }
            result = checkAddresses();
            if (result == kResultOk) result = SetReboot(TextOf(u.szSrcIp));
            break;
        case SYSTEM_DEFAULT:
            if (u.bByMac) {
                result = runDefaultByMac();
                break;
            }
            result = checkAddresses();
            if (result == kResultOk) result = SetDefault(TextOf(u.szSrcIp));
            break;
        case SYSTEM_MODIFY_IP:
            if (u.bByMac) {
                result = runModifyIpByMac();
                break;
            }
            result = runModifyIp();
            break;
        case SYSTEM_UID_MAC:
            result = runUidMac();
            break;
        case SYSTEM_UID:
            result = runUid();
            break;
        case SYSTEM_MAC:
            result = runMac();
            break;
        default:
            break;
    }
    // An address a device may still be on stays claimed until the job is prepared again.
    if (m_nRestore.load(std::memory_order_relaxed) != kNotRestored) m_claim.Release();
    m_nResult.store(result, std::memory_order_release);
    m_bBusy.store(0, std::memory_order_release);
    return result;
}

}  // namespace vexlor
