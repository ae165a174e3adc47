#pragma once
// The application object: starts the main window (and, with --demo, simulated devices on
// loopback) and runs until the window closes.
#include <QApplication>
#include <QTemporaryDir>
#include <memory>

namespace vexlor::sim {
class CDemoFleet;
}

namespace vexlor::app {

using sim::CDemoFleet;

struct AppOptions {
    bool demo = false;
    int demoDevices = 5;
    bool trace = false;
};

class CVexlorApp : public QApplication {
    Q_OBJECT
  public:
    CVexlorApp(int& argc, char** argv);
    ~CVexlorApp() override;
    // Shows the main window and runs until it closes; the process's exit code.
    int InitInstance(const AppOptions& options);

  private:
    std::unique_ptr<CDemoFleet> m_demo;
    std::unique_ptr<QTemporaryDir> m_demoFolder;  // the demo's sample pool, removed at the end
};

}  // namespace vexlor::app
