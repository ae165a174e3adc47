#pragma once
// The identity pool workbook as the UID writer window uses it: one identity per row of the
// first sheet (column B used mark, C UID, D MAC). Each operation opens the file, does its work
// and lets it go, so changes made by other programs in between are always seen. Reads hold the
// workbook's shared lock, writes its exclusive lock from the load to the rename (pool_lock.h);
// a caller that marks several rows at once uses an xls::WorkbookSession of its own. What the
// window shows lives in UidWorkbookState, which the window reads after each call.
#include <chrono>
#include <string>
#include <string_view>

#include "pool/identity_pool.h"
#include "text/user_notifier.h"

namespace vexlor {

namespace xls {
class WorkbookSession;
}

// Result codes: ids of the text table.
inline constexpr int kWorkbookOk = 0;
inline constexpr int kWorkbookNoPath = 27;
inline constexpr int kWorkbookCreateFailed = 49;
inline constexpr int kWorkbookLoadFailed = 50;
inline constexpr int kWorkbookSaveFailed = 55;
// No unused UID left: kPoolNoFree (pool/identity_pool.h), the one name of 51.
inline constexpr int kWorkbookNoSheet = 59;

inline constexpr int kColumnUsedMark = 1;  // B
inline constexpr int kColumnUid = 2;       // C
inline constexpr int kColumnMac = 3;       // D
inline constexpr std::string_view kUsedMark = "已使用";

// Messages of ShowExcelRowByIndex, the same in every interface language.
namespace workbook_text {
inline constexpr std::string_view kSelectFile = "请选择文件";
inline constexpr std::string_view kCreateFailed = "failed to create Excel object!";
inline constexpr std::string_view kLoadFailed = "failed to load excel !";
}  // namespace workbook_text

struct UidWorkbookState {
    std::string m_strPathField;       // read-only path field 1002 (UTF-8)
    std::string m_strExcelPath;       // the path copied from it last
    int m_nExcelIndex = 1;            // current row; -1: none
    int m_nUiLanguage = 0;            // 0 Chinese, 1 English
    std::string m_strUid;             // UID field 1008
    std::string m_strMac;             // MAC field 1009 (hidden)
    bool m_bSetParamsEnabled = true;  // button 1011 (set parameters)
};

class CUidWorkbook {
  public:
    explicit CUidWorkbook(IUserNotifier* notifier = nullptr) : m_notifier(notifier) {}
    virtual ~CUidWorkbook() = default;

    UidWorkbookState& state() { return m_state; }
    const UidWorkbookState& state() const { return m_state; }
    void SetNotifier(IUserNotifier* notifier) { m_notifier = notifier; }
    // How long an operation waits for another station's lock before it fails.
    void SetLockTimeout(std::chrono::milliseconds timeout) { m_lockTimeout = timeout; }

    // The row, or -1; puts the row's UID and MAC into the fields.
    int ShowExcelRowByIndex(int nRow);
    // 0 (nFound: the first unused identity at or after nStart), 27, 49, 50 or 51.
    int GetValueInfoFromExcelByIndex(int nStart, int& nFound);
    // 1 (and nUsed = 1) when szUid stands in a used row; 0 when not; or 27, 49, 50.
    int IsUidUsedInExcel(std::string_view szUid, int& nUsed);
    // nMark 1 writes the used mark, anything else clears it; 0, 49, 55 (also: locked by another
    // station or open for editing in another program) or 59.
    int WriteUsedFlagToExcel(int nRow, int nMark);

    // Why the last operation that failed did so, in the workbook component's words.
    const std::string& LastError() const { return m_lastError; }

  private:
    void notify(std::string_view text);
    // Copies the path field and loads it: kWorkbookOk, kWorkbookNoPath or kWorkbookLoadFailed.
    int openFromPathField(xls::WorkbookSession& session);

    UidWorkbookState m_state;
    IUserNotifier* m_notifier;
    std::string m_lastError;
    std::chrono::milliseconds m_lockTimeout{5000};
};

}  // namespace vexlor
