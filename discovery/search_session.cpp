/*
 * Runs one search on a SearchIPC and merges accepted replies into a CDeviceList through a
 * Collector passed as the callback's user pointer; the listener is joined before the Collector
 * leaves scope.
 */
#include "discovery/search_session.h"

#include <thread>

#include "discovery/search_codec.h"

namespace vexlor {

namespace {
struct Collector {
    CDeviceList* list;
    uint8_t request;
};

void onReply(int code, CamInfo* record, void* user) {
    auto* c = static_cast<Collector*>(user);
    if (c == nullptr || record == nullptr) return;
    // A request other than kSearchRequestUid accepts B3 and C3, so replies of the other pair are
    // ignored.
    bool accepted = c->request == kSearchRequestUid ? (code == kReplyB4 || code == kReplyC4)
                                                    : (code == kReplyB3 || code == kReplyC3);
    if (accepted) c->list->MergeCamInfo(*record, static_cast<uint8_t>(code));
}
}  // namespace

int RunSearch(SearchIPC& engine, const SearchOptions& options, CDeviceList& list) {
    Collector collector{&list, options.requestCode};
    engine.m_pfnCallback.store(onReply);
    engine.m_pUser.store(&collector);
    engine.m_bStop.store(0);
    if (!engine.StartListen()) {
        engine.m_pfnCallback.store(nullptr);
        engine.m_pUser.store(nullptr);
        return kSearchSocketFailed;
    }
    auto request = BuildSearchRequest(options.requestCode);
    engine.SetSearchData(request);
    int result = engine.StartSearch();
    // Collects only after a good start; on failure StopListen still runs to release the socket.
    if (result == kSearchOk) std::this_thread::sleep_for(options.collect);
    // The list is read only after the listener has been joined.
    engine.StopListen();
    engine.m_pUser.store(nullptr);
    return result;
}

}  // namespace vexlor
