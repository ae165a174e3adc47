/*
 * Keeps the window's pool choice in step with the pool the work actually holds. setFields records
 * the source, and key() names it. connect or ready start a database open on an async future, and
 * the window's pump collects it and hands the pool to the work through take. with posts a job that
 * opens a workbook on the work's thread before running the caller's step. refreshStatus counts
 * rows on the work's thread for a workbook, or on a second future for a database, and showCounts
 * draws the result. m_heldKey changes only in taken, so held() becomes true only after the work
 * has reported the pool.
 */
#include "frontend/uid_pool_choice.h"

#include <string_view>
#include <utility>

#include "text/batch_text.h"
#include "text/lang_text.h"
#include "text/pool_text.h"

namespace vexlor::frontend {

namespace {

// The prefixes make key() differ between a database and a workbook of the same text; failed and
// refreshStatus tell them apart by the "db:" prefix alone.
constexpr std::string_view kKeyDatabase = "db:";
constexpr std::string_view kKeyWorkbook = "xls:";
// Passed to failed in place of choice.code when the pool is busy, so failed can show the busy
// message instead of an error.
constexpr int kPoolBusy = -1;

// An empty (invalid) future counts as not finished, and a zero wait never blocks, so pump can poll
// both futures on every turn.
template <typename T>
bool finished(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// For example, "  db1 \n" gives "db1", and a string of only blanks gives an empty string, which
// connect then refuses with EnterUrl.
std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

UidPoolChoice::UidPoolChoice(std::shared_ptr<CUidWriterWork> work, View view, int uiLanguage,
                             std::string station, Opener open)
    : m_work(std::move(work)),
      m_view(std::move(view)),
      m_lang(uiLanguage),
      m_station(std::move(station)),
      m_open(open ? std::move(open) : Opener(OpenIdentityPool)) {}

UidPoolChoice::~UidPoolChoice() {
    // A future of std::async waits where it is destroyed: there, not here.
    auto opening = std::make_shared<decltype(m_opening)>(std::move(m_opening));
    auto counts = std::make_shared<decltype(m_countsRead)>(std::move(m_countsRead));
    // The job does nothing; it only owns the two futures until the work's thread drops it.
    m_work->Post([opening, counts](CUidWriterWork&) {});
}

std::string UidPoolChoice::text(PoolText id) const {
    return std::string(GetPoolText(id, m_lang));
}

void UidPoolChoice::setFields(bool database, std::string workbook, std::string url) {
    m_database = database;
    m_workbook = std::move(workbook);
    m_url = trimmed(std::move(url));
    // Connect stays disabled while an open is pending, so at most one connection runs at a time.
    if (m_view.connectEnabled) m_view.connectEnabled(m_database && !m_opening.valid());
}

// For example, URL "srv/p" gives "db:srv/p", and workbook "a.xls" gives "xls:a.xls".
std::string UidPoolChoice::key() const {
    return m_database ? std::string(kKeyDatabase) + m_url : std::string(kKeyWorkbook) + m_workbook;
}

void UidPoolChoice::connect(bool busy) {
    // The checks run in order: a workbook or a pending open does nothing, an empty URL is asked
    // for, a held pool only refreshes, and a busy work refuses; only then is a connection started.
    if (!m_database || m_opening.valid()) return;
    if (m_url.empty()) return m_view.message(text(PoolText::EnterUrl));
    if (held()) return refreshStatus();
    if (busy) return m_view.message(text(PoolText::Busy));
    PoolSource source;
    source.database = m_url;
    source.station = m_station;
    source.reconnectInBackground = true;  // no call of the pool waits for a reconnection
    // Remembered so that take can drop the result if the choice changed while connecting.
    m_openingKey = key();
    // The opener is copied into the task so that it needs nothing of this object, and the result
    // waits in m_opening until pump.
    m_opening = std::async(std::launch::async, [source, open = m_open] { return open(source); });
    if (m_view.connectEnabled) m_view.connectEnabled(false);
    m_view.status(text(PoolText::Connecting), false, {});
}

bool UidPoolChoice::ready(bool busy) {
    if (!m_database || held()) return true;
    if (m_opening.valid())  // connected off the window thread: the command is given again
        m_view.message(text(PoolText::NotConnected));
    else
        connect(busy);
    return false;
}

void UidPoolChoice::with(std::function<void(CUidWriterWork&)> then, bool quiet,
                         std::function<void()> failedToo) {
    const std::string k = key();
    PoolSource source;
    source.workbook = m_workbook;
    source.station = m_station;
    Opener open = m_open;
    // A database is never connected on the work's thread: the opener yields an empty OpenedPool,
    // so the work has to serve it from a pool already taken under key `k`.
    if (m_database)  // connected off the window thread (Connect)
        open = [](const PoolSource&) { return OpenedPool{}; };
    m_work->Post([this, k, source, open, then, quiet, failedToo](CUidWriterWork& w) {
        const CUidWriterWork::PoolChoice choice = w.UsePool(k, source, open);
        if (!choice.ready)
            return w.Publish([this, k, quiet, failedToo, choice] {
                failed(choice.busy ? kPoolBusy : choice.code, choice.error, k, quiet);
                if (failedToo) failedToo();
            });
        // The window learns the newly opened pool's key and station before `then` runs.
        if (choice.opened)
            w.Publish([this, k, station = w.pool->Station(), notices = choice.notices] {
                taken(k, station, notices);
            });
        then(w);
    });
}

void UidPoolChoice::take(OpenedPool opened, const std::string& k, bool busy) {
    // The choice changed, or a pass started on another pool, while this one was connecting.
    if (k != key() || busy) return refreshStatus();
    if (!opened.pool) return failed(opened.code, opened.error, k, false);
    // The unique_ptr is wrapped in a shared_ptr so that the posted lambda stays copyable, as
    // std::function needs.
    auto pool = std::make_shared<std::unique_ptr<IIdentityPool>>(std::move(opened.pool));
    m_work->Post([this, pool, k, notices = opened.notices](CUidWriterWork& w) {
        // If the work does not take the pool, m_heldKey stays as it was and only the status is
        // redrawn.
        if (!w.TakePool(k, std::move(*pool)).ready) return w.Publish([this] { refreshStatus(); });
        w.Publish([this, k, station = w.pool->Station(), notices] { taken(k, station, notices); });
    });
}

void UidPoolChoice::taken(const std::string& k, const std::string& station,
                          const std::vector<std::string>& notices) {
    m_heldKey = k;
    m_heldStation = station;
    for (const std::string& n : notices) m_view.message(n);
    refreshStatus();
}

void UidPoolChoice::failed(int code, const std::string& error, const std::string& k, bool quiet) {
    if (code == kPoolBusy) {
        if (!quiet) m_view.message(text(PoolText::Busy));
        return;
    }
    // Except for busy, the status line always shows the error; quiet only suppresses the message
    // box.
    showError(error);
    if (quiet) return;
    if (k.starts_with(kKeyDatabase))
        m_view.message(FillArgs(text(PoolText::CannotUse), {error}));
    else
        m_view.message(std::string(GetLangText(code, m_lang)) + " (" + error + ")");
}

void UidPoolChoice::refreshStatus() {
    if (!held()) {
        if (m_opening.valid()) return;  // "connecting" stays
        const std::string station = m_station.empty() ? DefaultStationName() : m_station;
        return m_view.status(FillArgs(text(PoolText::NoPool), {station}), false, {});
    }
    if (!m_heldKey.starts_with(kKeyDatabase)) {  // the workbook: read under its lock, there
        // The key is checked on both threads, so counts of a pool replaced meanwhile are never
        // read or shown.
        m_work->Post([this, k = m_heldKey](CUidWriterWork& w) {
            if (!w.pool || w.poolKey != k) return;
            PoolCountsRead read;
            read.code = w.pool->Counts(read.counts);
            if (read.code != 0) read.error = w.pool->LastError();
            read.station = w.pool->Station();
            w.Publish([this, read, k] {
                if (k == m_heldKey) showCounts(read);
            });
        });
        return;
    }
    // Only one database count runs at a time; a request during it sets m_countsAgain, and pump
    // then counts once more.
    if (m_countsRead.valid()) {
        m_countsAgain = true;
        return;
    }
    PoolSource source;
    // The URL is recovered by stripping "db:" from the held key.
    source.database = m_heldKey.substr(kKeyDatabase.size());
    m_countsKey = m_heldKey;
    m_countsRead = std::async(std::launch::async, [source, station = m_heldStation] {
        PoolCountsRead read;
        read.code = ReadDatabaseCounts(source, read.counts, read.error);
        read.station = station;
        return read;
    });
}

void UidPoolChoice::showCounts(const PoolCountsRead& read) {
    if (read.code != 0) return showError(read.error);
    const PoolCounts& c = read.counts;
    std::string status =
        FillArgs(text(PoolText::Status), {read.station, std::to_string(c.nFree),
                                          std::to_string(c.nReserved), std::to_string(c.nUsed)});
    // For example, counts 10 free, 2 reserved, 5 used and 1 aside give the Status text followed by
    // the Aside text; with no rows aside, no Aside text is added.
    if (c.nAside > 0) status += FillArgs(text(PoolText::Aside), {std::to_string(c.nAside)});
    std::string byStation;
    // The tool tip holds one ReservedBy line per station, separated by newlines.
    for (const auto& [station, n] : c.reservedByStation)
        byStation += (byStation.empty() ? "" : "\n") +
                     FillArgs(text(PoolText::ReservedBy), {station, std::to_string(n)});
    m_view.status(status, false, byStation);
}

void UidPoolChoice::showError(const std::string& why) {
    m_view.status(FillArgs(text(PoolText::CannotUse), {why}), true, {});
}

void UidPoolChoice::pump(bool busy) {
    if (finished(m_opening)) {
        OpenedPool opened = m_opening.get();
        if (m_view.connectEnabled) m_view.connectEnabled(m_database);
        // The Connect button is enabled again before take, since take may refuse a result that has
        // gone stale.
        take(std::move(opened), m_openingKey, busy);
    }
    if (finished(m_countsRead)) {
        const PoolCountsRead read = m_countsRead.get();
        if (m_countsKey == m_heldKey) showCounts(read);
        // For example, counts of "db:A" that arrive after "db:B" was taken are not shown, and
        // "db:B" is counted instead.
        if (std::exchange(m_countsAgain, false) || m_countsKey != m_heldKey) refreshStatus();
    }
}

}  // namespace vexlor::frontend
