/*
 * Counts SIGINT, SIGTERM and SIGHUP in one process-wide atomic counter. The constructor resets the
 * counter and saves the previous handlers; the destructor restores them. Because that state lives
 * at namespace level, only one scope should be alive at a time.
 */
#include "cli/interrupts.h"

#include <atomic>
#include <csignal>

namespace vexlor::cli {

namespace {
std::atomic<int> g_count{0};
// The handler touches only this counter, so the counter must be lock-free to be usable from a
// signal handler.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void countInterrupt(int) {
    g_count.fetch_add(1);
}

using Handler = void (*)(int);
Handler g_previousInt = SIG_DFL;
Handler g_previousTerm = SIG_DFL;
#ifdef SIGHUP
Handler g_previousHup = SIG_DFL;
#endif
}  // namespace

InterruptScope::InterruptScope() {
    g_count.store(0);
    g_previousInt = std::signal(SIGINT, countInterrupt);
    g_previousTerm = std::signal(SIGTERM, countInterrupt);
#ifdef SIGHUP
    g_previousHup = std::signal(SIGHUP, countInterrupt);  // the terminal was closed
#endif
}

InterruptScope::~InterruptScope() {
    // SIG_ERR means the install failed, so the default action is restored instead of passing
    // SIG_ERR back to signal.
    std::signal(SIGINT, g_previousInt == SIG_ERR ? SIG_DFL : g_previousInt);
    std::signal(SIGTERM, g_previousTerm == SIG_ERR ? SIG_DFL : g_previousTerm);
#ifdef SIGHUP
    std::signal(SIGHUP, g_previousHup == SIG_ERR ? SIG_DFL : g_previousHup);
#endif
}

int InterruptScope::count() const {
    return g_count.load();
}

// Raise increments the same counter a real signal would, so count() sees it.
void InterruptScope::Raise() {
    g_count.fetch_add(1);
}

}  // namespace vexlor::cli
