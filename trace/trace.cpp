/*
 * Decides once whether trace lines are wanted and hands out one shared logger that writes them to
 * standard error. EnableTrace overrides the environment at any time.
 */
#include "trace/trace.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vexlor {

namespace {
std::atomic<int> g_traceState{-1};  // -1: not yet read from the environment

bool envWantsTrace() {
    const char* v = std::getenv("VEXLOR_TRACE");
    // Any non-empty value other than exactly "0" turns tracing on, so "00" or "no" also enable it.
    return v != nullptr && std::strcmp(v, "0") != 0 && *v != '\0';
}
}  // namespace

void EnableTrace(bool on) {
    g_traceState.store(on ? 1 : 0, std::memory_order_relaxed);
}

bool TraceEnabled() {
    int s = g_traceState.load(std::memory_order_relaxed);
    if (s < 0) {
        s = envWantsTrace() ? 1 : 0;
        g_traceState.store(s, std::memory_order_relaxed);
    }
    return s == 1;
}

spdlog::logger& TraceLogger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = std::make_shared<spdlog::logger>(
            "vexlor", std::make_shared<spdlog::sinks::stderr_sink_mt>());
        l->set_pattern("[%H:%M:%S.%e] [%t] %v");
        return l;
    }();
    return *logger;
}

}  // namespace vexlor
