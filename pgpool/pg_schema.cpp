#include "pgpool/pg_schema.h"

#include <array>

namespace vexlor::pg {

namespace {

// Migration i takes the schema from version i to i + 1; version 0 is an empty database.
constexpr std::array<const char*, kSchemaVersion> kMigrations = {
    R"sql(
CREATE SCHEMA IF NOT EXISTS vexlor;
CREATE TABLE vexlor.meta (
    one boolean PRIMARY KEY DEFAULT true CHECK (one),
    pool_id text NOT NULL DEFAULT gen_random_uuid()::text,
    schema_version integer NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now());
INSERT INTO vexlor.meta (schema_version) VALUES (0);
CREATE TABLE vexlor.identities (
    row_no integer PRIMARY KEY CHECK (row_no >= 1),
    uid text NOT NULL CHECK (uid <> ''),
    mac text CHECK (mac <> ''),
    state text NOT NULL DEFAULT 'free' CHECK (state IN ('free', 'reserved', 'used')),
    station text,
    device_mac text,
    device_ip text,
    reserved_at timestamptz,
    used_at timestamptz,
    result integer,
    CHECK (state <> 'reserved' OR station IS NOT NULL));
CREATE UNIQUE INDEX identities_uid ON vexlor.identities (upper(uid));
CREATE UNIQUE INDEX identities_mac ON vexlor.identities (upper(mac));
CREATE INDEX identities_free ON vexlor.identities (row_no) WHERE state = 'free';
CREATE INDEX identities_reserved ON vexlor.identities (station) WHERE state = 'reserved';
CREATE TABLE vexlor.events (
    id bigserial PRIMARY KEY,
    at timestamptz NOT NULL DEFAULT clock_timestamp(),
    station text NOT NULL,
    kind text NOT NULL
        CHECK (kind IN ('import', 'claim', 'confirm', 'release', 'operator-release')),
    row_no integer,
    uid text,
    result integer,
    device_mac text,
    device_ip text,
    note text);
CREATE FUNCTION vexlor.events_append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'vexlor.events is append-only';
END $$;
CREATE TRIGGER events_append_only BEFORE UPDATE OR DELETE ON vexlor.events
    FOR EACH ROW EXECUTE FUNCTION vexlor.events_append_only();
CREATE TRIGGER events_no_truncate BEFORE TRUNCATE ON vexlor.events
    FOR EACH STATEMENT EXECUTE FUNCTION vexlor.events_append_only();
)sql",
    // A device that holds a reservation, or took an identity, gets no second one.
    R"sql(
CREATE UNIQUE INDEX identities_device ON vexlor.identities (upper(device_mac))
    WHERE state <> 'free' AND device_mac <> '';
)sql",
    // Stations hold a lease they renew; an operator frees only rows of stations whose lease ran
    // out. A row an operator takes from a live station is set aside: handed out to nobody until
    // the station's own result or a check of the devices settles it.
    R"sql(
CREATE TABLE vexlor.stations (
    station text PRIMARY KEY,
    lease_until timestamptz NOT NULL,
    renewed_at timestamptz NOT NULL DEFAULT now());
ALTER TABLE vexlor.identities DROP CONSTRAINT identities_state_check;
ALTER TABLE vexlor.identities ADD CONSTRAINT identities_state_check
    CHECK (state IN ('free', 'reserved', 'aside', 'used'));
ALTER TABLE vexlor.events DROP CONSTRAINT events_kind_check;
ALTER TABLE vexlor.events ADD CONSTRAINT events_kind_check
    CHECK (kind IN ('import', 'claim', 'confirm', 'release', 'operator-release', 'set-aside'));
)sql",
};

constexpr const char* kMissingHint =
    "this database holds no identity pool (schema \"vexlor\"): import one first with "
    "'vexlor-cli pool import WORKBOOK --db URL'";

// The installed version, -1 when there is no pool, -2 on failure.
int installedVersion(Connection& db, std::string& poolId, std::string& error) {
    auto exists = db.Exec("SELECT to_regclass('vexlor.meta') IS NOT NULL");
    if (!exists) {
        error = db.Error();
        return -2;
    }
    if (exists->Text(0, 0) != "t") return -1;
    auto row = db.Exec("SELECT schema_version, pool_id FROM vexlor.meta");
    if (!row || row->Rows() != 1) {
        error = row ? "the pool's table vexlor.meta is damaged (not one row)" : db.Error();
        return -2;
    }
    poolId = row->Text(0, 1);
    return static_cast<int>(row->Int(0, 0));
}

bool fail(Connection& db, std::string& error, const std::string& why) {
    error = why;
    db.Run("ROLLBACK");
    return false;
}

bool migrate(Connection& db, bool create, std::string& poolId, std::string& error) {
    if (!db.Run("BEGIN")) return fail(db, error, db.Error());
    // One station migrates; the others wait here and find the work done.
    if (!db.Run("SELECT pg_advisory_xact_lock(7305218470261)")) return fail(db, error, db.Error());
    int version = installedVersion(db, poolId, error);
    if (version == -2) return fail(db, error, error);
    if (version == -1 && !create) return fail(db, error, kMissingHint);
    if (version == -1) version = 0;
    if (version > kSchemaVersion)
        return fail(db, error,
                    "the pool's schema version " + std::to_string(version) +
                        " is newer than this tool's (" + std::to_string(kSchemaVersion) +
                        "): update the tool");
    for (int v = version; v < kSchemaVersion; ++v)
        if (!db.Run(kMigrations[static_cast<size_t>(v)]))
            return fail(
                db, error,
                "schema migration to version " + std::to_string(v + 1) + " failed: " + db.Error());
    if (!db.Run("UPDATE vexlor.meta SET schema_version = $1", {std::to_string(kSchemaVersion)}))
        return fail(db, error, db.Error());
    if (installedVersion(db, poolId, error) < 0) return fail(db, error, error);
    if (!db.Run("COMMIT")) return fail(db, error, db.Error());
    return true;
}

}  // namespace

bool EnsureSchema(Connection& db, std::string& error) {
    std::string poolId;
    return migrate(db, true, poolId, error);
}

SchemaCheck OpenSchema(Connection& db, std::string& poolId, std::string& error) {
    // The common case, an up-to-date pool, needs no transaction and no lock.
    int version = installedVersion(db, poolId, error);
    if (version == -2) return SchemaCheck::Failed;
    if (version == -1) {
        error = kMissingHint;
        return SchemaCheck::Missing;
    }
    if (version == kSchemaVersion) return SchemaCheck::Ready;
    return migrate(db, false, poolId, error) ? SchemaCheck::Ready : SchemaCheck::Failed;
}

}  // namespace vexlor::pg
