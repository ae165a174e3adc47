// bench_window: the real main window (offscreen) against a fleet that runs in another process
// (bench/app/window_bench.sh starts it): one search that lists every device, the list sorted by
// address, then a 20-device upgrade batch with the protocol's own pauses. Measures the longest
// stall of the window's event loop in each phase and the process's peak memory.
//
// bench_window ADAPTER_IP MASK GATEWAY PORT FALLBACK_PORT PACKAGE EXPECTED_DEVICES
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "app/batch_controller.h"
#include "app/vexlor_dlg.h"
#include "guikit/device_list_view.h"
#include "guikit/device_table_model.h"
#include "guikit/file_dialog.h"
#include "guikit/message_box.h"

using namespace vexlor;
using namespace vexlor::app;

namespace {
// Longest gap between two turns of the event loop, less the probe's own period.
class StallProbe {
  public:
    StallProbe() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (m_last >= 0) {
                m_longest = std::max(m_longest, now - m_last);
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start() {
        m_longest = m_longestCpu = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        return double(m_longest) / 1e6 - 1.0;
    }
    // The window thread's own CPU time in its longest turn: the work, without the waits
    // for a core that other processes cause.
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }

  private:
    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1, m_lastCpu = 0;
    qint64 m_longest = 0, m_longestCpu = 0;
};

// The same measure for a bare thread that only sleeps 1 ms at a time: what the machine's
// scheduler alone costs in the same period (other work shares the cores).
class ThreadBaseline {
  public:
    void start() {
        m_stop = false;
        m_longest = 0;
        m_thread = std::thread([this] {
            auto last = std::chrono::steady_clock::now();
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = std::chrono::steady_clock::now();
                m_longest = std::max<int64_t>(
                    m_longest,
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
                last = now;
            }
        });
    }
    double stopMs() {
        m_stop = true;
        m_thread.join();
        return double(m_longest) / 1e6 - 1.0;
    }

  private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_longest{0};
};

// Runs the event loop (no sleeping between turns) until `done` or the time-out.
template <typename F>
void waitUntil(F done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: bench_window ADAPTER_IP MASK GATEWAY PORT FALLBACK_PORT PACKAGE "
                     "EXPECTED_DEVICES\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gui::CMessageBox::setSilent(true);
    const int expected = std::atoi(argv[7]);

    DlgOptions o;
    o.adapters = std::vector<NetCardEntry>{{"bench", argv[1], argv[2], argv[3], "", ""}};
    o.settingsPath = "/dev/null";
    o.journalPath = "";  // simulated devices: nothing for the user's journal
    o.searchPort = std::atoi(argv[4]);
    o.searchFallbackPort = std::atoi(argv[5]);
    o.broadcastAddress = "127.255.255.255";
    o.maintenance.broadcastAddress = "127.255.255.255";
    o.maintenance.windowDestPort = uint16_t(o.searchPort);
    o.maintenance.jobDestPort = uint16_t(o.searchFallbackPort);
    CVexlorDlg dlg(o);
    dlg.OnInitDialog();
    dlg.resize(1100, 600);
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    const long idleKiB = peakKiB();

    StallProbe probe;
    ThreadBaseline baseline;
    probe.start();
    baseline.start();
    QElapsedTimer clock;
    clock.start();
    dlg.findChild<QPushButton*>("searchButton")->click();
    waitUntil([&] { return !dlg.searching(); }, 20000);
    const qint64 searchMs = clock.elapsed();
    waitUntil([] { return false; }, 300);  // paint the filled list
    const double searchStall = probe.stopMs();
    const double searchCpu = probe.longestCpuMs();
    const double searchBase = baseline.stopMs();
    const int rows = dlg.deviceModel()->rowCount();
    const long listedKiB = peakKiB();

    // The list sorted by address, as a click on its header does; the batch runs on it sorted.
    auto* list = dlg.findChild<gui::CDeviceListView*>("deviceList");
    probe.start();
    baseline.start();
    clock.restart();
    list->sortByColumn(dlg.deviceModel()->columnOf(gui::DeviceColumn::Ip), Qt::AscendingOrder);
    const qint64 sortMs = clock.elapsed();
    waitUntil([] { return false; }, 300);  // paint the sorted list
    const double sortStall = probe.stopMs();
    const double sortCpu = probe.longestCpuMs();
    const double sortBase = baseline.stopMs();

    gui::CFileDialog::setNextFileName(QString::fromLocal8Bit(argv[6]));
    dlg.findChild<QPushButton*>("browseButton")->click();
    dlg.deviceModel()->setTickedRange(0, 19, true);
    probe.start();
    baseline.start();
    clock.restart();
    dlg.findChild<QPushButton*>("upgradeButton")->click();
    waitUntil([&] { return !dlg.batch()->progressTimerActive(); }, 600000);
    const qint64 batchMs = clock.elapsed();
    const double batchStall = probe.stopMs();
    const double batchCpu = probe.longestCpuMs();
    const double batchBase = baseline.stopMs();
    int ok = 0;
    for (const JobSnapshot& s : dlg.batch()->snapshots()) ok += s.result == 0 ? 1 : 0;

    std::printf("devices listed             %d of %d\n", rows, expected);
    std::printf("search (click to list)     %lld ms\n", static_cast<long long>(searchMs));
    std::printf(
        "longest stall, search      %.1f ms wall, %.1f ms CPU of the window thread "
        "(a bare sleeping thread: %.1f ms)\n",
        searchStall, searchCpu, searchBase);
    std::printf(
        "sort by address            %lld ms; longest stall %.1f ms wall, %.1f ms CPU (a bare "
        "sleeping thread: %.1f ms)\n",
        static_cast<long long>(sortMs), sortStall, sortCpu, sortBase);
    std::printf("batch of 20: succeeded     %d of %d, %lld ms\n", ok, dlg.batch()->jobCount(),
                static_cast<long long>(batchMs));
    std::printf(
        "longest stall, batch       %.1f ms wall, %.1f ms CPU of the window thread "
        "(a bare sleeping thread: %.1f ms)\n",
        batchStall, batchCpu, batchBase);
    std::printf("peak memory: shown %.1f MiB, %d listed %.1f MiB, end %.1f MiB\n",
                double(idleKiB) / 1024, rows, double(listedKiB) / 1024, double(peakKiB()) / 1024);
    std::printf("messages: %lld\n", static_cast<long long>(gui::CMessageBox::history().size()));
    return rows == expected && ok == 20 ? 0 : 1;
}
