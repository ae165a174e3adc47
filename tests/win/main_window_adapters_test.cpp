// The Win32 main window's "All adapters": the box's entry from the shared layer, one search per
// adapter at once, each device listed once with its adapter, a batch through it.
#include "tests/win/window_fixture.h"
#include "text/batch_text.h"
#include "text/fleet_text.h"
#include "text/lang_text.h"

namespace vexlor::testing {
namespace {

using win::kIdList;

constexpr int kStatusColumn = 4, kAdapterColumn = 6;

std::string boxEntry(HWND box, int index) {
    wchar_t text[256] = L"";
    SendMessageW(box, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return Narrow(text);
}

TEST_F(MainWindowTest, AllAdaptersListsEachDeviceOnceWithItsAdapterAndRunsABatch) {
    open(kLangEnglish, [](win::WndOptions& o) {
        // Two adapters on loopback: both hear the fleet, each device counts for the first. Both
        // at 127.0.0.1 (the second search takes the fallback port): under Wine a search bound
        // to 127.0.0.2 was refused as a port in use.
        o.adapters = std::vector<NetCardEntry>{{"lo", "127.0.0.1", "255.0.0.0", "", "", ""},
                                               {"lo2", "127.0.0.1", "255.0.0.0", "", "", ""}};
        o.allWithLoopback = true;
    });
    HWND box = m_driver->control(win::kIdAdapterBox);
    ASSERT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(boxEntry(box, 2), FleetText(FleetTextId::AllAdapters, kLangEnglish));
    m_driver->pick(win::kIdAdapterBox, 2);
    searchFleet();
    EXPECT_EQ(m_driver->rows(kIdList), int(m_fleet.size()));  // each device once
    for (const std::string& ip : m_fleet)
        EXPECT_EQ(m_driver->cell(kIdList, rowOf(ip), kAdapterColumn), "127.0.0.1") << ip;
    const int row = rowOf(m_fleet[0]);
    m_driver->tickRow(kIdList, row, true);
    ASSERT_TRUE(m_driver->press(win::kIdReboot));
    const std::string sent = BatchText(BatchTextId::StateRestartSent, kLangEnglish);
    const bool ended = WaitFor(
        [&] {
            return m_driver->findBox() != nullptr ||
                   m_driver->cell(kIdList, row, kStatusColumn) == sent;
        },
        60s);
    if (HWND b = m_driver->findBox()) FAIL() << "a box came: " << WindowDriver::boxText(b);
    EXPECT_TRUE(ended) << m_driver->cell(kIdList, row, kStatusColumn);
    // The box relabels its entry with the window's language.
    m_driver->pick(win::kIdUiLanguage, kLangChinese);
    ASSERT_TRUE(WaitFor(
        [&] { return boxEntry(box, 2) == FleetText(FleetTextId::AllAdapters, kLangChinese); }));
    EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 2);
}

}  // namespace
}  // namespace vexlor::testing
