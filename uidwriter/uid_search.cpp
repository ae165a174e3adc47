/*
 * Runs the UID writer's device search and turns its records into list text. RunUidSearchFrom
 * builds a new engine from a setup, listens to the engine's messages through a local notifier, and
 * passes the engine to RunUidSearch, which resets the list with the MAC-and-IP merge rule before
 * it searches. A failed search becomes the port-in-use code only when the engine showed that
 * message.
 */
#include "uidwriter/uid_search.h"

#include <atomic>
#include <cstdio>

#include "discovery/search_codec.h"
#include "text/lang_text.h"
#include "text/uid_text.h"

namespace vexlor {

int RunUidSearch(SearchIPC& engine, CDeviceList& list, std::chrono::milliseconds collect) {
    // Assigning a new list both empties it and sets its merge rule, so rows from an earlier search
    // never mix in.
    list = CDeviceList(MergeRule::ByMacAndIp);
    SearchOptions options;
    options.requestCode = kSearchRequestUid;
    options.collect = collect;
    return RunSearch(engine, options, list);
}

namespace {
// Remembers that the engine found both ports taken (its only message).
class PortNotice : public IUserNotifier {
  public:
    void showMessage(std::string_view text) override {
        // Only an exact match with the fixed text sets the flag; any other message is dropped.
        if (text == fixed_text::kPortInUse) m_portInUse = true;
    }
    bool portInUse() const { return m_portInUse; }

  private:
    std::atomic<bool> m_portInUse{false};
};
}  // namespace

int RunUidSearchFrom(const UidSearchSetup& setup, CDeviceList& list) {
    SearchIPC engine;
    PortNotice notice;
    engine.SetNotifier(&notice);
    engine.SetBindIPAddr(setup.bindIp);
    // An empty broadcast leaves the engine's own address choice in place.
    if (!setup.broadcast.empty()) engine.SetBroadcastAddress(setup.broadcast);
    engine.SetPorts(setup.port, setup.fallbackPort);
    const int result = RunUidSearch(engine, list, setup.collect);
    // The notice changes only a failure: with the notice, a result of 5 becomes 7, while a
    // successful result is returned unchanged even if the message came.
    return result != kSearchOk && notice.portInUse() ? kUidSearchPortInUse : result;
}

std::string UidSearchFailureText(int result, int uiLanguage) {
    return result == kUidSearchPortInUse
               ? UidText(UidTextId::PortInUse, uiLanguage)
               : UidText(UidTextId::SearchFailed, uiLanguage, {std::to_string(result)});
}

std::string ReleaseDateText(const CamInfo& c) {
    char buf[96];
    // Six ints of at most 11 characters each, plus five separators, fit in 96 bytes even when a
    // field is out of range.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.nYear, c.nMonth, c.nDay,
                  c.nHour, c.nMinute, c.nSecond);
    return buf;
}

std::array<std::string, 6> UidListRow(const CamInfo& c, size_t row) {
    // `row` is zero-based, so row 0 is shown as "1".
    return {std::to_string(row + 1), FieldText(c.szUID),     FieldText(c.szIp),
            FieldText(c.szMac),      FieldText(c.szDevType), ReleaseDateText(c)};
}

}  // namespace vexlor
