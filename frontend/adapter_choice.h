#pragma once
// The adapter box of a window: one entry per offered adapter and, after them, "All adapters"
// when at least two adapters would take part in it (the loopback adapter only when the window
// was asked to search there). Both windows fill their box and search from it through these
// calls, so the same adapters give the same entries and the same searches.
#include <optional>
#include <string>
#include <vector>

#include "discovery/net_card_info.h"
#include "discovery/search_session.h"
#include "frontend/all_adapters.h"
#include "frontend/window_batch.h"

namespace vexlor {
class IUserNotifier;
}

namespace vexlor::frontend {

class AdapterChoice {
  public:
    AdapterChoice() = default;
    AdapterChoice(std::vector<NetCardEntry> offered, bool allWithLoopback);

    // The box's entries in order, in the window's language.
    std::vector<std::string> labels(int language) const;
    int entryCount() const { return int(m_adapters.size() + (m_all.empty() ? 0 : 1)); }
    bool isAll(int entry) const { return !m_all.empty() && entry == int(m_adapters.size()); }
    // The adapter of an entry of its own; null for "All adapters" and for no entry.
    const NetCardEntry* adapterOf(int entry) const;
    // The adapters a search from `entry` uses, in order (none for no entry).
    std::vector<NetCardEntry> searchedFrom(int entry) const;
    const std::vector<NetCardEntry>& adapters() const { return m_adapters; }

  private:
    std::vector<NetCardEntry> m_adapters;
    std::vector<NetCardEntry> m_all;  // empty: no "All adapters" entry
};

// How a window searches: its ports, collection time and broadcast address (empty: by the
// adapter).
struct WindowSearch {
    SearchOptions options;
    int port = kSearchPort;
    int fallbackPort = kSearchFallbackPort;
    std::string broadcast;
};

// One search per adapter, all at the same time, each on an engine of its own bound to its
// adapter, merged by MAC (SearchAllAdapters). `notifier` is told what an engine must tell
// the user (a port in use). Returns when every search has ended.
FleetList SearchFromEach(const std::vector<NetCardEntry>& adapters, const WindowSearch& search,
                         IUserNotifier* notifier);

// Where the devices of a search answered: those of `fleet` (every adapter at once), or when
// it is empty every one of `rows` devices on `single` (a search from one adapter).
ListedAdapters ListedFrom(const FleetList& fleet, const NetCardEntry* single, size_t rows);

// Where the listed devices answered as a batch from box entry `entry` sees them: with "All
// adapters" those of the search that listed them, else the chosen adapter alone.
ListedAdapters ListedFor(const AdapterChoice& choice, int entry, const ListedAdapters& searched);

}  // namespace vexlor::frontend
