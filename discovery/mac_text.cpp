/*
 * Compares and keys MAC texts without regard to letter case, so equal non-empty keys from MacKey
 * mean SameMac is true.
 */
#include "discovery/mac_text.h"

#include <algorithm>
#include <cctype>

namespace vexlor {

bool SameMac(std::string_view a, std::string_view b) {
    // An empty a gives false even when b is empty too.
    return !a.empty() && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string MacKey(std::string_view mac) {
    std::string key(mac);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

}  // namespace vexlor
