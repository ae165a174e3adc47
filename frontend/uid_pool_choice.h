#pragma once
// The UID writer window's identity pool, as both UID writer windows (Qt, Win32) choose it: the
// workbook, or a database that several stations share. The pool lives on the work's thread,
// where every operation on it runs; the database is connected and counted off the window
// thread too (each wait bounded by the connection's time-outs), and the window's pump takes
// the results. The status line under the pool controls shows the station and the pool's free,
// reserved and used rows, or why the pool cannot be used. Used on the window's thread only.
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "text/pool_text.h"
#include "uidwriter/pool_factory.h"
#include "uidwriter/uid_writer_work.h"

namespace vexlor::frontend {

// What a read of the pool's counts found.
struct PoolCountsRead {
    int code = 0;
    PoolCounts counts;
    std::string error;
    std::string station;
};

class UidPoolChoice {
  public:
    // What the window shows; each is called on the window's thread.
    struct View {
        std::function<void(const std::string& text)> message;  // a message box
        // The status line, whether it tells an error, and its tool tip (reservations by
        // station).
        std::function<void(const std::string& text, bool error, const std::string& tip)> status;
        // The Connect button may be pressed (a database chosen, none connecting).
        std::function<void(bool enabled)> connectEnabled;
    };
    using Opener = std::function<OpenedPool(const PoolSource&)>;

    // `station`: the identity log's station name, empty: the host's; `open`: empty,
    // OpenIdentityPool.
    UidPoolChoice(std::shared_ptr<CUidWriterWork> work, View view, int uiLanguage,
                  std::string station = {}, Opener open = {});
    // Hands a connection or a count still on its way to the work's thread, which ends it.
    ~UidPoolChoice();

    // The window's pool fields, whenever they change: the source, the workbook's path, the
    // database's URL.
    void setFields(bool database, std::string workbook, std::string url);
    bool database() const { return m_database; }
    // The chosen source (the key the work's pool is known by).
    std::string key() const;
    // The work holds the chosen pool.
    bool held() const { return !m_heldKey.empty() && m_heldKey == key(); }

    // Connect: opens the chosen database off the window thread unless it is held; `busy`: an
    // automatic pass or set parameters still uses the open pool.
    void connect(bool busy);
    // Whether the work holds the chosen pool; a database not connected yet is connected (and
    // the command is to be given again).
    bool ready(bool busy);
    // Runs `then` on the work's thread once it holds the chosen pool (a workbook is opened
    // there first); a pool that cannot be opened is reported instead (quiet: the status line
    // only) and `failed` runs on the window's thread.
    void with(std::function<void(CUidWriterWork&)> then, bool quiet,
              std::function<void()> failed = {});
    // Reads the counts again (on the work's thread, or off the window thread for a database).
    void refreshStatus();
    // The window's pump: takes a finished connection (unless `busy` now) and counts.
    void pump(bool busy);

  private:
    void take(OpenedPool opened, const std::string& key, bool busy);
    void taken(const std::string& key, const std::string& station,
               const std::vector<std::string>& notices);
    void failed(int code, const std::string& error, const std::string& key, bool quiet);
    void showCounts(const PoolCountsRead& read);
    void showError(const std::string& why);
    std::string text(PoolText id) const;

    std::shared_ptr<CUidWriterWork> m_work;
    View m_view;
    int m_lang;
    std::string m_station;
    Opener m_open;
    bool m_database = false;
    std::string m_workbook, m_url;
    std::string m_heldKey;  // key() of the pool the work holds
    std::string m_heldStation;
    std::future<OpenedPool> m_opening;
    std::string m_openingKey;
    std::future<PoolCountsRead> m_countsRead;
    std::string m_countsKey;     // the pool those counts are of
    bool m_countsAgain = false;  // the pool changed while its counts were being read
};

}  // namespace vexlor::frontend
