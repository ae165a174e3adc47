/*
 * Reads identities from the first sheet of the UID workbook and marks them as used. Each method
 * loads the workbook again into a local book, so nothing is cached between calls. The read methods
 * copy the path field into the excel path, and WriteUsedFlagToExcel writes to the excel path left
 * by an earlier read. Results go into the shared state (UID, MAC, row, whether set parameters is
 * enabled) or come back as codes, and load errors are kept in m_lastError.
 */
#include "uidwriter/uid_workbook.h"

#include <cstdio>

#include "trace/trace.h"
#include "xls/workbook.h"

namespace vexlor {

namespace {

constexpr size_t kMaxTraceLine = 1023;
constexpr size_t kMaxUidBytes = 1023;

std::filesystem::path toPath(const std::string& utf8) {
    // Building from a u8string makes the bytes count as UTF-8 rather than as the narrow locale
    // encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void traceIdentity(const xls::Workbook& book, int row) {
    if (!TraceEnabled()) return;
    std::string line = "zq://nIndex=" + std::to_string(row) +
                       " sUID=" + book.CellText(0, row, kColumnUid) +
                       " sMACAddress=" + book.CellText(0, row, kColumnMac);
    if (line.size() > kMaxTraceLine) line.resize(kMaxTraceLine);
    Trace("{}", line);
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded, so "abc1" equals "ABC1", while any other byte must match
        // exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

void CUidWorkbook::notify(std::string_view text) {
    if (m_notifier) m_notifier->showMessage(text);
}

int CUidWorkbook::openFromPathField(xls::Workbook& book) {
    m_state.m_strExcelPath = m_state.m_strPathField;
    // The path is copied before the check, so an empty field also empties the path that
    // WriteUsedFlagToExcel uses later.
    if (m_state.m_strExcelPath.empty()) return kWorkbookNoPath;
    if (!book.Load(toPath(m_state.m_strExcelPath))) {
        m_lastError = book.Error();
        return kWorkbookLoadFailed;
    }
    return kWorkbookOk;
}

int CUidWorkbook::ShowExcelRowByIndex(int nRow) {
    xls::Workbook book;
    if (int rc = openFromPathField(book); rc != kWorkbookOk) {
        notify(rc == kWorkbookNoPath ? workbook_text::kSelectFile : workbook_text::kLoadFailed);
        return -1;
    }
    // A workbook with no sheet returns the row unchanged and leaves the state untouched.
    if (book.SheetCount() == 0) return nRow;
    std::string uid = book.CellText(0, nRow, kColumnUid);
    if (uid.empty()) {
        m_state.m_bSetParamsEnabled = false;
        m_state.m_nExcelIndex = -1;
        return -1;
    }
    m_state.m_strUid = uid;
    m_state.m_strMac = book.CellText(0, nRow, kColumnMac);
    // A used row still shows its UID and MAC, but it keeps the earlier m_nExcelIndex and disables
    // set parameters. Only an unused row becomes the target row.
    if (book.CellText(0, nRow, kColumnUsedMark).empty()) {
        m_state.m_nExcelIndex = nRow;
        m_state.m_bSetParamsEnabled = true;
    } else {
        m_state.m_bSetParamsEnabled = false;
    }
    return nRow;
}

int CUidWorkbook::GetValueInfoFromExcelByIndex(int nStart, int& nFound) {
    xls::Workbook book;
    if (int rc = openFromPathField(book); rc != kWorkbookOk) return rc;
    // Reset only after a successful load, so on a load failure the caller's value stays.
    nFound = -1;
    if (book.SheetCount() == 0) return kWorkbookNoUnusedUid;
    int last = book.LastRow(0);
    // The scan includes nStart and stops at the first row that has a UID and no used mark.
    for (int row = nStart; row <= last; ++row) {
        // Texts are made only where needed: most rows of a busy pool are used ones.
        if (book.IsCellEmpty(0, row, kColumnUid)) continue;
        traceIdentity(book, row);
        if (book.IsCellEmpty(0, row, kColumnUsedMark)) {
            m_state.m_strUid = book.CellText(0, row, kColumnUid);
            m_state.m_strMac = book.CellText(0, row, kColumnMac);
            nFound = row;
            break;
        }
    }
    return nFound == -1 ? kWorkbookNoUnusedUid : kWorkbookOk;
}

int CUidWorkbook::IsUidUsedInExcel(std::string_view szUid, int& nUsed) {
    xls::Workbook book;
    if (int rc = openFromPathField(book); rc != kWorkbookOk) return rc;
    // The scan starts at row 1, so row 0 is never checked.
    if (book.SheetCount() == 0) return 0;
    int last = book.LastRow(0);
    for (int row = 1; row <= last; ++row) {
        if (book.IsCellEmpty(0, row, kColumnUid)) continue;
        traceIdentity(book, row);
        if (book.IsCellEmpty(0, row, kColumnUsedMark)) continue;
        std::string uid = book.CellText(0, row, kColumnUid);
        // The cell is cut to 1023 bytes before comparing, so a longer cell can only match a szUid
        // of at most that length.
        if (uid.size() > kMaxUidBytes) uid.resize(kMaxUidBytes);
        if (equalsIgnoringAsciiCase(uid, szUid)) {
            // Only a match sets nUsed; otherwise it keeps the caller's value.
            nUsed = 1;
            return 1;
        }
    }
    return 0;
}

int CUidWorkbook::WriteUsedFlagToExcel(int nRow, int nMark) {
    xls::Workbook book;
    std::filesystem::path path = toPath(m_state.m_strExcelPath);
    if (m_state.m_strExcelPath.empty() || !book.Load(path)) {
        m_lastError = m_state.m_strExcelPath.empty() ? "no workbook chosen" : book.Error();
        return kWorkbookCreateFailed;
    }
    if (book.SheetCount() == 0) return kWorkbookNoSheet;
    // A write that does not take must not be saved and reported as success.
    if (!book.SetCellText(0, nRow, kColumnUsedMark, nMark == 1 ? kUsedMark : std::string_view{}) ||
        !book.Save(path)) {
        m_lastError = book.Error();
        return kWorkbookSaveFailed;
    }
    return kWorkbookOk;
}

}  // namespace vexlor
