#pragma once
// The UID writer's device search: request 0xA4, replies B4/C4 merged by MAC and IP together
// (a device answering twice from one address keeps one row; the same MAC at two addresses
// gives two rows), and the texts of its device list.
#include <array>
#include <chrono>
#include <string>

#include "discovery/device_list.h"
#include "discovery/search_ipc.h"
#include "discovery/search_session.h"

namespace vexlor {

// Runs one search on `engine` (already bound to an adapter) into `list`, which is emptied
// first and gets the UID writer's merge rule. Returns the engine's result (0, 5 or 6).
int RunUidSearch(SearchIPC& engine, CDeviceList& list,
                 std::chrono::milliseconds collect = kSearchCollectTime);

// Where the UID writer searches from; copied into the search's own thread.
struct UidSearchSetup {
    std::string bindIp;
    std::string broadcast;  // empty: by the adapter
    int port = kSearchPort;
    int fallbackPort = kSearchFallbackPort;
    std::chrono::milliseconds collect = kSearchCollectTime;
};
// RunUidSearchFrom's answer when both search ports are taken by other programs.
inline constexpr int kUidSearchPortInUse = 7;
// A search of its own engine; the engine's result, or kUidSearchPortInUse.
int RunUidSearchFrom(const UidSearchSetup& setup, CDeviceList& list);
// What the operator is told when a search did not run, in the interface language.
std::string UidSearchFailureText(int result, int uiLanguage);

// "YYYY-MM-DD hh:mm:ss" of the record's release date.
std::string ReleaseDateText(const CamInfo& c);

// The six columns of list row `row`: number (row + 1), UID, IP, MAC, device type, release date.
std::array<std::string, 6> UidListRow(const CamInfo& c, size_t row);

// A record's text field up to its NUL, never past its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') ++n;
    return std::string(field, n);
}

}  // namespace vexlor
