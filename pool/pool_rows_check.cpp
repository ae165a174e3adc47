/*
 * Scans the first sheet once. Each row with a UID is checked for an over-long UID and for control
 * characters, and its UID and MAC are indexed under a normalized key. Keys held by more than one
 * row then become "shared" lines. Rows without a UID are skipped entirely, and each kind of
 * problem is capped at `shown` lines.
 */
#include "pool/pool_rows_check.h"

#include <map>
#include <unordered_map>

#include "discovery/mac_text.h"
#include "pool/uid_workbook.h"
#include "xls/workbook.h"

namespace vexlor {

namespace {

// Upper-cases ASCII letters only, so UIDs that differ only in ASCII case share a key; all other
// bytes are compared as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// For example, {1, 3} gives "rows 1, 3" and {7} gives "row 7".
std::string rowList(const std::vector<int>& rows) {
    std::string out = rows.size() == 1 ? "row " : "rows ";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", " : "") + std::to_string(rows[i]);
    return out;
}

// The rows that hold one text (compared in a key form), and the text as the first row has it.
struct Holders {
    std::string text;
    std::vector<int> rows;
};
using HolderMap = std::unordered_map<std::string, Holders>;

// The first row to hold a key supplies the text shown, so the message quotes that row's spelling.
void hold(HolderMap& map, std::string key, const std::string& text, int row) {
    Holders& h = map[std::move(key)];
    if (h.rows.empty()) h.text = text;
    h.rows.push_back(row);
}

// Lines for the texts that more than one row holds, in the order of their first row.
void addShared(const HolderMap& map, const char* what, size_t shown,
               std::vector<std::string>& out) {
    // Keyed by first row, so the output follows the sheet's order rather than the hash map's.
    std::map<int, std::string> byFirstRow;
    for (const auto& [key, h] : map)
        if (h.rows.size() > 1)
            byFirstRow[h.rows.front()] = rowList(h.rows) + ": the same " + what + " " + h.text;
    size_t n = 0;
    for (const auto& [row, line] : byFirstRow) {
        // After `shown` lines, one line counts the rest. With shown 5 and 8 shared UIDs, the
        // result is five lines and then "and 3 more shared UIDs".
        if (n++ == shown) {
            out.push_back("and " + std::to_string(byFirstRow.size() - shown) + " more shared " +
                          what + "s");
            break;
        }
        out.push_back(line);
    }
}

}  // namespace

std::vector<std::string> CheckPoolRows(const xls::Workbook& book, size_t shown) {
    std::vector<std::string> out;
    if (book.SheetCount() == 0) return {"the workbook has no sheet"};
    HolderMap uids, macs;
    std::vector<std::string> tooLong, control;
    bool any = false;
    for (int row = 1, last = book.LastRow(0); row <= last; ++row) {
        if (book.IsCellEmpty(0, row, kColumnUid)) continue;
        any = true;
        const std::string uid = book.CellText(0, row, kColumnUid);
        const std::string mac = book.CellText(0, row, kColumnMac);
        // Lines past `shown` are dropped, but the row is still indexed below, so shared UIDs and
        // MACs are still found.
        if (uid.size() > kMaxDeviceUidBytes && tooLong.size() < shown)
            tooLong.push_back("row " + std::to_string(row) + ": a UID of " +
                              std::to_string(uid.size()) + " bytes (a device holds at most " +
                              std::to_string(kMaxDeviceUidBytes) + ")");
        if ((hasControl(uid) || hasControl(mac)) && control.size() < shown)
            control.push_back("row " + std::to_string(row) +
                              ": a control character (such as NUL) in " +
                              (hasControl(uid) ? "the UID" : "the MAC"));
        hold(uids, upper(uid), uid, row);
        // Empty MACs are not indexed, so rows without a MAC never count as sharing one. MACs are
        // compared by their MacKey form.
        if (!mac.empty()) hold(macs, MacKey(mac), mac, row);
    }
    // Reached only after the whole sheet, so a sheet with no UID rows yields this single line and
    // nothing else.
    if (!any) return {"the first sheet holds no UID (column C)"};
    out.insert(out.end(), tooLong.begin(), tooLong.end());
    out.insert(out.end(), control.begin(), control.end());
    addShared(uids, "UID", shown, out);
    addShared(macs, "MAC", shown, out);
    return out;
}

std::string PoolRowsRefusal(const std::vector<std::string>& problems) {
    std::string text = "the pool cannot be used:";
    for (const std::string& p : problems) text += "\n  " + p;
    return text;
}

}  // namespace vexlor
