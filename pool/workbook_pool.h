#pragma once
// The identity pool kept in the workbook itself: free rows are those with a UID and an empty
// used mark that the identity log beside the workbook does not show reserved or used.
//
// Every operation takes the workbook's exclusive lock (bounded wait), catches up with the log
// and, when the file changed since this station last saw it, loads it again; otherwise the
// workbook stays in memory between operations. A claim is a "reserved" log line flushed to
// disk before the claim returns, so every station sees it at once; ClaimMany reserves a whole
// pass in one such write. Confirm keeps its "used" log line and the mark in memory (the row
// stays reserved in the log meanwhile, so no station can take it); Persist() writes all
// waiting "used" lines in one flushed append, then all pending marks in one save of the
// workbook (the automatic assignment calls it once per accounting tick). Marks the log holds
// but the file does not (a station killed before it saved) are written by Open(); "used"
// lines still waiting when the pool is destroyed are written then.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pool/identity_log.h"
#include "pool/identity_pool.h"
#include "xls/pool_lock.h"
#include "xls/workbook.h"

namespace vexlor {

class WorkbookPool : public IIdentityPool {
  public:
    WorkbookPool(std::filesystem::path workbook, std::string station,
                 std::chrono::milliseconds lockTimeout = xls::kDefaultLockTimeout);
    ~WorkbookPool() override;
    WorkbookPool(const WorkbookPool&) = delete;
    WorkbookPool& operator=(const WorkbookPool&) = delete;

    // Loads the pool and marks the rows that the log shows used but the workbook does not
    // (`marked` lists them, for the operator). 0, or 49/50 (cannot be loaded), 55 (cannot be
    // saved), 59 (no first sheet).
    int Open(std::vector<int>& marked);

    int Claim(const PoolClaimant& who, PoolIdentity& out, int nFromRow = 1) override;
    int ClaimMany(std::vector<PoolClaim>& claims, int nFromRow = 1) override;
    int Confirm(int nRow, int nResult) override;
    int Release(int nRow, int nResult) override;
    int IsUidUsed(const std::string& strUid) override;
    int ListReservations(std::vector<PoolReservation>& out) override;
    int Counts(PoolCounts& out) override;
    int Persist() override;
    // Rows whose "used" line is not in the log yet or whose mark is not saved.
    std::vector<int> Undelivered() override;

    const std::string& Station() const override { return m_station; }
    const std::string& LastError() const override { return m_error; }
    const std::filesystem::path& LogPath() const { return m_logPath; }
    size_t PendingMarks() const { return m_pending.size(); }
    size_t UnwrittenResults() const { return m_unwritten.size(); }

  private:
    enum class Kind { Reserved, Used };
    struct RowState {
        Kind kind;
        PoolReservation reservation;
    };
    // Locks and brings book and log state up to date; 0 or a failure code.
    int sync(xls::PoolLock& lock);
    void apply(const LogEntry& e);
    // Writes the waiting results and `entries` in one flushed append, then reads them back.
    int append(std::vector<LogEntry> entries);
    // The first free row at or after `from` that `skip` does not hold; -1 when none.
    int freeRowFrom(int from, const std::set<int>& skip);
    LogEntry reservation(int row, const PoolClaimant& who) const;
    // A log line for the row: the identity and device of its reservation, if any.
    LogEntry entryFor(const char* event, int row, int result) const;
    int save(xls::PoolLock& lock);
    int fail(int code, std::string error);
    bool rowIsFree(int row) const;
    std::optional<PoolIdentity> identityAt(int row) const;

    std::filesystem::path m_path;
    std::filesystem::path m_realPath;
    std::filesystem::path m_logPath;
    std::string m_station;
    std::chrono::milliseconds m_timeout;
    std::string m_error;

    xls::Workbook m_book;
    bool m_loaded = false;
    std::filesystem::file_time_type m_stampTime{};
    uintmax_t m_stampSize = 0;

    IdentityLogReader m_reader;
    std::map<int, RowState> m_rows;               // rows the log has a say on
    std::map<std::string, int> m_deviceReserved;  // device MAC (lower case) -> reserved row
    std::set<std::string> m_deviceServed;         // device MACs that took an identity
    std::set<int> m_pending;                      // used rows whose mark is not saved yet
    std::vector<LogEntry> m_unwritten;            // results waiting for the log
    int m_freeFrom = 1;  // no row from 1 up to it is free: claims from those rows start here
};

}  // namespace vexlor
