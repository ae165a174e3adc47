#pragma once
// The statements of the database pool. Each is one statement, so each is one transaction;
// the events line of a change is written by the same statement as the change.
namespace vexlor::pg::sql {

// $1 first row, $2 station, $3 device MAC, $4 device address -> row_no, uid, mac
inline constexpr const char* kClaim = R"sql(
WITH pick AS (
    SELECT row_no FROM vexlor.identities
    WHERE state = 'free' AND row_no >= $1::integer
    ORDER BY row_no LIMIT 1
    FOR UPDATE SKIP LOCKED),
taken AS (
    UPDATE vexlor.identities i
    SET state = 'reserved', station = $2, device_mac = $3, device_ip = $4,
        reserved_at = now(), used_at = NULL, result = NULL
    FROM pick WHERE i.row_no = pick.row_no
    RETURNING i.row_no, i.uid, i.mac),
logged AS (
    INSERT INTO vexlor.events (station, kind, row_no, uid, device_mac, device_ip)
    SELECT $2::text, 'claim', row_no, uid, $3::text, $4::text FROM taken)
SELECT row_no, uid, mac FROM taken)sql";

// $1 first row -> a free row exists at or after it (held or not by a claim in progress)
inline constexpr const char* kAnyFree =
    "SELECT EXISTS (SELECT 1 FROM vexlor.identities WHERE state = 'free' AND row_no >= $1)";

// $1 row, $2 station, $3 result, $4 note -> count of rows confirmed (0 or 1)
inline constexpr const char* kConfirm = R"sql(
WITH done AS (
    UPDATE vexlor.identities SET state = 'used', used_at = now(), result = $3
    WHERE row_no = $1 AND state IN ('reserved', 'aside') AND station = $2
    RETURNING row_no, uid, device_mac, device_ip),
logged AS (
    INSERT INTO vexlor.events (station, kind, row_no, uid, result, device_mac, device_ip, note)
    SELECT $2::text, 'confirm', row_no, uid, $3::integer, device_mac, device_ip, $4::text
    FROM done)
SELECT count(*) FROM done)sql";

// $1 row, $2 station holding it (NULL: an operator, who frees only a reserved row of a
// station whose lease has run out), $3 result, $4 kind, $5 note, $6 the station releasing
// it -> count
inline constexpr const char* kRelease = R"sql(
WITH old AS (
    SELECT row_no, station, device_mac, device_ip FROM vexlor.identities o
    WHERE row_no = $1 AND (
        ($2::text IS NOT NULL AND state IN ('reserved', 'aside') AND station = $2) OR
        ($2::text IS NULL AND state = 'reserved' AND NOT EXISTS (
            SELECT 1 FROM vexlor.stations s
            WHERE s.station = o.station AND s.lease_until > now())))
    FOR UPDATE),
freed AS (
    UPDATE vexlor.identities i
    SET state = 'free', station = NULL, device_mac = NULL, device_ip = NULL,
        reserved_at = NULL, result = NULL
    FROM old WHERE i.row_no = old.row_no
    RETURNING i.row_no, i.uid, old.station, old.device_mac, old.device_ip),
logged AS (
    INSERT INTO vexlor.events (station, kind, row_no, uid, result, device_mac, device_ip, note)
    SELECT coalesce($2::text, $6::text), $4::text, row_no, uid, $3::integer, device_mac,
           device_ip, concat_ws('; ', 'reserved by ' || station, $5::text)
    FROM freed)
SELECT count(*) FROM freed)sql";

// $1 row, $2 the operator's station -> count of rows set aside (0 or 1)
inline constexpr const char* kSetAside = R"sql(
WITH old AS (
    SELECT row_no FROM vexlor.identities WHERE row_no = $1 AND state = 'reserved' FOR UPDATE),
aside AS (
    UPDATE vexlor.identities i SET state = 'aside'
    FROM old WHERE i.row_no = old.row_no
    RETURNING i.row_no, i.uid, i.station, i.device_mac, i.device_ip),
logged AS (
    INSERT INTO vexlor.events (station, kind, row_no, uid, device_mac, device_ip, note)
    SELECT $2::text, 'set-aside', row_no, uid, device_mac, device_ip, 'reserved by ' || station
    FROM aside)
SELECT count(*) FROM aside)sql";

// $1 row -> state, station, whether the station's lease runs, the lease's end (UTC text)
inline constexpr const char* kRowState = R"sql(
SELECT i.state, coalesce(i.station, ''), coalesce(s.lease_until > now(), false),
       coalesce(to_char(s.lease_until AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'), '')
FROM vexlor.identities i LEFT JOIN vexlor.stations s ON s.station = i.station
WHERE i.row_no = $1)sql";

// $1 station, $2 seconds: the station's lease runs that long from now.
inline constexpr const char* kRenewLease = R"sql(
INSERT INTO vexlor.stations (station, lease_until)
VALUES ($1, now() + make_interval(secs => $2::double precision))
ON CONFLICT (station) DO UPDATE SET lease_until = EXCLUDED.lease_until, renewed_at = now())sql";

// $1 station: its lease ends now (the station stopped).
inline constexpr const char* kEndLease =
    "UPDATE vexlor.stations SET lease_until = now(), renewed_at = now() WHERE station = $1";

// $1 uid -> the UID stands in a reserved or used row (letters compared ignoring case)
inline constexpr const char* kUidUsed =
    "SELECT EXISTS (SELECT 1 FROM vexlor.identities WHERE upper(uid) = upper($1) "
    "AND state <> 'free')";

// $1 station (NULL: all) -> row_no, uid, mac, device_mac, device_ip, station, since, set aside
inline constexpr const char* kReservations = R"sql(
SELECT row_no, uid, coalesce(mac, ''), coalesce(device_mac, ''), coalesce(device_ip, ''),
       station, to_char(reserved_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
       state = 'aside'
FROM vexlor.identities
WHERE state IN ('reserved', 'aside') AND ($1::text IS NULL OR station = $1)
ORDER BY row_no)sql";

// -> state, station (reserved rows only), count
inline constexpr const char* kCounts = R"sql(
SELECT state, CASE WHEN state IN ('reserved', 'aside') THEN station END, count(*)
FROM vexlor.identities
GROUP BY 1, 2)sql";

}  // namespace vexlor::pg::sql
