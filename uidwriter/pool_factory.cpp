/*
 * Opens an identity pool: the PostgreSQL pool when a database URL is given, otherwise the workbook
 * pool at the given path. The outcome comes back in OpenedPool as an owned pool or a code and
 * error text, plus notices for the operator. A separate function reads only the database's counts,
 * and a station name defaults to the computer's name. Builds without VEXLOR_HAVE_PGPOOL answer
 * every database request with code 59 and an explanation.
 */
#include "uidwriter/pool_factory.h"

#include <cstdlib>

#include "pool/uid_workbook.h"
#include "pool/workbook_pool.h"

#ifdef VEXLOR_HAVE_PGPOOL
#include "pgpool/pg_pool.h"
#endif

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vexlor {

std::string DefaultStationName() {
#ifdef _WIN32
    if (const char* name = std::getenv("COMPUTERNAME")) return name;
#else
    // The buffer is zero-filled and gethostname gets one byte less, so a truncated name still ends
    // in NUL; a failure or an empty name falls back to "station".
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return name;
#endif
    return "station";
}

namespace {

OpenedPool openDatabase(const PoolSource& source) {
    OpenedPool opened;
#ifdef VEXLOR_HAVE_PGPOOL
    pg::PgPoolOptions options{
        source.database, source.station.empty() ? DefaultStationName() : source.station, {}};
    options.reconnectInBackground = source.reconnectInBackground;
    auto pool = std::make_unique<pg::PgPool>(std::move(options));
    // On a failed Open, opened.pool stays null and only the code and error are set.
    opened.code = pool->Open();
    if (opened.code != pg::kPoolOk) {
        opened.error = pool->LastError();
        return opened;
    }
    // Results an earlier run could not deliver become one notice naming the journal file.
    if (int n = pool->PendingResults(); n > 0)
        opened.notices.push_back(std::to_string(n) +
                                 " results of an earlier run were refused by the database; see " +
                                 pool->JournalPath().string());
    opened.pool = std::move(pool);
#else
    (void)source;
    opened.code = 59;  // "other error"
    opened.error = "this build has no PostgreSQL support: use a workbook";
#endif
    return opened;
}

}  // namespace

int ReadDatabaseCounts(const PoolSource& source, PoolCounts& out, std::string& error) {
#ifdef VEXLOR_HAVE_PGPOOL
    // Opens a connection of its own under the station name "status" without a journal; the error
    // is filled whether Open or Counts fails.
    pg::PgPool pool(pg::PgPoolOptions{source.database, "status", {}});
    int rc = pool.OpenWithoutJournal();
    if (rc == pg::kPoolOk) rc = pool.Counts(out);
    if (rc != pg::kPoolOk) error = pool.LastError();
    return rc;
#else
    (void)source, (void)out;
    error = "this build has no PostgreSQL support: use a workbook";
    return 59;
#endif
}

OpenedPool OpenIdentityPool(const PoolSource& source) {
    if (!source.database.empty()) return openDatabase(source);
    OpenedPool opened;
    if (source.workbook.empty()) {
        opened.code = kWorkbookNoPath;
        opened.error = "no workbook chosen";
        return opened;
    }
    // Built from u8string, so the path's bytes are read as UTF-8 rather than in the local
    // encoding.
    const std::filesystem::path path(std::u8string(source.workbook.begin(), source.workbook.end()));
    auto pool = std::make_unique<WorkbookPool>(
        path, source.station.empty() ? DefaultStationName() : source.station, source.lockTimeout);
    std::vector<int> marked;
    opened.code = pool->Open(marked);
    if (opened.code != kWorkbookOk) {
        opened.error = pool->LastError();
        return opened;
    }
    // Each row the pool marked while opening becomes one notice.
    for (int row : marked)
        opened.notices.push_back("Row " + std::to_string(row) +
                                 " was written into a device (identity log) but not marked: "
                                 "marked now.");
    opened.pool = std::move(pool);
    return opened;
}

}  // namespace vexlor
