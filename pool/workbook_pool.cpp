/*
 * Keeps the identity pool in the workbook and in its identity log. Each operation takes the
 * exclusive PoolLock and calls sync(), which reloads the book when its time or size changed and
 * replays new log lines into the row and device maps. Claims and releases append their lines at
 * once. Confirm keeps its "used" entry in m_unwritten and its row in m_pending until Persist
 * appends the entries and then saves the marks. Appended lines are read back and applied like
 * those of any other station.
 */
#include "pool/workbook_pool.h"

#include <algorithm>
#include <cctype>

#include "discovery/mac_text.h"
#include "pool/pool_rows_check.h"
#include "pool/uid_workbook.h"

namespace vexlor {

namespace {

// UIDs compare without regard to case.
std::string lower(std::string s) {
    // Goes through unsigned char, as std::tolower requires for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

WorkbookPool::WorkbookPool(std::filesystem::path workbook, std::string station,
                           std::chrono::milliseconds lockTimeout)
    : m_path(std::move(workbook)), m_station(std::move(station)), m_timeout(lockTimeout) {}

WorkbookPool::~WorkbookPool() {
    // Only m_unwritten is delivered here. Marks still in m_pending are not saved, but once their
    // "used" lines are in the log, Open marks those rows later.
    if (m_unwritten.empty()) return;
    xls::PoolLock lock;  // bounded wait; a result that cannot be written leaves its row reserved
    if (sync(lock) == kWorkbookOk) append({});
}

int WorkbookPool::fail(int code, std::string error) {
    m_error = std::move(error);
    return code;
}

int WorkbookPool::sync(xls::PoolLock& lock) {
    // A path that is not a workbook file is refused before any lock is taken.
    if (std::string why = xls::NotAWorkbookFile(m_path); !why.empty())
        return fail(kWorkbookLoadFailed, std::move(why));
    if (!lock.Lock(m_path, xls::LockMode::Exclusive, m_timeout))
        return fail(kWorkbookLoadFailed, lock.Error());
    // The lock resolves the real path. When it differs from the last one (the first call, or
    // another file), the log path follows it and the book is reloaded.
    if (m_realPath != lock.RealPath()) {
        m_realPath = lock.RealPath();
        m_logPath = IdentityLogPath(m_realPath);
        m_loaded = false;
    }
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(m_realPath, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(m_realPath, ec);
    if (ec) return fail(kWorkbookLoadFailed, "the workbook " + m_realPath.string() + " is missing");
    // File time and size act as a stamp. The book is reloaded only when either one differs from
    // the stamp of the last load or save.
    if (!m_loaded || time != m_stampTime || size != m_stampSize) {
        xls::Workbook book;
        if (!book.Load(m_realPath)) return fail(kWorkbookLoadFailed, book.Error());
        // Checked at each load: a file edited meanwhile may have gained a shared UID.
        if (auto problems = CheckPoolRows(book); !problems.empty()) {
            m_loaded = false;
            return fail(kWorkbookLoadFailed, PoolRowsRefusal(problems));
        }
        m_book = std::move(book);
        m_loaded = true;
        m_freeFrom = 1;  // another program may have cleared marks
        m_stampTime = time;
        m_stampSize = size;
    }
    std::vector<LogEntry> entries;
    if (!m_reader.ReadNew(m_logPath, entries, m_error)) return kWorkbookLoadFailed;
    // A replaced log voids everything learned from it, so the maps are rebuilt from the new file's
    // lines.
    if (m_reader.Restarted()) {
        m_rows.clear();
        m_deviceReserved.clear();
        m_deviceServed.clear();
        m_freeFrom = 1;
    }
    // Log lines are applied first and this station's unwritten results on top. A confirm not yet
    // appended therefore still overrides the log's "reserved" for its row.
    for (const LogEntry& e : entries) apply(e);
    for (const LogEntry& e : m_unwritten) apply(e);  // our results the log does not hold yet
    if (m_book.SheetCount() == 0) return fail(kWorkbookNoSheet, "the workbook has no sheet");
    return kWorkbookOk;
}

void WorkbookPool::apply(const LogEntry& e) {
    // Device keys come from MacKey, the same form ClaimMany looks up.
    const std::string device = MacKey(e.deviceMac);
    // Any new line for a reserved row first drops that device's reservation index, but only if the
    // index still points at this row. A device reserved again elsewhere keeps its newer entry.
    if (auto it = m_rows.find(e.row); it != m_rows.end() && it->second.kind == Kind::Reserved) {
        const std::string held = MacKey(it->second.reservation.claimant.strDeviceMac);
        if (auto d = m_deviceReserved.find(held); d != m_deviceReserved.end() && d->second == e.row)
            m_deviceReserved.erase(d);
    }
    if (e.event == log_event::kReleased) {
        m_rows.erase(e.row);
        // Lowers the free-row hint to the released row (a hint of 40 and a release of row 12 give
        // 12); max keeps the hint at 1 or above.
        m_freeFrom = std::max(1, std::min(m_freeFrom, e.row));
        return;
    }
    const Kind kind = e.event == log_event::kUsed ? Kind::Used : Kind::Reserved;
    // Other events are ignored, after the reservation index has already been cleared above.
    if (e.event != log_event::kUsed && e.event != log_event::kReserved) return;
    RowState& s = m_rows[e.row];
    s.kind = kind;
    s.reservation = {{e.row, e.uid, e.mac}, {e.deviceMac, e.deviceIp}, e.station, e.time};
    // Without a device MAC the row is still tracked, but the device checks in ClaimMany cannot
    // refuse anyone because of it.
    if (device.empty()) return;
    if (kind == Kind::Reserved) m_deviceReserved[device] = e.row;
    // m_deviceServed is only added to until the log restarts, so a device that took an identity
    // once is refused further claims.
    if (kind == Kind::Used) m_deviceServed.insert(device);
}

int WorkbookPool::append(std::vector<LogEntry> entries) {
    const std::string now = UtcNowText();
    for (LogEntry& e : entries) {
        e.time = now;
        e.station = m_station;
    }
    // Earlier unwritten results go first, so a newer claim or release never lands in the log ahead
    // of a confirm made before it.
    entries.insert(entries.begin(), m_unwritten.begin(), m_unwritten.end());
    if (entries.empty()) return kWorkbookOk;
    if (!AppendLogEntries(m_logPath, entries, m_error)) return kWorkbookSaveFailed;
    // After a successful append the unwritten entries are in the log; if the read-back then fails,
    // they are not sent again.
    m_unwritten.clear();
    // Our own lines are read back like any other station's.
    std::vector<LogEntry> read;
    if (!m_reader.ReadNew(m_logPath, read, m_error)) return kWorkbookLoadFailed;
    for (const LogEntry& x : read) apply(x);
    return kWorkbookOk;
}

// Returns nothing for a row without a UID. reservation() dereferences the result only for rows
// that rowIsFree accepted.
std::optional<PoolIdentity> WorkbookPool::identityAt(int row) const {
    if (m_book.IsCellEmpty(0, row, kColumnUid)) return std::nullopt;
    return PoolIdentity{row, m_book.CellText(0, row, kColumnUid),
                        m_book.CellText(0, row, kColumnMac)};
}

// A row is free when it has a UID, no used mark in the book, no state from the log (reserved or
// used) and no mark waiting to be saved.
bool WorkbookPool::rowIsFree(int row) const {
    return !m_book.IsCellEmpty(0, row, kColumnUid) && m_book.IsCellEmpty(0, row, kColumnUsedMark) &&
           m_rows.find(row) == m_rows.end() && !m_pending.count(row);
}

int WorkbookPool::save(xls::PoolLock& lock) {
    if (m_pending.empty()) return kWorkbookOk;
    if (!xls::OpenForEditingBy(lock.RealPath()).empty())
        return fail(kWorkbookSaveFailed,
                    "the workbook is open for editing in another program: marks not saved");
    for (int row : m_pending) m_book.SetCellText(0, row, kColumnUsedMark, kUsedMark);
    if (!m_book.Save(lock.RealPath())) {
        m_loaded = false;  // what is on disk is not what is in memory
        return fail(kWorkbookSaveFailed, m_book.Error());
    }
    std::error_code ec;
    m_stampTime = std::filesystem::last_write_time(m_realPath, ec);
    m_stampSize = std::filesystem::file_size(m_realPath, ec);
    m_pending.clear();
    return kWorkbookOk;
}

int WorkbookPool::Open(std::vector<int>& marked) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    for (const auto& [row, s] : m_rows) {
        if (s.kind != Kind::Used || !m_book.IsCellEmpty(0, row, kColumnUsedMark)) continue;
        // Only the identity the log names: a row edited since keeps its own state.
        if (m_book.CellText(0, row, kColumnUid) != s.reservation.identity.strUid) continue;
        m_pending.insert(row);
        marked.push_back(row);
    }
    return save(lock);
}

int WorkbookPool::freeRowFrom(int from, const std::set<int>& skip) {
    const int last = m_book.LastRow(0);
    // m_freeFrom means no row before it is free. A search from at or before the hint starts at the
    // hint; a search from after it starts at `from` and leaves the hint alone. With hint 10, from
    // 3 starts at 10 and from 20 starts at 20.
    bool fromHint = from >= 1 && from <= m_freeFrom;
    int row = fromHint ? m_freeFrom : std::max(from, 0);
    for (; row <= last; ++row) {
        if (!rowIsFree(row)) continue;
        // Only the first free row found from the hint moves it, even when that row is skipped as
        // taken in this batch, because a skipped row is still free in the state.
        if (fromHint) m_freeFrom = row;  // what lies before is not free
        fromHint = false;
        if (!skip.count(row)) return row;
    }
    // With no free row, the hint moves past the last row. Later searches from the hint then end at
    // once until apply or a reload lowers it.
    if (fromHint) m_freeFrom = row;
    return -1;
}

LogEntry WorkbookPool::reservation(int row, const PoolClaimant& who) const {
    const PoolIdentity id = *identityAt(row);
    LogEntry e;
    e.event = log_event::kReserved;
    e.row = row;
    e.uid = id.strUid;
    e.mac = id.strMac;
    e.deviceMac = who.strDeviceMac;
    e.deviceIp = who.strDeviceIp;
    return e;
}

int WorkbookPool::Claim(const PoolClaimant& who, PoolIdentity& out, int nFromRow) {
    // A single claim is a one-item ClaimMany, so both share one lock, one sync and one append.
    std::vector<PoolClaim> one{{who, -1, {}}};
    if (int rc = ClaimMany(one, nFromRow)) return rc;
    if (one[0].result == kWorkbookOk) out = one[0].identity;
    return one[0].result;
}

int WorkbookPool::ClaimMany(std::vector<PoolClaim>& claims, int nFromRow) {
    xls::PoolLock lock;
    int rc = sync(lock);
    std::vector<LogEntry> lines;
    std::set<int> rows;
    std::set<std::string> devices;
    for (PoolClaim& c : claims) {
        // When sync failed, every device gets its code and nothing is reserved.
        c.result = rc;
        if (rc) continue;
        const std::string device = MacKey(c.who.strDeviceMac);
        // A device is refused when it holds a reservation, has taken an identity, or appears twice
        // in this batch (insert reports false on the repeat).
        if (!device.empty() && (m_deviceReserved.count(device) || m_deviceServed.count(device) ||
                                !devices.insert(device).second)) {
            c.result = fail(kPoolDeviceTaken, "the device " + c.who.strDeviceMac +
                                                  " already has a reservation or took an identity");
            continue;
        }
        // `rows` holds rows chosen earlier in this batch; they reach m_rows only once the append
        // reads them back.
        const int row = freeRowFrom(nFromRow, rows);
        if (row < 0) {
            c.result = fail(kPoolNoFree, "no free identity from row " + std::to_string(nFromRow));
            continue;
        }
        rows.insert(row);
        lines.push_back(reservation(row, c.who));
        c.identity = *identityAt(row);
        c.result = kWorkbookOk;
        // The next device searches after this row, as the base ClaimMany does.
        nFromRow = row + 1;
    }
    if (rc) return rc;
    if (lines.empty()) return kWorkbookOk;
    // The reservations exist only once appended; reading the log back then puts them into m_rows.
    if ((rc = append(std::move(lines))) != 0) {
        // Nothing is handed out; lines that reached the log anyway keep their rows reserved.
        for (PoolClaim& c : claims)
            if (c.result == kWorkbookOk) c.result = rc;
        return rc;
    }
    return kWorkbookOk;
}

LogEntry WorkbookPool::entryFor(const char* event, int row, int result) const {
    LogEntry e;
    e.event = event;
    e.row = row;
    e.result = result;
    // A row with state from the log takes the identity and device that the log recorded. Otherwise
    // the book's UID and MAC are used and the device fields stay empty.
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
    // Works without a lock or a sync, on the state left by the last operation, so it needs an
    // earlier successful load.
    if (!m_loaded) return fail(kWorkbookLoadFailed, "the pool is not open");
    LogEntry e = entryFor(log_event::kUsed, nRow, nResult);
    // Going by these texts, a nonzero result means the UID was written but the MAC was not.
    e.text = nResult == 0 ? "written" : "UID written, MAC not written";
    e.time = UtcNowText();
    e.station = m_station;
    apply(e);  // no claim of this station takes the row; the log still shows it reserved
    m_unwritten.push_back(std::move(e));
    m_pending.insert(nRow);  // written into the book by the next save: an edit costs a re-index
    return kWorkbookOk;
}

int WorkbookPool::Release(int nRow, int nResult) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    LogEntry e = entryFor(log_event::kReleased, nRow, nResult);
    e.text = "not written";
    return append({e});
}

int WorkbookPool::Persist() {
    if (m_pending.empty() && m_unwritten.empty()) return kWorkbookOk;
    xls::PoolLock lock;
    // When sync failed without getting the lock, the code returned is a save failure.
    if (int rc = sync(lock)) return lock.Held() ? rc : kWorkbookSaveFailed;  // locked: not saved
    if (int rc = append({})) return rc;  // the results first: they are what a restart trusts
    return save(lock);
}

std::vector<int> WorkbookPool::Undelivered() {
    Persist();
    // Returns whatever is still pending or unwritten after the attempt, in ascending row order and
    // without duplicates.
    std::set<int> rows(m_pending.begin(), m_pending.end());
    for (const LogEntry& e : m_unwritten) rows.insert(e.row);
    return {rows.begin(), rows.end()};
}

int WorkbookPool::IsUidUsed(const std::string& strUid) {
    xls::PoolLock lock;
    if (int rc = sync(lock)) return rc;
    const std::string want = lower(strUid);
    // A row with state from the log counts, reserved or used, even when the book has no mark yet.
    for (const auto& [row, s] : m_rows)
        if (lower(s.reservation.identity.strUid) == want) return 1;
    const int last = m_book.LastRow(0);
    for (int row = 1; row <= last; ++row) {
        if (m_book.IsCellEmpty(0, row, kColumnUid) || m_book.IsCellEmpty(0, row, kColumnUsedMark))
            continue;
        // Both sides go through lower(), so the match ignores case.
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
        // Each UID row is counted once: as reserved when the log holds it reserved, as used when
        // the log holds it used or the book marks it, and as free otherwise. nAside stays 0 here.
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
