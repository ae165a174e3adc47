#pragma once
// The pool's tables in the PostgreSQL schema "vexlor", created and migrated by the tool:
//   vexlor.meta        one row: the pool's id (names station journals) and the schema version
//   vexlor.identities  one row per workbook row: UID and MAC (each unique), state
//                      free/reserved/used, the station and device of a reservation, times;
//                      a device holds one reserved or used row at most
//   vexlor.events      append-only history: import, claim, confirm, release, operator release
#include <string>

#include "pgpool/pg_connection.h"

namespace vexlor::pg {

inline constexpr int kSchemaVersion = 3;

enum class SchemaCheck { Ready, Missing, Failed };

// Creates the schema when it is missing and brings an older one up to kSchemaVersion, in one
// transaction under an advisory lock (two stations starting together migrate once). false with
// `error` when the database refuses, or when its schema is newer than this tool.
bool EnsureSchema(Connection& db, std::string& error);

// For stations that use a pool but never create one: Ready (migrated if older, with the pool's
// id in `poolId`), Missing (no pool in this database, `error` says what to do) or Failed.
SchemaCheck OpenSchema(Connection& db, std::string& poolId, std::string& error);

}  // namespace vexlor::pg
