/*
 * Bridges the UID writer work's thread and a window. The installed hooks run on the work's thread,
 * copy what a job ended with, and Publish a call of the window's function, so that function runs
 * on the window's thread. BeginSetParams goes through UidPoolChoice::with, so the pool is in place
 * before CSetParams is built. LatestRowRead numbers each row read so that only the newest one
 * reaches the window.
 */
#include "frontend/uid_writer_window.h"

#include "maintenance/result_codes.h"
#include "text/lang_text.h"
#include "text/uid_text.h"

namespace vexlor::frontend {

void InstallUidWindowHooks(CUidWriterWork& owner, UidWindowHooks shown) {
    // Posted so that the hook fields are assigned on the work's thread, the only thread that calls
    // them.
    owner.Post([shown = std::move(shown)](CUidWriterWork& w) {
        w.hooks.setParamsEnded = [shown](CUidWriterWork& work) {
            work.Publish(
                [shown, result = work.setParams->Result(), row = work.setParams->Identity().nRow] {
                    shown.setParamsEnded(result, row);
                });
        };
        w.hooks.typedEnded = [shown](CUidWriterWork& work, int result, const std::string& why) {
            work.Publish([shown, result, why] { shown.typedEnded(result, why); });
        };
        w.hooks.restartEnded = [shown](CUidWriterWork& work, int result) {
            work.Publish(
                [shown, result, mac = std::string(TextOf(work.restartJob.m_updateInfo.szSrcMac))] {
                    shown.restartEnded(result, mac);
                });
        };
        // What changed since the last turn; a quiet turn publishes nothing.
        w.hooks.autoTicked = [shown, watch = std::make_shared<AutoWatch>()](CUidWriterWork& work) {
            if (auto turn = watch->Turn(*work.autoAssign))
                work.Publish([shown, t = std::move(*turn)] { shown.autoTurn(t); });
        };
    });
}

std::vector<std::string> TypedEndMessages(int result, const std::string& logError, int lang) {
    // The logging error's message comes first and the result's text second; kResultOk with no log
    // error gives no message.
    std::vector<std::string> out;
    if (!logError.empty())
        out.push_back(UidText(UidTextId::TypedResultNotLogged, lang, {logError}));
    if (result != kResultOk) out.emplace_back(GetLangText(result, lang));
    return out;
}

std::string RestartEndLine(int result, const std::string& mac, int lang) {
    return result == kResultOk
               ? UidText(UidTextId::RestartSent, lang, {mac})
               : UidText(UidTextId::RestartFailed, lang, {mac, GetLangText(result, lang)});
}

void BeginSetParams(UidPoolChoice& pool, const SetParamsInput& in,
                    const MaintenanceOptions& options,
                    std::function<void(int rc, const std::string& refusal)> begun,
                    std::function<void()> failed) {
    pool.with(
        [in, options, begun](CUidWriterWork& w) {
            // Each call builds a new CSetParams over the pool the work holds, replacing any
            // earlier one.
            w.setParams = std::make_unique<CSetParams>(w.pool.get(), options, w.notifier());
            const int rc = w.setParams->Begin(in);
            w.Publish([begun, rc, why = w.setParams->Refusal()] { begun(rc, why); });
        },
        false, std::move(failed));
}

void LatestRowRead::Read(CUidWriterWork& work, const UidWorkbookState& fields, int row,
                         std::function<void(const UidWorkbookState&)> shown) {
    // For example, reads 1 and 2 posted quickly: job 1 finds latest at 2 and reads nothing, and
    // job 2 reads and is shown only if m_reads is still 2.
    const int read = ++m_reads;
    m_latest->store(read, std::memory_order_release);
    work.Post(
        [this, read, fields, row, latest = m_latest, shown = std::move(shown)](CUidWriterWork& w) {
            if (latest->load(std::memory_order_acquire) != read) return;  // a newer one comes
            w.Publish([this, read, shown, state = w.ReadRow(fields, row)] {
                // This second check drops a row when a newer Read or a Cancel came after the row
                // was read.
                if (read == m_reads) shown(state);
            });
        });
}

void LatestRowRead::Cancel() {
    // Bumping both counters makes every read already posted fail both checks.
    m_latest->store(++m_reads, std::memory_order_release);
}

}  // namespace vexlor::frontend
