/*
 * Hands out identities from a workbook shared by several stations, with an append-only log next to
 * it as the record of reservations and uses. Each public operation first takes an exclusive lock
 * and calls sync, which reloads the book only when its write time or size changed, reads the log
 * lines added since the last read and applies them to per-row states and per-device maps. Claims,
 * confirms and releases are only log lines. Used marks wait in m_pending and reach the book only
 * through save, which Open and Persist call under the same lock.
 */
#include "uidwriter/workbook_pool.h"

#include <algorithm>
#include <cctype>

#include "uidwriter/uid_workbook.h"

namespace vexlor {

namespace {

std::string lower(std::string s) {
    // The lambda takes unsigned char so bytes above 127 never reach tolower as negative values,
    // which would be undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

WorkbookPool::WorkbookPool(std::filesystem::path workbook, std::string station,
                           std::chrono::milliseconds lockTimeout)
    : m_path(std::move(workbook)), m_station(std::move(station)), m_timeout(lockTimeout) {}

int WorkbookPool::fail(int code, std::string error) {
    m_error = std::move(error);
    return code;
}

int WorkbookPool::sync(xls::PoolLock& lock) {
    if (!lock.Lock(m_path, xls::LockMode::Exclusive, m_timeout))
        return fail(kWorkbookLoadFailed, lock.Error());
    // If the lock resolves to a different real file, the log path follows it and the book must be
    // reloaded.
    if (m_realPath != lock.RealPath()) {
        m_realPath = lock.RealPath();
        m_logPath = IdentityLogPath(m_realPath);
        m_loaded = false;
    }
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(m_realPath, ec);
    // If reading the time failed, the size is not read and ec stays set, so either failure is
    // reported as a missing workbook.
    const auto size = ec ? 0 : std::filesystem::file_size(m_realPath, ec);
    if (ec) return fail(kWorkbookLoadFailed, "the workbook " + m_realPath.string() + " is missing");
    if (!m_loaded || time != m_stampTime || size != m_stampSize) {
        xls::Workbook book;
        // A failed load keeps the earlier book and stamps, and m_loaded stays as it was.
        if (!book.Load(m_realPath)) return fail(kWorkbookLoadFailed, book.Error());
        m_book = std::move(book);
        m_loaded = true;
        m_stampTime = time;
        m_stampSize = size;
    }
    std::vector<LogEntry> entries;
    if (!m_reader.ReadNew(m_logPath, entries, m_error)) return kWorkbookLoadFailed;
    // On a restart the derived state is cleared and rebuilt from the lines the reader returns.
    if (m_reader.Restarted()) {
        m_rows.clear();
        m_deviceReserved.clear();
        m_deviceServed.clear();
    }
    for (const LogEntry& e : entries) apply(e);
    // The sheet check comes after the log is applied, so the log state is current even when this
    // fails.
    if (m_book.SheetCount() == 0) return fail(kWorkbookNoSheet, "the workbook has no sheet");
    return kWorkbookOk;
}

void WorkbookPool::apply(const LogEntry& e) {
    const std::string device = lower(e.deviceMac);
    // Any line for a row first removes the device entry of that row's old reservation. The entry
    // is removed only if it still points to this row, so a device reserved elsewhere keeps its
    // newer entry.
    if (auto it = m_rows.find(e.row); it != m_rows.end() && it->second.kind == Kind::Reserved) {
        const std::string held = lower(it->second.reservation.claimant.strDeviceMac);
        if (auto d = m_deviceReserved.find(held); d != m_deviceReserved.end() && d->second == e.row)
            m_deviceReserved.erase(d);
    }
    if (e.event == log_event::kReleased) {
        m_rows.erase(e.row);
        return;
    }
    const Kind kind = e.event == log_event::kUsed ? Kind::Used : Kind::Reserved;
    // Lines with other events change nothing beyond the removal above.
    if (e.event != log_event::kUsed && e.event != log_event::kReserved) return;
    RowState& s = m_rows[e.row];
    s.kind = kind;
    s.reservation = {{e.row, e.uid, e.mac}, {e.deviceMac, e.deviceIp}, e.station, e.time};
    if (device.empty()) return;
    if (kind == Kind::Reserved) m_deviceReserved[device] = e.row;
    // A device in the served set stays there until a restart, so a device that once took an
    // identity cannot claim again.
    if (kind == Kind::Used) m_deviceServed.insert(device);
}

int WorkbookPool::append(LogEntry e) {
    e.time = UtcNowText();
    e.station = m_station;
    // The time and station are set here and replace whatever the caller set.
    if (!AppendLogEntries(m_logPath, {e}, m_error)) return kWorkbookSaveFailed;
    // Our own line is read back by the next sync like any other station's.
    std::vector<LogEntry> entries;
    // Reading back at once brings in this line and any lines other stations added before it, in
    // file order.
    if (!m_reader.ReadNew(m_logPath, entries, m_error)) return kWorkbookLoadFailed;
    for (const LogEntry& x : entries) apply(x);
    return kWorkbookOk;
}

std::optional<PoolIdentity> WorkbookPool::identityAt(int row) const {
    if (m_book.IsCellEmpty(0, row, kColumnUid)) return std::nullopt;
    return PoolIdentity{row, m_book.CellText(0, row, kColumnUid),
                        m_book.CellText(0, row, kColumnMac)};
}

bool WorkbookPool::rowIsFree(int row) const {
    // A row is free only when it has a UID, has no used mark in the book and has no log state,
    // whether reserved or used.
    return !m_book.IsCellEmpty(0, row, kColumnUid) && m_book.IsCellEmpty(0, row, kColumnUsedMark) &&
           m_rows.find(row) == m_rows.end();
}

int WorkbookPool::save(xls::PoolLock& lock) {
    if (m_pending.empty()) return kWorkbookOk;
    // This check runs before any mark is set in memory, so on failure m_pending is kept for a
    // later Persist.
    if (!xls::OpenForEditingBy(lock.RealPath()).empty())
        return fail(kWorkbookSaveFailed,
                    "the workbook is open for editing in another program: marks not saved");
    for (int row : m_pending) m_book.SetCellText(0, row, kColumnUsedMark, kUsedMark);
    if (!m_book.Save(lock.RealPath())) {
        // The next sync reloads from disk, and the marks are set again from m_pending at the next
        // save.
        m_loaded = false;  // what is on disk is not what is in memory
        return fail(kWorkbookSaveFailed, m_book.Error());
    }
    std::error_code ec;
    // The stamps are taken after the save so the next sync does not reload the book it just wrote.
    m_stampTime = std::filesystem::last_write_time(m_realPath, ec);
    m_stampSize = std::filesystem::file_size(m_realPath, ec);
    m_pending.clear();
    return kWorkbookOk;
}

int WorkbookPool::Open(std::vector<int>& marked) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    // A row counts only when the log says used but the book has no mark, as left by a save that
    // did not happen.
    for (const auto& [row, s] : m_rows) {
        if (s.kind != Kind::Used || !m_book.IsCellEmpty(0, row, kColumnUsedMark)) continue;
        // Only the identity the log names: a row edited since keeps its own state.
        if (m_book.CellText(0, row, kColumnUid) != s.reservation.identity.strUid) continue;
        m_pending.insert(row);
        marked.push_back(row);
    }
    return save(lock);
}

int WorkbookPool::Claim(const PoolClaimant& who, PoolIdentity& out, int nFromRow) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    const std::string device = lower(who.strDeviceMac);
    // An empty device MAC skips the one-identity-per-device rule.
    if (!device.empty() && (m_deviceReserved.count(device) || m_deviceServed.count(device)))
        return fail(kPoolDeviceTaken, "the device " + who.strDeviceMac +
                                          " already has a reservation or took an identity");
    const int last = m_book.LastRow(0);
    // A negative start becomes 0; the first free row is reserved, for example nFromRow -3 starts
    // at row 0.
    for (int row = std::max(nFromRow, 0); row <= last; ++row) {
        if (!rowIsFree(row)) continue;
        PoolIdentity id = *identityAt(row);
        LogEntry e;
        e.event = log_event::kReserved;
        e.row = row;
        e.uid = id.strUid;
        e.mac = id.strMac;
        e.deviceMac = who.strDeviceMac;
        e.deviceIp = who.strDeviceIp;
        // If the append fails, out is untouched and no reservation exists.
        if (int rc = append(e)) return rc;
        out = std::move(id);
        return kWorkbookOk;
    }
    return fail(kWorkbookNoUnusedUid, "no free identity from row " + std::to_string(nFromRow));
}

LogEntry WorkbookPool::entryFor(const char* event, int row, int result) const {
    LogEntry e;
    e.event = event;
    e.row = row;
    e.result = result;
    // The log state's identity and device come first; a row with no log state takes its UID and
    // MAC from the book and has an empty device.
    if (auto it = m_rows.find(row); it != m_rows.end()) {
        const PoolReservation& r = it->second.reservation;
        e.uid = r.identity.strUid;
        e.mac = r.identity.strMac;
        e.deviceMac = r.claimant.strDeviceMac;
        e.deviceIp = r.claimant.strDeviceIp;
    } else if (auto id = identityAt(row)) {
        e.uid = id->strUid;
        e.mac = id->strMac;
    }
    return e;
}

int WorkbookPool::Confirm(int nRow, int nResult) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    LogEntry e = entryFor(log_event::kUsed, nRow, nResult);
    // A result of 0 is logged as fully written, and any other result as UID only.
    e.text = nResult == 0 ? "written" : "UID written, MAC not written";
    if (int rc = append(e)) return rc;
    m_pending.insert(nRow);  // written into the book by the next save: an edit costs a re-index
    return kWorkbookOk;
}

int WorkbookPool::Release(int nRow, int nResult) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    LogEntry e = entryFor(log_event::kReleased, nRow, nResult);
    e.text = "not written";
    return append(e);
}

int WorkbookPool::Persist() {
    if (m_pending.empty()) return kWorkbookOk;
    xls::PoolLock lock;
    // On failure m_pending is kept, so a later Persist tries again.
    if (int rc = sync(lock)) return lock.Held() ? rc : kWorkbookSaveFailed;  // locked: not saved
    return save(lock);
}

int WorkbookPool::IsUidUsed(const std::string& strUid) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    const std::string want = lower(strUid);
    // Log states come first, reservations included, so a UID that is only reserved also counts as
    // used; the match ignores case.
    for (const auto& [row, s] : m_rows)
        if (lower(s.reservation.identity.strUid) == want) return 1;
    const int last = m_book.LastRow(0);
    for (int row = 1; row <= last; ++row) {
        if (m_book.IsCellEmpty(0, row, kColumnUid) || m_book.IsCellEmpty(0, row, kColumnUsedMark))
            continue;
        if (lower(m_book.CellText(0, row, kColumnUid)) == want) return 1;
    }
    return 0;
}

int WorkbookPool::ListReservations(std::vector<PoolReservation>& out) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    for (const auto& [row, s] : m_rows)
        if (s.kind == Kind::Reserved) out.push_back(s.reservation);
    return kWorkbookOk;
}

int WorkbookPool::Counts(PoolCounts& out) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    out = PoolCounts{};
    const int last = m_book.LastRow(0);
    for (int row = 1; row <= last; ++row) {
        if (m_book.IsCellEmpty(0, row, kColumnUid)) continue;
        auto it = m_rows.find(row);
        // Each row with a UID is counted once: reserved in the log, else used (in the log or
        // marked in the book), else free. Row 0 is skipped.
        if (it != m_rows.end() && it->second.kind == Kind::Reserved) {
            ++out.nReserved;
            ++out.reservedByStation[it->second.reservation.strStation];
        } else if (it != m_rows.end() || !m_book.IsCellEmpty(0, row, kColumnUsedMark)) {
            ++out.nUsed;
        } else {
            ++out.nFree;
        }
    }
    return kWorkbookOk;
}

}  // namespace vexlor
