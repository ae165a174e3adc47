#pragma once
// Window texts (UTF-16) to the 8-bit texts of the network code. The 8-bit side is UTF-8, so
// ASCII address texts pass unchanged; a code unit that cannot be converted (a lone surrogate)
// becomes '?', the way a code page conversion substitutes its default character.
#include <string>
#include <string_view>

namespace vexlor {

std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(std::string_view text);

}  // namespace vexlor
