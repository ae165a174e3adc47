/*
 * Carries one set-parameters write: Begin runs the checks, claims a pool row for the device and
 * starts a CSysUpdate job that writes the row's UID and MAC. Poll then settles the row, with
 * Confirm and Persist when the job succeeded or Release with the job's code when it failed.
 * m_running blocks a second Begin until Poll has settled. The pool is borrowed, not owned, and the
 * destructor waits for the job.
 */
#include "uidwriter/set_params.h"

#include "maintenance/result_codes.h"
#include "pool/uid_workbook.h"
#include "text/uid_text.h"
#include "trace/trace.h"
#include "uidwriter/uid_search.h"

namespace vexlor {

namespace {
// Language-text codes Begin returns when the default UID or the release date does not match.
inline constexpr int kTextDefaultMismatch = 53;
inline constexpr int kTextDateMismatch = 54;
}  // namespace

CSetParams::CSetParams(IIdentityPool* pool, const MaintenanceOptions& options,
                       IUserNotifier* jobNotifier)
    : m_pool(pool) {
    m_job.SetOptions(options);
    m_job.SetNotifier(jobNotifier);
}

CSetParams::~CSetParams() {
    m_job.Wait();
}

// Picks why the shown row was not handed out: a reservation holding it (naming the station and
// device MAC), then a shown UID already used, otherwise the row changed. A failed ListReservations
// just skips the first test.
std::string CSetParams::whyNotShownRow(const SetParamsInput& in) {
    const std::string row = std::to_string(in.row);
    std::vector<PoolReservation> held;
    if (m_pool->ListReservations(held) == 0)
        for (const PoolReservation& r : held)
            if (r.identity.nRow == in.row)
                return UidText(UidTextId::RowReserved, in.uiLanguage,
                               {row, r.identity.strUid, r.strStation, r.claimant.strDeviceMac});
    if (m_pool->IsUidUsed(in.shownUid) == 1)
        return UidText(UidTextId::RowUsed, in.uiLanguage, {row, in.shownUid});
    return UidText(UidTextId::RowChanged, in.uiLanguage, {row, in.shownUid});
}

int CSetParams::Begin(const SetParamsInput& in) {
    if (m_running) return kSetParamsSilent;
    m_refusal.clear();
    if (m_pool == nullptr) return kWorkbookNoPath;
    const CamInfo& rec = in.device;
    const std::string uid = FieldText(rec.szUID);
    // Compares the device's current UID with the expected default.
    if (in.checkDefault && in.defaultUid != uid) return kTextDefaultMismatch;
    if (in.checkDate) {
        Trace("OnBnClickedBtnSetInfo DeviceTime({}:{}:{}) DefaultTime({}:{}:{}) MAC({})", rec.nYear,
              rec.nMonth, rec.nDay, in.year, in.month, in.day, FieldText(rec.szMac));
        if (rec.nYear != in.year || rec.nMonth != in.month || rec.nDay != in.day)
            return kTextDateMismatch;
    }
    // Any nonzero answer stops silently; the trace prints 1 only for "used" and 0 for other
    // answers such as errors.
    if (int used = m_pool->IsUidUsed(uid); used != 0) {
        Trace("the UID is exist({}) bUsed({})", uid, used == 1 ? 1 : 0);
        return kSetParamsSilent;
    }
    if (in.row < 0) return kSetParamsSilent;
    PoolIdentity id;
    const int claim = m_pool->Claim({FieldText(rec.szMac), FieldText(rec.szIp)}, id, in.row);
    // A device already holding a claim is reported as no free row.
    if (claim == kPoolDeviceTaken) return kPoolNoFree;
    // kPoolNoFree passes on only when a row is shown, so it becomes a refusal that explains that
    // row.
    if (claim != 0 && (claim != kPoolNoFree || in.shownUid.empty())) return claim;
    // With row 12 shown as UID "A", a claim that yields row 13 or another UID is released, and the
    // refusal explains row 12.
    if (!in.shownUid.empty() && (claim != 0 || id.nRow != in.row || id.strUid != in.shownUid)) {
        if (claim == 0) m_pool->Release(id.nRow, kResultOther);
        m_refusal = whyNotShownRow(in);
        return kSetParamsRowRefused;
    }
    m_identity = id;
    UpdateInfo u = MakeUpdateInfo();
    SetText(u.szSrcMac, FieldText(rec.szMac));
    SetText(u.szSrcIp, FieldText(rec.szIp));
    SetText(u.szMask, FieldText(rec.szMask));
    SetText(u.szGateway, FieldText(rec.szGateway));
    SetText(u.szNewMac, id.strMac.substr(0, 17));
    SetText(u.szUID, id.strUid.substr(0, 31));
    SetText(u.szLocalIp, in.localIp);
    SetText(u.szLocalMask, in.localMask);
    SetText(u.szDestIp, in.destIp);
    u.nUpdateType = SYSTEM_UID_MAC;  // szDestIp empty: at the device's own address
    u.nUiLanguage = in.uiLanguage;
    m_job.Prepare(u);
    // The claimed row is kept on the job, so Poll settles the right row.
    m_job.m_nExcelRow = id.nRow;
    m_running = true;
    m_job.Start();
    return kSetParamsStarted;
}

// Returns false only while the job is still busy. Confirm runs only when the job succeeded, and
// Persist only after a successful Confirm. A pool failure replaces the result only when it would
// otherwise be OK, and an unwritten MAC is reported as kResultMacLength.
bool CSetParams::Poll() {
    if (!m_running) return true;
    const JobSnapshot snap = m_job.Snapshot();
    if (snap.busy) return false;
    const int row = m_job.m_nExcelRow;
    int rc;
    if (snap.result == kResultOk) {
        const int mac = m_job.m_nMacResult;
        rc = m_pool->Confirm(row, mac == kResultOk ? kResultOk : mac);
        m_result = mac == kResultOk                    ? kResultOk
                   : mac == CSysUpdate::kMacNotWritten ? kResultMacLength
                                                       : mac;
        if (rc == 0) rc = m_pool->Persist();
        if (rc != 0 && m_result == kResultOk) m_result = rc;
    } else {
        rc = m_pool->Release(row, snap.result);
        m_result = snap.result;
    }
    if (rc != 0) Trace("CSetParams: row {} not settled: {}", row, m_pool->LastError());
    m_running = false;
    return true;
}

}  // namespace vexlor
