/*
 * Gives the UID writer window its access to the workbook. Each public call opens its own
 * WorkbookSession on the path copied from the path field, works on the first sheet and lets the
 * file go on return. Reads take the shared lock through openFromPathField, and
 * WriteUsedFlagToExcel takes the exclusive lock and saves. Results come back through
 * UidWorkbookState and LastError, and only ShowExcelRowByIndex shows messages through the
 * notifier.
 */
#include "pool/uid_workbook.h"

#include <cstdio>

#include "trace/trace.h"
#include "xls/workbook_session.h"

namespace vexlor {

namespace {

// Limits on the length of one trace line and on the UID text compared in IsUidUsedInExcel.
constexpr size_t kMaxTraceLine = 1023;
constexpr size_t kMaxUidBytes = 1023;

// The path field holds UTF-8; building the path from a u8string keeps non-ASCII names intact where
// the narrow encoding differs.
std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void traceIdentity(const xls::Workbook& book, int row) {
    if (!TraceEnabled()) return;
    // Tracing is checked first, so the cell texts are fetched only when a trace line will be
    // written.
    std::string line = "zq://nIndex=" + std::to_string(row) +
                       " sUID=" + book.CellText(0, row, kColumnUid) +
                       " sMACAddress=" + book.CellText(0, row, kColumnMac);
    if (line.size() > kMaxTraceLine) line.resize(kMaxTraceLine);
    Trace("{}", line);
}

// Only ASCII letters fold; every other byte, including those of multi-byte UTF-8, must match
// exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

void CUidWorkbook::notify(std::string_view text) {
    if (m_notifier) m_notifier->showMessage(text);
}

int CUidWorkbook::openFromPathField(xls::WorkbookSession& session) {
    // The path is copied on every call, so a newly chosen file is used by the next operation.
    m_state.m_strExcelPath = m_state.m_strPathField;
    if (m_state.m_strExcelPath.empty()) return kWorkbookNoPath;
    if (!session.Open(toPath(m_state.m_strExcelPath), xls::LockMode::Shared, m_lockTimeout)) {
        m_lastError = session.Error();
        return kWorkbookLoadFailed;
    }
    return kWorkbookOk;
}

int CUidWorkbook::ShowExcelRowByIndex(int nRow) {
    xls::WorkbookSession session;
    const xls::Workbook& book = session.Book();
    // On failure the user gets the matching message and -1 is returned.
    if (int rc = openFromPathField(session); rc != kWorkbookOk) {
        notify(rc == kWorkbookNoPath ? workbook_text::kSelectFile : workbook_text::kLoadFailed);
        return -1;
    }
    // With no sheet, the row comes back unchanged and the state is not touched.
    if (book.SheetCount() == 0) return nRow;
    std::string uid = book.CellText(0, nRow, kColumnUid);
    // An empty UID ends the current row: m_nExcelIndex becomes -1 and setting parameters is
    // disabled.
    if (uid.empty()) {
        m_state.m_bSetParamsEnabled = false;
        m_state.m_nExcelIndex = -1;
        return -1;
    }
    m_state.m_strUid = uid;
    m_state.m_strMac = book.CellText(0, nRow, kColumnMac);
    // Only an unmarked row becomes the current index. A used row still shows its UID and MAC, but
    // it leaves m_nExcelIndex as it was and disables the button.
    if (book.CellText(0, nRow, kColumnUsedMark).empty()) {
        m_state.m_nExcelIndex = nRow;
        m_state.m_bSetParamsEnabled = true;
    } else {
        m_state.m_bSetParamsEnabled = false;
    }
    return nRow;
}

int CUidWorkbook::GetValueInfoFromExcelByIndex(int nStart, int& nFound) {
    xls::WorkbookSession session;
    const xls::Workbook& book = session.Book();
    if (int rc = openFromPathField(session); rc != kWorkbookOk) return rc;
    nFound = -1;
    if (book.SheetCount() == 0) return kPoolNoFree;
    int last = book.LastRow(0);
    // A linear scan from nStart to the last row. When no unmarked UID row exists, nFound stays -1
    // and 51 is returned; this includes an nStart past the end.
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
    return nFound == -1 ? kPoolNoFree : kWorkbookOk;
}

int CUidWorkbook::IsUidUsedInExcel(std::string_view szUid, int& nUsed) {
    xls::WorkbookSession session;
    const xls::Workbook& book = session.Book();
    if (int rc = openFromPathField(session); rc != kWorkbookOk) return rc;
    if (book.SheetCount() == 0) return 0;
    int last = book.LastRow(0);
    for (int row = 1; row <= last; ++row) {
        if (book.IsCellEmpty(0, row, kColumnUid)) continue;
        traceIdentity(book, row);
        if (book.IsCellEmpty(0, row, kColumnUsedMark)) continue;
        std::string uid = book.CellText(0, row, kColumnUid);
        // A cell longer than kMaxUidBytes is compared by its first kMaxUidBytes bytes only.
        if (uid.size() > kMaxUidBytes) uid.resize(kMaxUidBytes);
        if (equalsIgnoringAsciiCase(uid, szUid)) {
            nUsed = 1;
            return 1;
        }
    }
    return 0;
}

int CUidWorkbook::WriteUsedFlagToExcel(int nRow, int nMark) {
    if (m_state.m_strExcelPath.empty()) {
        m_lastError = "no workbook chosen";
        return kWorkbookCreateFailed;
    }
    // Locked from the load to the rename: a mark written by another station meanwhile is kept.
    xls::WorkbookSession session;
    if (!session.Open(toPath(m_state.m_strExcelPath), xls::LockMode::Exclusive, m_lockTimeout)) {
        m_lastError = session.Error();
        // Locked by another program counts as a failed write; a file that does not load as a
        // failed load.
        return session.LastFailure() == xls::WorkbookSession::Failure::Lock ? kWorkbookSaveFailed
                                                                            : kWorkbookCreateFailed;
    }
    xls::Workbook& book = session.Book();
    if (book.SheetCount() == 0) return kWorkbookNoSheet;
    // A write that does not take must not be saved and reported as success.
    if (!book.SetCellText(0, nRow, kColumnUsedMark, nMark == 1 ? kUsedMark : std::string_view{})) {
        m_lastError = book.Error();
        return kWorkbookSaveFailed;
    }
    if (!session.Save()) {
        m_lastError = session.Error();
        return kWorkbookSaveFailed;
    }
    return kWorkbookOk;
}

}  // namespace vexlor
