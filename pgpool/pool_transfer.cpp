/*
 * Moves a pool between a workbook and the database in both directions. Import reads every row with
 * a UID from the first sheet and uploads them in batches into a temporary table inside one
 * transaction. It then runs SQL checks that refuse the whole import at the first conflict, and
 * finally inserts new rows, upgrades free rows to used and records an event. Export compares each
 * non-free database row with the same row of the workbook. It marks used rows in memory and saves
 * to `out` only when no row's UID disagrees.
 */
#include "pgpool/pool_transfer.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "pgpool/pg_connection.h"
#include "pgpool/pg_schema.h"
#include "pool/pool_rows_check.h"
#include "pool/uid_workbook.h"
#include "xls/workbook_session.h"

namespace vexlor::pg {

namespace {

// Each batch becomes one INSERT carrying four array parameters; 12,000 rows go up as three
// statements of 5,000, 5,000 and 2,000.
constexpr size_t kBatchRows = 5000;
// Agrees with the LIMIT 5 in every check's SQL; in export it caps only the listed mismatches,
// while the count still covers them all.
constexpr int kShownProblems = 5;

// nRow is the sheet row the identity came from and becomes row_no in the database; used is true
// when the used-mark cell is not empty.
struct WorkbookRow {
    int nRow;
    std::string uid, mac;
    bool used;
};

// Appends to `rows` without clearing it, and appends nothing unless CheckPoolRows finds no problem
// in the whole book.
bool readPool(const std::filesystem::path& file, std::vector<WorkbookRow>& rows,
              std::string& error) {
    xls::WorkbookSession session;
    if (!session.Open(file, xls::LockMode::Shared)) {
        error = "cannot read the workbook " + file.string() + ": " + session.Error();
        return false;
    }
    const xls::Workbook& book = session.Book();
    if (auto problems = CheckPoolRows(book); !problems.empty()) {
        error = file.string() + ": " + PoolRowsRefusal(problems) + "\nnothing imported";
        return false;
    }
    // Reading starts at row 1 of sheet 0, so row 0 is never imported, and rows with an empty UID
    // cell are skipped rather than refused.
    for (int row = 1, last = book.LastRow(0); row <= last; ++row) {
        if (book.IsCellEmpty(0, row, kColumnUid)) continue;
        rows.push_back({row, book.CellText(0, row, kColumnUid), book.CellText(0, row, kColumnMac),
                        !book.IsCellEmpty(0, row, kColumnUsedMark)});
    }
    return true;
}

// A PostgreSQL array literal: {"a","b",NULL}.
std::string arrayLiteral(const std::vector<Param>& items) {
    // Every non-null element is quoted and each quote or backslash inside it is escaped, so `a"b`
    // becomes `"a\"b"`; a Param that tests false becomes a bare NULL.
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        if (!items[i]) {
            out += "NULL";
            continue;
        }
        out += '"';
        for (char c : *items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Relies on the temporary table `incoming` created earlier in the same transaction; returns false
// at the first failed batch, with the reason left in db.Error().
bool upload(Connection& db, const std::vector<WorkbookRow>& rows) {
    for (size_t start = 0; start < rows.size(); start += kBatchRows) {
        std::vector<Param> nums, uids, macs, used;
        for (size_t i = start; i < std::min(rows.size(), start + kBatchRows); ++i) {
            nums.emplace_back(std::to_string(rows[i].nRow));
            uids.emplace_back(rows[i].uid);
            // An empty MAC goes up as NULL so the duplicate-MAC check skips it (it filters on mac
            // IS NOT NULL) and the identities table's mac <> '' check is never met with an empty
            // string.
            macs.push_back(rows[i].mac.empty() ? Param{} : Param{rows[i].mac});
            used.emplace_back(rows[i].used ? "t" : "f");
        }
        // unnest zips the four arrays into rows in incoming's column order; a row number repeated
        // in the workbook would hit incoming's primary key and fail the upload.
        if (!db.Run(
                "INSERT INTO incoming SELECT * FROM unnest($1::integer[], $2::text[], "
                "$3::text[], $4::boolean[])",
                {arrayLiteral(nums), arrayLiteral(uids), arrayLiteral(macs), arrayLiteral(used)}))
            return false;
    }
    return true;
}

// Each check lists up to kShownProblems offending rows as text; none: the import may go on.
struct Check {
    const char* sql;
    const char* what;
};
// The two checks on the workbook alone come first, then the three that compare it with the pool;
// all of them compare upper() forms, as the unique indexes on uid and mac do. For example,
// workbook row 7 with UID abc and pool row 7 with ABD is reported as "row 7: workbook abc -,
// database ABD -".
constexpr Check kChecks[] = {
    {"SELECT 'rows ' || string_agg(row_no::text, ', ' ORDER BY row_no) || ': UID ' || min(uid) "
     "FROM incoming GROUP BY upper(uid) HAVING count(*) > 1 ORDER BY min(row_no) LIMIT 5",
     "the workbook gives one UID to several rows"},
    {"SELECT 'rows ' || string_agg(row_no::text, ', ' ORDER BY row_no) || ': MAC ' || min(mac) "
     "FROM incoming WHERE mac IS NOT NULL GROUP BY upper(mac) HAVING count(*) > 1 "
     "ORDER BY min(row_no) LIMIT 5",
     "the workbook gives one MAC to several rows"},
    {"SELECT 'row ' || n.row_no || ': workbook ' || n.uid || ' ' || coalesce(n.mac, '-') || "
     "', database ' || i.uid || ' ' || coalesce(i.mac, '-') "
     "FROM incoming n JOIN vexlor.identities i USING (row_no) "
     "WHERE upper(i.uid) <> upper(n.uid) OR upper(coalesce(i.mac, '')) <> "
     "upper(coalesce(n.mac, '')) ORDER BY n.row_no LIMIT 5",
     "rows of the workbook hold other identities than the same rows of the pool"},
    {"SELECT 'UID ' || n.uid || ': workbook row ' || n.row_no || ', database row ' || i.row_no "
     "FROM incoming n JOIN vexlor.identities i ON upper(i.uid) = upper(n.uid) "
     "AND i.row_no <> n.row_no ORDER BY n.row_no LIMIT 5",
     "UIDs of the workbook stand in other rows of the pool"},
    {"SELECT 'MAC ' || n.mac || ': workbook row ' || n.row_no || ', database row ' || i.row_no "
     "FROM incoming n JOIN vexlor.identities i ON upper(i.mac) = upper(n.mac) "
     "AND i.row_no <> n.row_no ORDER BY n.row_no LIMIT 5",
     "MACs of the workbook stand in other rows of the pool"},
};

// The ROLLBACK result is ignored so `error` keeps the first failure's reason.
bool rollback(Connection& db, std::string& error, const std::string& why) {
    error = why;
    db.Run("ROLLBACK");
    return false;
}

}  // namespace

// The workbook is read and checked before any connection is made, so a refused workbook never
// reaches the database.
bool ImportWorkbook(const std::string& url, const std::filesystem::path& workbook,
                    const std::string& station, ImportReport& report, std::string& error) {
    report = ImportReport{};
    std::vector<WorkbookRow> rows;
    if (!readPool(workbook, rows, error)) return false;
    // Set before connecting, so a failed import can still report how many rows were read.
    report.nRead = static_cast<long>(rows.size());
    Connection db;
    if (!db.Open(url)) {
        error = "cannot connect to the database " + RedactUrl(url) + ": " + db.Error();
        return false;
    }
    // EnsureSchema commits its own transaction, so the schema can exist even when this import
    // later rolls back.
    if (!EnsureSchema(db, error)) return false;
    // The advisory lock is held until COMMIT or ROLLBACK, so imports taking the same key run one
    // after another; ON COMMIT DROP removes incoming at commit, and a rollback undoes its
    // creation.
    if (!db.Run("BEGIN") || !db.Run("SELECT pg_advisory_xact_lock(7305218470262)") ||
        !db.Run("CREATE TEMP TABLE incoming (row_no integer PRIMARY KEY, uid text NOT NULL, "
                "mac text, used boolean NOT NULL) ON COMMIT DROP") ||
        !upload(db, rows))
        return rollback(db, error, db.Error());
    // Stops at the first check that returns rows, listing at most kShownProblems of them, and
    // rolls back everything uploaded.
    for (const Check& check : kChecks) {
        auto found = db.Exec(check.sql);
        if (!found) return rollback(db, error, db.Error());
        if (found->Rows() == 0) continue;
        std::string list;
        for (int i = 0; i < std::min(found->Rows(), kShownProblems); ++i)
            list += "\n  " + found->Text(i, 0);
        return rollback(db, error, std::string(check.what) + "; nothing imported:" + list);
    }
    // ON CONFLICT (row_no) leaves rows already in the pool untouched, so a second import of the
    // same workbook adds nothing. UID or MAC clashes with other rows are not a conflict target
    // here; checks four and five have already refused them.
    auto added = db.Exec(
        "WITH ins AS (INSERT INTO vexlor.identities (row_no, uid, mac, state, used_at) "
        "SELECT row_no, uid, mac, CASE WHEN used THEN 'used' ELSE 'free' END, "
        "CASE WHEN used THEN now() END FROM incoming ORDER BY row_no "
        "ON CONFLICT (row_no) DO NOTHING RETURNING state) "
        "SELECT count(*), count(*) FILTER (WHERE state = 'used') FROM ins");
    // Only free rows change: reserved, aside and already used rows keep their state. Rows just
    // inserted as used are not free, so they are not counted again here.
    auto marked = db.Exec(
        "WITH upd AS (UPDATE vexlor.identities i SET state = 'used', used_at = now() "
        "FROM incoming n WHERE n.row_no = i.row_no AND n.used AND i.state = 'free' "
        "RETURNING i.row_no) SELECT count(*) FROM upd");
    // Counts reserved rows only; the workbook's used mark does not override a station's
    // reservation.
    auto held = db.Exec(
        "SELECT count(*) FROM incoming n JOIN vexlor.identities i USING (row_no) "
        "WHERE n.used AND i.state = 'reserved'");
    // Any of the three statements failing rolls back the insert and the update together.
    if (!added || !marked || !held) return rollback(db, error, db.Error());
    report.nAdded = static_cast<long>(added->Int(0, 0));
    report.nAddedUsed = static_cast<long>(added->Int(0, 1));
    report.nMarkedUsed = static_cast<long>(marked->Int(0, 0));
    report.nLeftReserved = static_cast<long>(held->Int(0, 0));
    std::string note = workbook.filename().string() + ": " + std::to_string(report.nRead) +
                       " rows read, " + std::to_string(report.nAdded) + " added (" +
                       std::to_string(report.nAddedUsed) + " used), " +
                       std::to_string(report.nMarkedUsed) + " marked used";
    // The event goes in the same transaction, so the history gains an import entry exactly when
    // the changes commit.
    if (!db.Run("INSERT INTO vexlor.events (station, kind, note) VALUES ($1, 'import', $2)",
                {station, note}) ||
        !db.Run("COMMIT"))
        return rollback(db, error, db.Error());
    return true;
}

namespace {

// Checks that `b` exists first because equivalent needs both paths to exist; any filesystem error
// counts as different paths.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

// The four-iterator std::equal returns false when the lengths differ; bytes are compared one by
// one after toupper.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Every refusal returns before Save, so `out` is written only on full success.
bool ExportWorkbook(const std::string& url, const std::filesystem::path& workbook,
                    const std::filesystem::path& out, bool overwrite, ExportReport& report,
                    std::string& error) {
    report = ExportReport{};
    if (samePath(workbook, out)) {
        error = "the export goes into a copy, not into the workbook itself";
        return false;
    }
    std::error_code ec;
    if (!overwrite && std::filesystem::exists(out, ec)) {
        error = out.string() + " exists already (give another name, or --force)";
        return false;
    }
    Connection db;
    if (!db.Open(url)) {
        error = "cannot connect to the database " + RedactUrl(url) + ": " + db.Error();
        return false;
    }
    std::string poolId;
    // OpenSchema may migrate an older schema first; Missing and Failed both end the export with
    // its `error`.
    if (OpenSchema(db, poolId, error) != SchemaCheck::Ready) return false;
    // Fetches reserved, aside and used rows alike; the state in column 2 decides below how each
    // one counts.
    auto pool = db.Exec(
        "SELECT row_no, uid, state FROM vexlor.identities "
        "WHERE state <> 'free' ORDER BY row_no");
    if (!pool) {
        error = db.Error();
        return false;
    }
    xls::WorkbookSession session;
    if (!session.Open(workbook, xls::LockMode::Shared)) {
        error = "cannot read the workbook " + workbook.string() + ": " + session.Error();
        return false;
    }
    xls::Workbook& book = session.Book();
    // All reads and marks use sheet 0, so a book without sheets is refused here.
    if (book.SheetCount() == 0) {
        error = "the workbook " + workbook.string() + " has no sheet";
        return false;
    }
    std::string mismatches;
    int nMismatches = 0;
    // The loop keeps going after a mismatch so nMismatches counts them all; marks already made
    // stay in memory only and are dropped when the export is refused.
    for (int i = 0; i < pool->Rows(); ++i) {
        int row = static_cast<int>(pool->Int(i, 0));
        std::string uid = pool->Text(i, 1);
        std::string inBook = book.CellText(0, row, kColumnUid);
        if (!equalIgnoringCase(uid, inBook)) {
            if (++nMismatches <= kShownProblems)
                mismatches += "\n  row " + std::to_string(row) + ": database " + uid +
                              ", workbook " + (inBook.empty() ? "(empty)" : inBook);
            continue;
        }
        // A set-aside row is as open as a reserved one: which device carries it is not known.
        if (pool->Text(i, 2) == "reserved" || pool->Text(i, 2) == "aside") {
            // Counted, but left unmarked.
            ++report.nReserved;
            continue;
        }
        // Only used rows reach this point.
        ++report.nUsed;
        // An existing mark is kept as it is, whatever text it holds.
        if (!book.IsCellEmpty(0, row, kColumnUsedMark)) {
            ++report.nAlreadyMarked;
            continue;
        }
        if (!book.SetCellText(0, row, kColumnUsedMark, kUsedMark)) {
            error = "cannot mark row " + std::to_string(row) + ": " + book.Error();
            return false;
        }
        ++report.nMarked;
    }
    // Checked only after the loop, so a refusal always lists the first kShownProblems mismatches
    // and gives the total count.
    if (nMismatches > 0) {
        error = std::to_string(nMismatches) +
                " rows of the pool hold other UIDs than the workbook (not the workbook this pool "
                "came from); nothing written:" +
                mismatches;
        return false;
    }
    // The marks reach the disk only through this Save into `out`.
    if (!book.Save(out)) {
        error = "cannot write " + out.string() + ": " + book.Error();
        return false;
    }
    return true;
}

}  // namespace vexlor::pg
