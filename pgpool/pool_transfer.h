#pragma once
// Pools arrive as workbooks and are archived as workbooks: import copies a pool workbook's
// identities into the database, export marks the database's used rows in a copy of the
// workbook (through the xls component; the original is never changed).
#include <filesystem>
#include <string>

namespace vexlor::pg {

struct ImportReport {
    long nRead = 0;          // identity rows in the workbook (a UID in column C)
    long nAdded = 0;         // new rows in the database
    long nAddedUsed = 0;     // of these, marked used in the workbook
    long nMarkedUsed = 0;    // rows the database had free that the workbook marks used
    long nLeftReserved = 0;  // rows the workbook marks used that a station holds reserved
};

// Creates or migrates the pool's schema and adds the workbook's identities in one transaction:
// rows marked used come in as used, rows already there stay as they are (so a second import
// of the same workbook changes nothing), free rows that the workbook now marks used become
// used. Refuses the whole import, naming the rows, when a UID or MAC repeats in the workbook,
// or a row's identity differs from the one the database holds for that row or another one.
// `station` is recorded in the history. true, or false with `error`.
bool ImportWorkbook(const std::string& url, const std::filesystem::path& workbook,
                    const std::string& station, ImportReport& report, std::string& error);

struct ExportReport {
    long nUsed = 0;           // used rows in the database
    long nMarked = 0;         // of these, marked now
    long nAlreadyMarked = 0;  // of these, marked in the workbook already
    long nReserved = 0;       // reserved rows (not marked: their outcome is still open)
};

// Writes `out`, a copy of `workbook` with the used mark in column B of every row the database
// holds as used. Refuses a workbook whose identities are not the pool's (a UID differs in a
// row), an `out` that exists (unless `overwrite`) or that is the workbook itself.
bool ExportWorkbook(const std::string& url, const std::filesystem::path& workbook,
                    const std::filesystem::path& out, bool overwrite, ExportReport& report,
                    std::string& error);

}  // namespace vexlor::pg
