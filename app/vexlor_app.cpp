#include "app/vexlor_app.h"

#include <iostream>

#include "app/about_dlg.h"
#include "app/demo_fleet.h"
#include "app/vexlor_dlg.h"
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
        const DemoSetup setup = m_demo->setup();
        dlgOptions.startAdapterIp = setup.adapterIp;
        dlgOptions.gatewayIfNone = setup.gateway;
        dlgOptions.journalPath = "";  // the simulated devices end with the process
    }
    {
        CVexlorDlg dlg(dlgOptions);
        dlg.OnInitDialog();
        dlg.show();
        exec();  // the window's close ends the loop (it is the last window)
    }
    m_demo.reset();
    return 0;
}

}  // namespace vexlor::app
