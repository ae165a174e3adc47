/*
 * Runs the automatic assignment as a state machine that only Tick advances. A search runs through
 * std::async, and searchEnded copies its list and plans a pass. startNext claims identities in
 * batches through claimPass and starts one job per free slot every startSpacing, and account
 * settles ended jobs in the pool every accountPeriod. m_queue holds list rows still to claim and
 * m_ready holds claimed ones; both are reversed and then consumed from the back, so devices start
 * in list order. A slot's pending flag keeps its row reserved until account confirms or releases
 * it, and message passes each text to the operator only once after SwitchOn.
 */
#include "uidwriter/auto_assign.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "discovery/mac_text.h"
#include "maintenance/move_journal.h"
#include "maintenance/result_codes.h"
#include "pool/uid_workbook.h"
#include "text/lang_text.h"
#include "text/uid_text.h"
#include "trace/trace.h"
#include "uidwriter/dest_address.h"
#include "uidwriter/uid_search.h"

namespace vexlor {

namespace {

constexpr size_t kMaxUidChars = 31;  // what the UID field 1008 holds
constexpr size_t kMaxMacChars = 17;  // and the MAC field 1009

// Formats a duration as seconds for messages: 300000 ms gives "300" and 1500 ms gives "1.5".
std::string secondsText(std::chrono::milliseconds ms) {
    if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000);
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(ms.count()) / 1000.0);
    return text;
}

// Truncates to at most n bytes and returns shorter strings unchanged.
std::string cut(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

}  // namespace

// The slots' jobs get options and notifier once here and are reused across passes; startNext only
// prepares them per device.
CAutoAssign::CAutoAssign(IIdentityPool* pool, SearchFn search, AutoSettings settings,
                         IUserNotifier* jobNotifier)
    : m_pool(pool), m_search(std::move(search)), m_settings(std::move(settings)) {
    for (Slot& s : m_SysUpdate) {
        s.job.SetOptions(m_settings.jobOptions);
        s.job.SetNotifier(jobNotifier);
    }
}

// Unstarted claims go back to the pool first. It then blocks until the search thread and every job
// end, since the search lambda uses this object's members.
CAutoAssign::~CAutoAssign() {
    releaseUnstarted();
    if (m_searchRun.valid()) m_searchRun.wait();
    for (Slot& s : m_SysUpdate) s.job.Wait();
}

// Trace gets every text, repeats included; only its first occurrence since SwitchOn reaches
// m_messages.
void CAutoAssign::message(std::string text) {
    Trace("CAutoAssign message: {}", text);
    // One line per event: what a pass or an accounting tick says again is not repeated.
    if (!m_said.insert(text).second) return;
    m_messages.push_back(std::move(text));
}

// Does nothing while already on. If a search still runs, it will plan a pass when it ends, because
// the flag is already set.
void CAutoAssign::SwitchOn(Clock::time_point now) {
    if (m_bAutoUpdate) return;
    m_bAutoUpdate = true;
    m_said.clear();
    m_nextAccount = now + m_settings.accountPeriod;
    if (!m_searchRun.valid()) startSearch(now);
}

// A refused release is reported with its row number, and m_ready is emptied either way.
void CAutoAssign::releaseUnstarted() {
    for (const Claimed& c : m_ready)
        if (m_pool->Release(c.identity.nRow, kResultOther) != 0)
            message(UidText(UidTextId::RowStaysReserved, m_settings.uiLanguage,
                            {std::to_string(c.identity.nRow), m_pool->LastError()}));
    m_ready.clear();
}

// Jobs already started stay pending and Tick keeps accounting them. A search in flight still lists
// its devices but plans nothing.
void CAutoAssign::SwitchOff() {
    m_bAutoUpdate = false;
    releaseUnstarted();
    m_queue.clear();
    m_waiting = false;
    if (m_starting) m_starting = false;
}

// Only started, unaccounted jobs are asked; their pending flag stays set, so account still settles
// their results.
void CAutoAssign::RequestStop() {
    for (Slot& s : m_SysUpdate)
        if (s.pending) s.job.RequestStop();
}

// A search in flight counts as unfinished even when switched off, because Tick must still collect
// its future.
bool CAutoAssign::Finished() const {
    if (m_bAutoUpdate || m_searchRun.valid()) return false;
    return std::none_of(m_SysUpdate.begin(), m_SysUpdate.end(),
                        [](const Slot& s) { return s.pending; });
}

AutoStatus CAutoAssign::Status() const {
    AutoStatus st;
    st.on = m_bAutoUpdate;
    st.searching = m_searchRun.valid();
    st.passes = m_passes;
    for (const Slot& s : m_SysUpdate) st.running += s.pending ? 1 : 0;
    st.written = m_written;
    st.failed = m_failed;
    st.nextRow = m_nExcelIndex;
    st.passJobs = m_iUpdateNum;
    return st;
}

// Also true when no outcome is recorded yet.
bool CAutoAssign::AllServed() const {
    return std::all_of(m_outcomes.begin(), m_outcomes.end(),
                       [](const auto& o) { return o.second.result == kResultOk; });
}

// The search fills m_found on its own thread. m_list is replaced only in searchEnded, after the
// future is ready.
void CAutoAssign::startSearch(Clock::time_point) {
    m_waiting = false;
    CDeviceList* out = &m_found;
    m_searchRun = std::async(std::launch::async, [this, out] { return m_search(*out); });
}

// Steps run in this order: collect a finished search (which may plan a pass), start jobs, schedule
// the next search, then account. When startSpacing is positive, the loop usually starts one job
// per tick, because each start moves m_nextStart past now.
void CAutoAssign::Tick(Clock::time_point now) {
    if (m_searchRun.valid() &&
        m_searchRun.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        searchEnded(m_searchRun.get(), now);
    while (m_starting && now >= m_nextStart) startNext(now);
    if (m_waiting && m_bAutoUpdate && now >= m_nextSearch) startSearch(now);
    // Accounting also runs when switched off, so jobs started before SwitchOff are still settled.
    if (now >= m_nextAccount) {
        m_pool->KeepAlive();
        account();
        m_nextAccount = now + m_settings.accountPeriod;
    }
}

void CAutoAssign::searchEnded(int result, Clock::time_point now) {
    m_list = m_found;
    ++m_searches;
    if (result != 0) {
        // The plain flow ends the cycle here; a station without a display would then sit idle
        // for good, so the search is tried again after the period.
        message(UidSearchFailureText(result, m_settings.uiLanguage));
        m_waiting = true;
        m_nextSearch = now + m_settings.period;
        return;
    }
    if (!m_bAutoUpdate) return;  // one more search after switching off lists, nothing more
    // Old reservations can only be judged against a device list. A failed pool read leaves
    // m_settled false, so the next successful search tries again.
    if (!m_settled) settleOldReservations();
    planPass(now);
}

void CAutoAssign::settleOldReservations() {
    m_settled = true;
    std::vector<PoolReservation> reservations;
    if (m_pool->ListReservations(reservations) != 0) {
        message(
            UidText(UidTextId::ReservationsUnread, m_settings.uiLanguage, {m_pool->LastError()}));
        m_settled = false;
        return;
    }
    bool confirmed = false;
    for (const PoolReservation& r : reservations) {
        // Rows held by this run's pending jobs are skipped, because account settles those.
        if (r.strStation != m_pool->Station()) continue;
        const int row = r.identity.nRow;
        if (std::any_of(m_SysUpdate.begin(), m_SysUpdate.end(),
                        [&](const Slot& s) { return s.pending && s.outcome.row == row; }))
            continue;
        // The pool UID is cut the same way a job cuts it before writing, so a long UID still
        // matches what the device carries.
        const std::string uid = cut(r.identity.strUid, kMaxUidChars);
        bool carried = false, untouched = false;
        for (const CamInfo& c : m_list.m_CamInfos) {
            if (FieldText(c.szUID) == uid) carried = true;
            if (SameMac(FieldText(c.szMac), r.claimant.strDeviceMac) &&
                FieldText(c.szUID) == m_settings.defaultUid)
                untouched = true;
        }
        const int lang = m_settings.uiLanguage;
        const std::string what =
            UidText(UidTextId::OldReservation, lang,
                    {std::to_string(row), r.identity.strUid, r.claimant.strDeviceMac});
        // For a reservation of row 12 for MAC X: a listed device carrying its UID confirms the
        // row. X still showing the default UID releases it. Otherwise the row stays reserved.
        if (carried) {
            if (m_pool->Confirm(row, kResultOk) == 0) {
                confirmed = true;
                message(UidText(UidTextId::OldCarried, lang, {what}));
            }
        } else if (untouched) {
            if (m_pool->Release(row, kResultOther) == 0)
                message(UidText(UidTextId::OldUntouched, lang, {what}));
        } else {
            message(UidText(UidTextId::OldKept, lang, {what}));
        }
    }
    if (confirmed && m_pool->Persist() != 0)
        message(std::string(GetLangText(kWorkbookSaveFailed, m_settings.uiLanguage)) + " (" +
                m_pool->LastError() + ")");
}

// m_nExcelIndex restarts at 1 for every pass. No claim is made here; the first startNext makes it.
void CAutoAssign::planPass(Clock::time_point now) {
    m_queue.clear();
    m_ready.clear();
    m_claimed = false;
    m_claimFailure = 0;
    m_iUpdateNum = 0;
    m_nExcelIndex = 1;
    // Devices that a job (of any station on this PC) moved and did not give back: their own
    // address is known only to the journal, not to a search that finds them elsewhere.
    const std::vector<MovedDevice> moved = m_settings.jobOptions.journal
                                               ? m_settings.jobOptions.journal->Pending()
                                               : std::vector<MovedDevice>{};
    std::vector<std::string> seen;
    for (size_t i = 0; i < m_list.m_CamInfos.size(); ++i) {
        const CamInfo& c = m_list.m_CamInfos[i];
        if (FieldText(c.szUID) != m_settings.defaultUid) {
            // Served meanwhile (by another station) while this one only waited: not its failure.
            auto it = m_outcomes.find(MacKey(FieldText(c.szMac)));
            if (it != m_outcomes.end() && it->second.result == kAutoNotServed) m_outcomes.erase(it);
            continue;
        }
        const std::string key = MacKey(FieldText(c.szMac));
        // A MAC listed at two addresses is planned once, at its first row.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        if (std::any_of(m_SysUpdate.begin(), m_SysUpdate.end(),
                        [&](const Slot& s) { return s.pending && s.deviceKey == key; }))
            continue;
        // Seen on a temporary address that a job of this station gave it: a search taken while
        // that job ran. The next search finds it at home.
        if (auto t = m_tempsOf.find(key);
            t != m_tempsOf.end() && t->second.count(FieldText(c.szIp)))
            continue;
        const auto away = std::find_if(moved.begin(), moved.end(), [&](const MovedDevice& m) {
            return SameMac(m.mac, FieldText(c.szMac)) || SameMac(m.newMac, FieldText(c.szMac));
        });
        if (away != moved.end()) {
            message(UidText(UidTextId::DeviceAway, m_settings.uiLanguage,
                            {FieldText(c.szMac), away->tempIp, away->ownIp}));
            DeviceOutcome& o = m_outcomes[key];
            if (o.result != kResultOk)
                o = {FieldText(c.szMac),
                     away->ownIp,
                     -1,
                     {},
                     kAutoNotServed,
                     "recorded on the temporary address " + away->tempIp + ": restore it first"};
            continue;
        }
        m_queue.push_back(i);
    }
    std::reverse(m_queue.begin(), m_queue.end());  // taken from the back
    // The loop of the same Tick that ended the search starts the first job at once.
    m_starting = true;
    m_nextStart = now;
}

// Both conditions are needed, because a slot freed by account may still report its job running.
CAutoAssign::Slot* CAutoAssign::freeSlot() {
    for (Slot& s : m_SysUpdate)
        if (!s.pending && !s.job.Running()) return &s;
    return nullptr;
}

// Adds every pending job's temporary address, so two running jobs never get the same destination.
std::vector<std::string> CAutoAssign::takenAddresses() const {
    std::vector<std::string> taken = m_settings.taken;
    for (const Slot& s : m_SysUpdate)
        if (s.pending) taken.push_back(s.destIp);
    return taken;
}

// room is the idle slots, capped by what the pass may still start: with 5 started and 18 idle,
// room is min(18, 20 - 5) = 15.
void CAutoAssign::claimPass() {
    m_claimed = true;
    const size_t idle = size_t(std::count_if(m_SysUpdate.begin(), m_SysUpdate.end(), [](Slot& s) {
        return !s.pending && !s.job.Running();
    }));
    const size_t room = std::min(idle, kAutoJobs - size_t(std::max(m_iUpdateNum, 0)));
    std::vector<std::string> taken = takenAddresses();
    // Devices that another station serves take no room: the queue refills the claim until the
    // room is used, the queue is empty or the pool fails.
    while (!m_queue.empty() && m_ready.size() < room && m_claimFailure == 0) {
        std::vector<PoolClaim> claims;
        std::vector<Claimed> plan;
        // Gathers one batch for a single ClaimMany. Devices refused an address are recorded as not
        // served and take no room.
        while (!m_queue.empty() && m_ready.size() + plan.size() < room) {
            const size_t i = m_queue.back();
            m_queue.pop_back();
            const CamInfo& c = m_list.m_CamInfos[i];
            const DestAddress dest = CheckedUidDestAddress(
                m_list.m_CamInfos, i, taken, m_settings.localIp, m_settings.localMask);
            if (dest.address.empty()) {
                DeviceOutcome outcome{FieldText(c.szMac),
                                      FieldText(c.szIp),
                                      -1,
                                      {},
                                      kAutoNotServed,
                                      "no identity in this pass: " + dest.refusal};
                message(UidText(UidTextId::NoTemporaryAddress, m_settings.uiLanguage,
                                {outcome.mac, outcome.ip, dest.refusal}));
                m_outcomes[MacKey(outcome.mac)] = outcome;
                continue;
            }
            claims.push_back({{FieldText(c.szMac), FieldText(c.szIp)}, -1, {}});
            plan.push_back({i, dest.address, {}});
            taken.push_back(dest.address);  // no other device of the pass gets it
        }
        if (claims.empty()) break;
        claimSome(claims, plan);
    }
    std::reverse(m_ready.begin(), m_ready.end());  // taken from the back
}

// ClaimMany fills each claim in place, and plan[k] pairs with claims[k]. The first failure code
// stops further batches, but later claims of this batch still get their outcome.
void CAutoAssign::claimSome(std::vector<PoolClaim>& claims, std::vector<Claimed>& plan) {
    m_pool->ClaimMany(claims, m_nExcelIndex);
    for (size_t k = 0; k < claims.size(); ++k) {
        const PoolClaim& c = claims[k];
        Trace(
            "CModifyUIDDlg::AutoSetParam() GetValueInfoFromExcelByIndex({}) nFindIndex({}) "
            "nError({})",
            m_nExcelIndex, c.result == 0 ? c.identity.nRow : -1, c.result);
        if (c.result == kPoolDeviceTaken) continue;  // another station serves it
        if (c.result == 0) {
            // A successful claim ends any outage wait.
            storeBack();
            plan[k].identity = c.identity;
            m_ready.push_back(plan[k]);
            continue;
        }
        if (m_claimFailure == 0) m_claimFailure = c.result;
        DeviceOutcome outcome{c.who.strDeviceMac,
                              c.who.strDeviceIp,
                              -1,
                              {},
                              kAutoNotServed,
                              c.result == kPoolNoFree ? "no free identity in the pool"
                              : m_pool->StoreAway() ? "waiting for the pool: " + m_pool->LastError()
                                                    : "the pool failed: " + m_pool->LastError()};
        DeviceOutcome& kept = m_outcomes[MacKey(outcome.mac)];
        if (kept.result != kResultOk) kept = outcome;
    }
}

// Starts at most one job per call. On the first call of a pass it makes the claim; afterwards an
// empty m_ready ends the pass.
void CAutoAssign::startNext(Clock::time_point now) {
    if (!m_bAutoUpdate) {
        endPass(now);
        return;
    }
    if (!m_claimed) claimPass();
    if (m_ready.empty() && m_claimFailure != 0) {
        // While the outage limit has not run out, a pool out of reach ends only this pass, and the
        // next search plans again.
        if (m_claimFailure != kPoolNoFree && m_pool->StoreAway() && waitForStore(now)) {
            endPass(now);
            return;
        }
        // The pool ran out (or cannot be read): switch off; a message only when this pass
        // started nothing.
        if (m_iUpdateNum == 0) {
            const std::string none(GetLangText(kPoolNoFree, m_settings.uiLanguage));
            message(m_claimFailure == kPoolNoFree ? none : none + " (" + m_pool->LastError() + ")");
        }
        SwitchOff();
        m_queue.clear();
        endPass(now);
        return;
    }
    // Rows still queued did not fit into the room: they are marked as waiting unless already
    // served.
    if (m_ready.empty()) {
        for (size_t i : m_queue) {  // left for a later pass
            const std::string key = MacKey(FieldText(m_list.m_CamInfos[i].szMac));
            DeviceOutcome& o = m_outcomes[key];
            if (o.result == kResultOk) continue;
            o.mac = FieldText(m_list.m_CamInfos[i].szMac);
            o.ip = FieldText(m_list.m_CamInfos[i].szIp);
            o.result = kAutoNotServed;
            o.text = "waiting for a later pass";
        }
        endPass(now);
        return;
    }
    const Claimed next = m_ready.back();
    m_ready.pop_back();
    const PoolIdentity& id = next.identity;
    const CamInfo& c = m_list.m_CamInfos[next.index];
    Slot* slot = freeSlot();  // the claim took no more devices than job objects were free
    if (slot == nullptr) {
        // m_nextStart is left unchanged here, so the same Tick moves on to the next claimed
        // device.
        m_pool->Release(id.nRow, kResultOther);
        return;
    }
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szDestIp, next.destIp);
    SetText(u.szSrcIp, FieldText(c.szIp));
    SetText(u.szMask, FieldText(c.szMask));
    SetText(u.szGateway, FieldText(c.szGateway));
    SetText(u.szSrcMac, FieldText(c.szMac));
    SetText(u.szNewMac, cut(id.strMac, kMaxMacChars));
    SetText(u.szUID, cut(id.strUid, kMaxUidChars));
    SetText(u.szLocalIp, m_settings.localIp);
    SetText(u.szLocalMask, m_settings.localMask);
    u.nUpdateType = SYSTEM_UID_MAC;
    u.nIndex = int32_t(next.index);
    u.nUiLanguage = m_settings.uiLanguage;
    Trace("AutoSetParam DestIp");
    Trace("{}", next.destIp);
    slot->job.Prepare(u);
    slot->job.m_nExcelRow = id.nRow;
    slot->pending = true;
    slot->deviceKey = MacKey(FieldText(c.szMac));
    slot->destIp = next.destIp;
    // Kept for the whole run, so a later search that still sees the device on this address does
    // not plan it again.
    m_tempsOf[slot->deviceKey].insert(next.destIp);
    slot->outcome = {FieldText(c.szMac), FieldText(c.szIp), id.nRow, id.strUid, kAutoNotServed, {}};
    slot->job.Start();
    Trace(
        "zq://start---------------ret={}-m_iUpdateNum={}--szDestIp={}  mask({}) gateway({}) "
        "srcIP({})",
        1, m_iUpdateNum, next.destIp, FieldText(c.szMask), FieldText(c.szGateway),
        FieldText(c.szIp));
    ++m_iUpdateNum;
    // Status reports this as nextRow: a job on row 40 gives 41.
    m_nExcelIndex = id.nRow + 1;
    m_nextStart = now + m_settings.startSpacing;
}

// The outage clock starts at the first wait and only a successful claim clears it. With 300000 ms,
// waits at 0 s and 120 s continue, and a wait at 300 s reports too long.
bool CAutoAssign::waitForStore(Clock::time_point now) {
    if (!m_storeAwaySince) m_storeAwaySince = now;
    const std::string seconds = secondsText(m_settings.outageLimit);
    if (now - *m_storeAwaySince < m_settings.outageLimit) {
        message(UidText(UidTextId::PoolAway, m_settings.uiLanguage, {seconds}));
        return true;
    }
    message(UidText(UidTextId::PoolAwayTooLong, m_settings.uiLanguage, {seconds}));
    return false;
}

// Erasing both texts from the said-once set lets a later outage and recovery be reported again.
void CAutoAssign::storeBack() {
    if (!m_storeAwaySince) return;
    m_storeAwaySince.reset();
    // Said again when the pool goes away again.
    m_said.erase(
        UidText(UidTextId::PoolAway, m_settings.uiLanguage, {secondsText(m_settings.outageLimit)}));
    message(UidText(UidTextId::PoolBack, m_settings.uiLanguage));
    m_said.erase(UidText(UidTextId::PoolBack, m_settings.uiLanguage));
}

// The next search is scheduled even after switching off, but Tick starts it only while on. With
// maxPasses 3, the third call switches off.
void CAutoAssign::endPass(Clock::time_point now) {
    m_starting = false;
    m_queue.clear();
    ++m_passes;
    if (m_settings.maxPasses > 0 && m_passes >= m_settings.maxPasses) SwitchOff();
    m_waiting = true;
    m_nextSearch = now + m_settings.period;
}

// Polls each pending slot, and a busy job waits for the next tick. The slot is freed once the pool
// accepts the result, or once it refuses the row for good.
void CAutoAssign::account() {
    bool confirmed = false;
    for (size_t k = 0; k < m_SysUpdate.size(); ++k) {
        Slot& s = m_SysUpdate[k];
        if (!s.pending) continue;
        const JobSnapshot snap = s.job.Snapshot();
        Trace("OnTimer nIDEvent == 3 i={} m_iUpdateNum={} m_bUpdating({})", k, m_iUpdateNum, 1);
        if (snap.busy) continue;
        const int row = s.job.m_nExcelRow;
        DeviceOutcome o = s.outcome;
        o.result = snap.result;
        int rc;
        if (snap.result == kResultOk) {
            // The UID was written, so the row is confirmed even when the MAC write failed. The MAC
            // code goes to the pool, and the device counts as failed.
            const bool macWritten = s.job.m_nMacResult == kResultOk;
            rc = m_pool->Confirm(row, macWritten ? kResultOk : s.job.m_nMacResult);
            if (!macWritten) {
                o.result = s.job.m_nMacResult == CSysUpdate::kMacNotWritten ? kResultMacLength
                                                                            : s.job.m_nMacResult;
                o.text = "UID written, MAC not written (" + std::to_string(o.result) +
                         "): the identity is spent";
            } else {
                o.text = std::string(GetLangText(kResultOk, m_settings.uiLanguage));
            }
            confirmed = confirmed || rc == 0;
        } else {
            rc = m_pool->Release(row, snap.result);
            Trace("UpdateSystem UID MAC fail szSrcMac({})", TextOf(s.job.m_updateInfo.szSrcMac));
            o.text = std::string(GetLangText(snap.result, m_settings.uiLanguage));
            if (o.text.empty()) o.text = "result " + std::to_string(snap.result);
        }
        if (rc == kPoolRowNotHeld) {
            // Refused for good: trying again would only say it again. The device is done.
            message(UidText(UidTextId::RowRefused, m_settings.uiLanguage,
                            {std::to_string(row), o.mac, m_pool->LastError()}));
            o.result = kPoolRowNotHeld;
            o.text = "the pool refused the result of row " + std::to_string(row) + ": " +
                     m_pool->LastError();
            ++m_failed;
            s.pending = false;
            m_outcomes[s.deviceKey] = o;
            continue;
        }
        if (rc != 0) {
            // Stays pending: the next tick tries again; the reservation keeps the row safe.
            message(UidText(UidTextId::RowNotSettled, m_settings.uiLanguage,
                            {std::to_string(row), m_pool->LastError()}));
            continue;
        }
        (o.result == kResultOk ? m_written : m_failed) += 1;
        s.pending = false;
        DeviceOutcome& kept = m_outcomes[s.deviceKey];
        if (kept.result != kResultOk) kept = o;
    }
    // Persist runs after any confirmation and then on every tick until it succeeds; the failure is
    // reported only once per streak.
    if (!confirmed && !m_flushFailed) return;
    if (int rc = m_pool->Persist(); rc != 0) {
        if (!m_flushFailed)
            message(std::string(GetLangText(rc, m_settings.uiLanguage)) + " (" +
                    m_pool->LastError() + ")");
        m_flushFailed = true;
    } else {
        m_flushFailed = false;
    }
}

}  // namespace vexlor
