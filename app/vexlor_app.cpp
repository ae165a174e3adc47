#include "app/vexlor_app.h"

#include <QDir>
#include <QTemporaryDir>
#include <iostream>

#include "app/about_dlg.h"
#include "app/uid_writer_hook.h"
#include "app/vexlor_dlg.h"
#include "discovery/net_card_info.h"
#include "frontend/demo_pool.h"
#include "sim/demo_fleet.h"
#include "trace/trace.h"

namespace vexlor::app {

CVexlorApp::CVexlorApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("vexlor");
    setApplicationDisplayName("Vexlor");
    setWindowIcon(VexlorIcon());
}

CVexlorApp::~CVexlorApp() = default;

int CVexlorApp::InitInstance(const AppOptions& options) {
    if (options.trace) EnableTrace();
    DlgOptions dlgOptions;
    if (options.demo) {
        m_demo = std::make_unique<CDemoFleet>();
        std::string why;
        if (m_demo->start(options.demoDevices, &why)) {
            std::cerr << "vexlor: demo: " << options.demoDevices
                      << " simulated devices at 127.0.0.10 and up, on the loopback adapter\n";
        } else {
            std::cerr << "vexlor: demo: the simulated devices could not start: " << why << "\n";
        }
        const sim::DemoSetup setup = m_demo->setup();
        dlgOptions.startAdapterIp = setup.adapterIp;
        dlgOptions.gatewayIfNone = setup.gateway;
        dlgOptions.journalPath = "";  // the simulated devices end with the process
        // Only the loopback adapter: a demo never searches or sends on a real network.
        std::vector<NetCardEntry> adapters;
        CNetCardInfo().GetNetCardInfo(adapters);
        std::erase_if(adapters,
                      [](const NetCardEntry& a) { return a.strIp.rfind("127.", 0) != 0; });
        if (adapters.empty()) adapters.push_back({"lo", setup.adapterIp, setup.mask, "", "", ""});
        dlgOptions.adapters = std::move(adapters);
        // A sample pool for the UID writer window, written afresh in a folder of this run.
        m_demoFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vexlor-demo-XXXXXX");
        if (m_demoFolder->isValid()) {
            dlgOptions.uidWriterWorkbook = frontend::WriteDemoPool(
                m_demoFolder->path().toStdString(), frontend::kDemoPoolIdentities, &why);
            if (dlgOptions.uidWriterWorkbook.empty())
                std::cerr << "vexlor: demo: no sample pool: " << why << "\n";
            else
                std::cerr << "vexlor: demo: sample identity pool " << dlgOptions.uidWriterWorkbook
                          << " (" << frontend::kDemoPoolIdentities
                          << " identities) in the UID writer\n";
        }
    }
    {
        CVexlorDlg dlg(dlgOptions);
        dlg.OnInitDialog();
        dlg.show();
        exec();  // the window's close ends the loop (it is the last window)
    }
    WaitForUidWriterJobs();  // before the demo's devices go
    m_demo.reset();
    m_demoFolder.reset();
    return 0;
}

}  // namespace vexlor::app
