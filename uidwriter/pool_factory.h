#pragma once
// Opens the identity pool that set-parameters, the automatic assignment and the CLI use: the
// workbook pool, or the PostgreSQL pool that several stations share (where the build has it).
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pool/identity_pool.h"

namespace vexlor {

struct PoolSource {
    std::string workbook;  // path of the .xls pool (UTF-8)
    std::string station;   // empty: DefaultStationName()
    std::chrono::milliseconds lockTimeout{5000};
    std::string database;  // not empty: the pool is in PostgreSQL (postgresql://user@host/db)
    // After a lost connection, reconnect on a thread of its own, so that no call waits for it
    // (for a pool used on a window's thread).
    bool reconnectInBackground = false;
};

struct OpenedPool {
    std::unique_ptr<IIdentityPool> pool;  // null when it could not be opened
    int code = 0;                         // result code when it could not
    std::string error;
    // What the operator must be told: rows marked because the log shows them written.
    std::vector<std::string> notices;
};

OpenedPool OpenIdentityPool(const PoolSource& source);

// The counts of the database pool, read over a connection of its own and without the
// station's journal, so that a display can read them on another thread beside a running
// station. 0, or a failure code with `error`.
int ReadDatabaseCounts(const PoolSource& source, PoolCounts& out, std::string& error);

// This computer's name: stations on one pool tell their reservations apart by it.
std::string DefaultStationName();

}  // namespace vexlor
