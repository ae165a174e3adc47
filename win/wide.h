#pragma once
// UTF-8 texts of the layers below to the UTF-16 texts of the W functions, and back.
#include <string>
#include <string_view>

namespace vexlor::win {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace vexlor::win
