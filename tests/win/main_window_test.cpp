// The Win32 main window worked by its window messages against the simulator on loopback.
#include <fstream>
#include <sstream>

#include "frontend/batch_order.h"
#include "tests/maintenance/tar_builder.h"
#include "tests/win/window_fixture.h"
#include "text/lang_text.h"

namespace vexlor::testing {
namespace {

using win::kIdList;

constexpr int kIpColumn = 1, kMacColumn = 2, kStatusColumn = 4;

TEST_F(MainWindowTest, SearchListsTheDevices) {
    open();
    // The adapter's mask, and the gateway given for an adapter without one (a batch IP change
    // needs both fields).
    EXPECT_EQ(m_driver->address(win::kIdMaskField), "255.0.0.0");
    EXPECT_EQ(m_driver->address(win::kIdGatewayField), "127.0.0.1");
    searchFleet();
    EXPECT_EQ(m_driver->rows(kIdList), int(m_fleet.size()));
    for (const std::string& ip : m_fleet) {
        const int row = rowOf(ip);
        ASSERT_GE(row, 0) << ip;
        EXPECT_EQ(m_driver->cell(kIdList, row, kMacColumn).size(), 17u) << ip;
        EXPECT_EQ(m_driver->cell(kIdList, row, kStatusColumn), GetLangText(45, kLangEnglish));
    }
}

TEST_F(MainWindowTest, UpgradeOfTwoDevicesEndsWithBothSucceeded) {
    ASSERT_GE(m_fleet.size(), 2u);
    const std::filesystem::path package = m_folder / "fw.tar";
    TarEntry xml{"Install.xml", {'<', 'I', '/', '>'}, '0', ""};
    TarEntry image{"u-boot.bin.img", Bytes(200000, 7), '0', ""};
    WriteFile(package.string(), BuildTar({xml, image}));
    open();
    searchFleet();
    const int first = rowOf(m_fleet[0]), second = rowOf(m_fleet[1]);
    m_driver->tickRow(kIdList, first, true);
    m_driver->tickRow(kIdList, second, true);
    ASSERT_EQ(m_driver->chooseFile(win::kIdBrowse, package.string()), "");
    ASSERT_TRUE(WaitFor([&] { return !m_driver->text(win::kIdPath).empty(); }))
        << "the package was not taken";
    ASSERT_TRUE(m_driver->press(win::kIdUpgrade));
    const std::string done(GetLangText(47, kLangEnglish));  // "Updataed"
    const bool ended = WaitFor(
        [&] {
            return m_driver->findBox() != nullptr ||
                   (m_driver->cell(kIdList, first, kStatusColumn) == done &&
                    m_driver->cell(kIdList, second, kStatusColumn) == done);
        },
        90s);
    if (HWND box = m_driver->findBox()) FAIL() << "a box came: " << WindowDriver::boxText(box);
    ASSERT_TRUE(ended) << m_driver->cell(kIdList, first, kStatusColumn) << " / "
                       << m_driver->cell(kIdList, second, kStatusColumn);
    // The third device was not ticked: it stays idle. The batch ends: Stop is disabled.
    if (m_fleet.size() > 2) {
        EXPECT_EQ(m_driver->cell(kIdList, rowOf(m_fleet[2]), kStatusColumn),
                  GetLangText(45, kLangEnglish));
    }
    EXPECT_TRUE(WaitFor([&] { return !m_driver->enabled(win::kIdStop); }));
    EXPECT_NE(m_driver->text(win::kIdBatchFigures).find("2"), std::string::npos);
}

// An upgrade with neither a package nor the language nor the video standard is refused with
// the shared layer's text, in the window's language, and starts no job.
TEST_F(MainWindowTest, UpgradeWithNothingToDoIsRefused) {
    for (const int language : {kLangEnglish, kLangChinese}) {
        SCOPED_TRACE(language);
        open(language);
        searchFleet();
        const int row = rowOf(m_fleet[0]);
        m_driver->tickRow(kIdList, row, true);
        ASSERT_TRUE(m_driver->press(win::kIdUpgrade));
        const NetCardEntry loopback{"lo", "127.0.0.1", "255.0.0.0", "", "", ""};
        frontend::BatchOrder order;
        order.updateType = SYSTEM_UPDATE;
        const frontend::Refusal expected = frontend::RefuseOrder(order, 1, &loopback, language);
        ASSERT_EQ(expected.kind, frontend::RefusalKind::NothingToDo);
        EXPECT_EQ(m_driver->takeBox(), expected.text);
        EXPECT_EQ(m_driver->cell(kIdList, row, kStatusColumn), GetLangText(45, language));
        EXPECT_FALSE(m_driver->enabled(win::kIdStop));
        close();
    }
}

// The interface language box relabels the window at once and Farseer.ini keeps the choice.
TEST_F(MainWindowTest, LanguageSwitchRelabelsAndIsKept) {
    open(kLangEnglish);
    EXPECT_EQ(m_driver->text(win::kIdSearch), GetLangText(18, kLangEnglish));
    m_driver->pick(win::kIdUiLanguage, kLangChinese);
    ASSERT_TRUE(
        WaitFor([&] { return m_driver->text(win::kIdSearch) == GetLangText(18, kLangChinese); }));
    EXPECT_EQ(m_driver->text(win::kIdUpgrade), GetLangText(13, kLangChinese));
    std::ifstream in(m_folder / "Farseer.ini");
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_NE(content.str().find("LANGUAGE=0"), std::string::npos) << content.str();
}

}  // namespace
}  // namespace vexlor::testing
