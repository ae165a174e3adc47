// vexlor-cli workbook show|next|used|mark|unmark: the identity pool operations of the UID writer.
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "pool/uid_workbook.h"
#include "text/lang_text.h"
#include "trace/trace.h"

namespace vexlor::cli {

namespace {

// What ShowExcelRowByIndex would put in a message box, kept to report it as the result.
class LastMessage : public IUserNotifier {
  public:
    // Each message replaces the previous one, so only the last message shown is kept.
    void showMessage(std::string_view text) override { m_text = text; }
    const std::string& text() const { return m_text; }

  private:
    std::string m_text;
};

// fields is merged into the JSON after result and text; update replaces keys of the same name. An
// empty summary prints no summary line.
struct Outcome {
    int result = kWorkbookOk;
    std::string text;  // empty: the table text of `result`
    nlohmann::json fields = nlohmann::json::object();
    std::string summary;  // the line a person reads
};

// When o.text is empty, the text comes from the language table for result. The workbook's
// LastError goes to err only on failure. Any result other than kWorkbookOk exits kExitFailed.
int report(const Outcome& o, const CommonOptions& opts, const CUidWorkbook& ops, std::ostream& out,
           std::ostream& err) {
    std::string text =
        o.text.empty() ? std::string(GetLangText(o.result, ResolveLanguage(opts))) : o.text;
    if (opts.json) {
        nlohmann::json j = {{"result", o.result}, {"text", text}};
        j.update(o.fields);
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        if (!o.summary.empty()) out << o.summary << "\n";
        out << (text.empty() ? "(no text)" : text) << " [result " << o.result << "]\n";
    }
    if (o.result != kWorkbookOk && !ops.LastError().empty()) err << ops.LastError() << "\n";
    return o.result == kWorkbookOk ? kExitOk : kExitFailed;
}

std::string rowLine(int row, const std::string& uid, const std::string& mac, bool used) {
    return "row " + std::to_string(row) + ": UID " + uid + "  MAC " + (mac.empty() ? "-" : mac) +
           (used ? "  used" : "  unused");
}

Outcome show(CUidWorkbook& ops, const LastMessage& box, int row) {
    Outcome o;
    int shown = ops.ShowExcelRowByIndex(row);
    const UidWorkbookState& st = ops.state();
    if (!box.text().empty()) {
        // A message means the row was not shown. The select-file text becomes kWorkbookNoPath, and
        // any other message becomes kWorkbookLoadFailed.
        o.result = box.text() == workbook_text::kSelectFile ? kWorkbookNoPath : kWorkbookLoadFailed;
        o.text = box.text();
        o.fields = {{"row", -1}};
        return o;
    }
    // A negative index leaves the result at kWorkbookOk and reports row -1 with an empty-UID
    // summary.
    if (shown < 0) {
        o.fields = {{"row", -1}};
        o.summary = "row " + std::to_string(row) + ": no identity (empty UID cell)";
        return o;
    }
    // A row counts as used when the state disables set parameters for it.
    bool used = !st.m_bSetParamsEnabled;
    o.fields = {{"row", shown}, {"uid", st.m_strUid}, {"mac", st.m_strMac}, {"used", used}};
    o.summary = rowLine(shown, st.m_strUid, st.m_strMac, used);
    return o;
}

Outcome next(CUidWorkbook& ops, int from) {
    Outcome o;
    int found = -1;
    // found stays -1 unless the search sets it, and the row field is reported even on failure.
    o.result = ops.GetValueInfoFromExcelByIndex(from, found);
    o.fields = {{"row", found}};
    if (o.result == kWorkbookOk) {
        const UidWorkbookState& st = ops.state();
        o.fields.update({{"uid", st.m_strUid}, {"mac", st.m_strMac}, {"used", false}});
        o.summary = rowLine(found, st.m_strUid, st.m_strMac, false);
    }
    return o;
}

Outcome used(CUidWorkbook& ops, const std::string& uid) {
    Outcome o;
    int flag = 0;
    int rc = ops.IsUidUsedInExcel(uid, flag);
    // Return codes 0 and 1 both count as success; only flag == 1 means the UID is used. Any other
    // code passes through as the result.
    o.result = (rc == 0 || rc == 1) ? kWorkbookOk : rc;
    o.fields = {{"uid", uid}};
    if (o.result == kWorkbookOk) {
        o.fields["used"] = flag == 1;
        o.summary = uid + (flag == 1 ? ": used" : ": not used");
    }
    return o;
}

Outcome mark(CUidWorkbook& ops, const std::string& file, int row, bool set) {
    Outcome o;
    // mark also sets m_strExcelPath to the file before writing; the other subcommands only set
    // m_strPathField, in runWorkbook.
    ops.state().m_strExcelPath = file;
    o.result = ops.WriteUsedFlagToExcel(row, set ? 1 : 0);
    o.fields = {{"row", row}};
    if (o.result == kWorkbookOk)
        o.summary = "row " + std::to_string(row) + (set ? ": marked used" : ": mark cleared");
    return o;
}

// Exactly one subcommand is required, and fallthrough lets --json, --lang and --trace follow it.
// Because only one is parsed, exactly one of the assignments below runs. --from defaults to 1,
// which skips header row 0.
int runWorkbook(const Args& args, std::ostream& out, std::ostream& err) {
    CLI::App app{
        "Identity pool workbook (Excel 97-2003 .xls): first sheet, row 0 header; from row 1\n"
        "column B used mark, C UID, D MAC. Rows are counted from 0.",
        "vexlor-cli workbook"};
    app.require_subcommand(1, 1);
    app.fallthrough();
    CommonOptions opts;
    AddJsonOption(app, opts);
    AddLangOption(app, opts);
    AddTraceOption(app, opts);
    std::string file, uid;
    int row = 0, from = 1;
    auto* cShow = app.add_subcommand("show", "show one row: UID, MAC, used or not");
    auto* cNext = app.add_subcommand("next", "find the first unused identity");
    auto* cUsed = app.add_subcommand("used", "is this UID in a used row?");
    auto* cMark = app.add_subcommand("mark", "mark a row used (writes \"已使用\" into column B)");
    auto* cUnmark = app.add_subcommand("unmark", "clear the used mark of a row");
    for (CLI::App* c : {cShow, cNext, cUsed, cMark, cUnmark})
        c->add_option("FILE", file, "the workbook (.xls)")->required();
    for (CLI::App* c : {cShow, cMark, cUnmark})
        c->add_option("ROW", row, "row index (0 is the header row)")->required();
    cNext->add_option("--from", from, "first row to look at (default 1)");
    cUsed->add_option("UID", uid, "the UID (letters compared ignoring case)")->required();
    if (auto code = Parse(app, args, out, err)) return *code;
    if (opts.trace) EnableTrace();

    LastMessage box;
    // The same LastMessage is the workbook's notifier and is later read by show, so it must
    // outlive ops.
    CUidWorkbook ops(&box);
    ops.state().m_strPathField = file;
    ops.state().m_nUiLanguage = ResolveLanguage(opts);
    Outcome o;
    if (cShow->parsed()) o = show(ops, box, row);
    if (cNext->parsed()) o = next(ops, from);
    if (cUsed->parsed()) o = used(ops, uid);
    if (cMark->parsed()) o = mark(ops, file, row, true);
    if (cUnmark->parsed()) o = mark(ops, file, row, false);
    return report(o, opts, ops, out, err);
}

const Command kCommands[] = {
    {"workbook", "identity pool workbook: show, next, used, mark, unmark", runWorkbook},
};

}  // namespace

const std::span<const Command> kWorkbookCommands{kCommands};

}  // namespace vexlor::cli
