/*
 * Writes and reads the install description with string building and regular expressions, not an
 * XML parser. DescribeImages inserts names as they are, without escaping. The parsers match only
 * the attribute layouts shown in their patterns.
 */
#include "sim/install_description.h"

#include <regex>

namespace vexlor::sim {

std::string DescribeImages(const ImageList& images) {
    std::string out = "<?xml version=\"1.0\"?>\n<install>\n";
    for (const auto& [name, size] : images)
        out += "  <image name=\"" + name + "\" size=\"" + std::to_string(size) + "\"/>\n";
    return out + "</install>\n";
}

ImageList ParseImageList(const std::string& description) {
    // Name must come directly before size, or the element is skipped. The size is limited to 15
    // digits, so std::stoull always stays within uint64_t.
    static const std::regex element(R"re(<image\s+name="([^"]*)"\s+size="([0-9]{1,15})")re");
    ImageList out;
    for (auto it = std::sregex_iterator(description.begin(), description.end(), element);
         it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[1].str(), std::stoull((*it)[2].str()));
    return out;
}

std::string ParseInstallVersion(const std::string& description) {
    // A version longer than 63 characters does not match here.
    static const std::regex element(R"re(<install\s+[^>]*version="([^"]{1,63})")re");
    std::smatch m;
    return std::regex_search(description, m, element) ? m[1].str() : std::string();
}

}  // namespace vexlor::sim
