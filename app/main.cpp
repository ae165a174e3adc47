// vexlor: the desktop front end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/vexlor_app.h"

namespace {
// Decides whether a window can open, before Qt is started.
bool haveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;  // offscreen, vnc, ...: Qt's own choice
#ifdef _WIN32
    return true;
#else
    // Outside Windows, a non-empty X or Wayland display name is required.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
#endif
}

void usage() {
    std::cout << "Usage: vexlor [--demo] [--demo-devices N] [--trace]\n"
                 "  --demo            start simulated devices on loopback and use the loopback\n"
                 "                    adapter: search, re-address, upgrade, reboot and reset\n"
                 "                    without real devices; nothing leaves this machine\n"
                 "  --demo-devices N  how many simulated devices (default 5)\n"
                 "  --trace           print diagnostic trace lines on standard error\n";
}
}  // namespace

// Exit codes: 0 after help, 2 for an unknown option, 3 without a display; otherwise the
// application's result.
int main(int argc, char** argv) {
    vexlor::app::AppOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--demo") {
            options.demo = true;
        } else if (a == "--demo-devices" && i + 1 < argc) {
            // Clamped to 1..250: "abc" reads as 0 and becomes 1, and 999 becomes 250.
            options.demoDevices = std::max(1, std::min(250, std::atoi(argv[++i])));
        } else if (a == "--trace") {
            options.trace = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "vexlor: unknown option " << a << "\n";
            usage();
            return 2;
        }
    }
    // Checked before CVexlorApp is built, so the terminal gets this message and code 3 instead of
    // a Qt start-up failure.
    if (!haveDisplay()) {
        std::cerr << "vexlor: no display (DISPLAY is not set); the window cannot open. "
                     "vexlor-cli does everything from a terminal.\n";
        return 3;
    }
    vexlor::app::CVexlorApp app(argc, argv);
    return app.InitInstance(options);
}
