// The main window over two adapters at once, each facing a loopback LAN of its own whose
// devices hear only that adapter's broadcasts; and the single-device IP change, which asks the
// typed address on the wire before it is given.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <set>

#include "app/batch_controller.h"
#include "frontend/batch_report.h"
#include "guikit/message_box.h"
#include "maintenance/address_probe.h"
#include "maintenance/address_scout.h"
#include "net/ipv4.h"
#include "tests/app/window_fixture.h"
#include "tests/guikit/wait_for.h"

using namespace vexlor;
using namespace vexlor::testing;

namespace {
NetCardEntry adapterFacing(const LoopbackLan& lan, const char* name) {
    return {name, lan.localIp(), "255.255.255.0", lan.address(1), "", ""};
}

// "127.a.b." of a LAN.
std::string networkOf(const LoopbackLan& lan) {
    const std::string a = lan.localIp();
    return a.substr(0, a.rfind('.') + 1);
}
}  // namespace

class TwoAdapters : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        app::DlgOptions o = optionsFor(&m_a);
        o.adapters = std::vector<NetCardEntry>{adapterFacing(m_a, "Adapter A"),
                                               adapterFacing(m_b, "Adapter B")};
        o.allWithLoopback = true;  // both are loopback adapters
        open(o);
    }
    QString adapterCell(int row) {
        return model()
            .data(model().index(row, model().columnOf(gui::DeviceColumn::Adapter)), Qt::DisplayRole)
            .toString();
    }
    void chooseAll() {
        auto* box = child<QComboBox>("adapterBox");
        ASSERT_EQ(box->count(), 3);
        EXPECT_EQ(box->itemText(2), "All adapters");
        box->setCurrentIndex(2);
        EXPECT_TRUE(m_dlg->allAdapters());
    }

    LoopbackLan m_a{2, nullptr, kTestPort, true};
    LoopbackLan m_b{2, nullptr, kTestPort, true};
};

TEST_F(TwoAdapters, AllAdaptersListsEachDeviceOnceWithTheAdapterItAnsweredOn) {
    auto adapterColumn = [&] { return model().columnOf(gui::DeviceColumn::Adapter); };
    // One adapter hears its own LAN only, and the list has no adapter column.
    search();
    EXPECT_EQ(rowsOf(m_a).size(), 2u);
    EXPECT_TRUE(rowsOf(m_b).empty());
    EXPECT_EQ(adapterColumn(), -1);
    chooseAll();
    search();
    ASSERT_EQ(rowsOf(m_a).size(), 2u);
    ASSERT_EQ(rowsOf(m_b).size(), 2u);
    EXPECT_EQ(adapterColumn(), model().columnOf(gui::DeviceColumn::Mac) + 1);
    EXPECT_EQ(model().headerData(adapterColumn(), Qt::Horizontal, Qt::DisplayRole), "Adapter");
    for (int row : rowsOf(m_a)) EXPECT_EQ(adapterCell(row).toStdString(), m_a.localIp());
    for (int row : rowsOf(m_b)) EXPECT_EQ(adapterCell(row).toStdString(), m_b.localIp());
    std::set<std::string> macs;
    for (int r = 0; r < model().rowCount(); ++r) macs.insert(model().device(r).szMac);
    EXPECT_EQ(int(macs.size()), model().rowCount());  // each device once
    // Back on one adapter: its search lists its own devices without the column.
    child<QComboBox>("adapterBox")->setCurrentIndex(1);
    search();
    EXPECT_TRUE(rowsOf(m_a).empty());
    EXPECT_EQ(rowsOf(m_b).size(), 2u);
    EXPECT_EQ(adapterColumn(), -1);
}

TEST_F(TwoAdapters, EachJobOfABatchGoesThroughItsDevicesAdapter) {
    chooseAll();
    search();
    tickRowsOf(m_a);
    tickRowsOf(m_b);
    ASSERT_EQ(model().tickedCount(), 4);
    // A menu language only: each device is moved to a temporary address and back.
    clickCheckBox("languageTick");
    click("upgradeButton");
    ASSERT_SOON(m_dlg->lastReport() != nullptr && !m_dlg->batch()->busy(), 30000);
    EXPECT_TRUE(gui::CMessageBox::history().isEmpty())
        << gui::CMessageBox::history().join("|").toStdString();
    for (const LoopbackLan* lan : {&m_a, &m_b}) {
        for (size_t i = 0; i < 2; ++i) {
            const sim::DeviceLog log = const_cast<LoopbackLan*>(lan)->log(i);
            ASSERT_FALSE(log.moves.empty()) << lan->address(int(10 + i));
            // Its temporary address is on its own adapter's network.
            EXPECT_EQ(log.moves.front().rfind(networkOf(*lan), 0), 0u) << log.moves.front();
            EXPECT_EQ(log.language, 0) << lan->address(int(10 + i));
        }
    }
    // The report names each device's own adapter.
    ASSERT_EQ(m_dlg->lastReport()->lines.size(), 4u);
    for (const frontend::ReportLine& l : m_dlg->lastReport()->lines)
        EXPECT_EQ(l.adapter, l.device.rfind(networkOf(m_a), 0) == 0 ? m_a.localIp() : m_b.localIp())
            << l.device;
}

TEST_F(TwoAdapters, ABatchIpChangeIsRefusedByTheAdapterThatCannotReachTheNewNetwork) {
    chooseAll();
    search();
    tickRowsOf(m_a);
    model().setTicked(rowsOf(m_b).front(), true);
    // New addresses on A's network: B's device would be out of its adapter's reach.
    child<QLineEdit>("maskField")->setText("255.255.255.0");
    child<QLineEdit>("gatewayField")->setText(QString::fromStdString(m_a.address(1)));
    click("batchIpButton");
    ASSERT_EQ(gui::CMessageBox::history().size(), 1);
    EXPECT_TRUE(gui::CMessageBox::history().front().startsWith(
        QString::fromStdString(m_b.localIp() + ": ")))
        << gui::CMessageBox::history().front().toStdString();
    EXPECT_FALSE(m_dlg->batch()->busy());
    EXPECT_EQ(m_dlg->batch()->jobCount(), 0);
}

TEST_F(WindowTest, ModifyIpAsksTheTypedAddressOffTheWindowThreadAndRefusesOneThatAnswers) {
    LoopbackLan lan(2);
    open(optionsFor(&lan));
    search();
    const std::vector<int> rows = rowsOf(lan);
    ASSERT_EQ(rows.size(), 2u);
    const int row = rows[0];
    const size_t dev = size_t(QString(model().device(row).szIp).section('.', 3).toInt() - 10);
    // The other device leaves for .99 after the search: the list still shows it where it was.
    lan.device(1 - dev).update(
        [&](sim::DeviceConfig& c, sim::DeviceLog&) { c.ip = lan.address(99); });
    const auto moved = ParseIpv4(lan.address(99));
    ASSERT_TRUE(moved);
    const Ipv4Bytes asked[] = {*moved};
    const ProbeSettings probe = ScoutSettings(lan.options());
    ASSERT_SOON(ProbeAddresses(asked, probe).front().use == AddressUse::Device, 5000);
    model().setTicked(row, true);
    auto* field = child<QLineEdit>("ipField");
    field->setText(QString::fromStdString(lan.address(99)));
    QSignalSpy done(m_dlg.get(), &app::CVexlorDlg::modifyIpDone);
    m_dlg->OnModifyIp();
    EXPECT_EQ(done.count(), 0);  // the window goes on while the address is asked
    ASSERT_SOON(done.count() == 1, 5000);
    ASSERT_EQ(gui::CMessageBox::history().size(), 1);
    const std::string refusal = gui::CMessageBox::history().front().toStdString();
    EXPECT_EQ(refusal.rfind("Setting fails, " + lan.address(99) + " is the address of ", 0), 0u)
        << refusal;
    EXPECT_TRUE(lan.log(dev).moves.empty());
    // A free address is given.
    field->setText(QString::fromStdString(lan.address(98)));
    m_dlg->OnModifyIp();
    ASSERT_SOON(done.count() == 2, 5000);
    EXPECT_EQ(gui::CMessageBox::history().size(), 1);
    const sim::DeviceLog log =
        lan.logWhen(dev, [](const sim::DeviceLog& l) { return !l.moves.empty(); });
    EXPECT_EQ(log.moves, std::vector<std::string>{lan.address(98)});
}

TEST_F(WindowTest, FilterBoxesAreNamedForWhatTheyChooseInEitherLanguage) {
    open(optionsFor(nullptr));
    // Not by the entry they show ("All types"), which a screen reader reads as their value.
    EXPECT_EQ(child<QComboBox>("filterType")->accessibleName(), "Filter by type");
    EXPECT_EQ(child<QComboBox>("filterVersion")->accessibleName(), "Filter by version");
    m_dlg->OnUiLanguageChange(0);
    EXPECT_EQ(child<QComboBox>("filterType")->accessibleName(), QString::fromUtf8("按类型筛选"));
    EXPECT_EQ(child<QComboBox>("filterVersion")->accessibleName(), QString::fromUtf8("按版本筛选"));
}
