// Any settings file text: reading never fails, and a written value always reads back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/ini_manage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)vexlor::IniReadInt(text, "OPTION", "LANGUAGE", 1);
    std::string written = vexlor::IniWriteValue(text, "OPTION", "LANGUAGE", "0");
    if (vexlor::IniReadInt(written, "OPTION", "LANGUAGE", 1) != 0) __builtin_trap();
    return 0;
}
