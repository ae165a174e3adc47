#pragma once
// Diagnostic trace lines. Silent unless VEXLOR_TRACE=1 is set or EnableTrace() is called
// (the programs' --trace flag). Lines go to standard error.
#include <spdlog/spdlog.h>

namespace vexlor {

void EnableTrace(bool on = true);
bool TraceEnabled();
spdlog::logger& TraceLogger();

template <typename... Args>
void Trace(spdlog::format_string_t<Args...> fmt, Args&&... args) {
    if (TraceEnabled()) TraceLogger().info(fmt, std::forward<Args>(args)...);
}

}  // namespace vexlor
