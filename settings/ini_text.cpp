/*
 * Parses and edits INI text as pure functions over strings. splitLines breaks the content into
 * lines and locate finds the wanted section and key in them. IniReadInt then turns the key's value
 * into a number, and IniWriteValue rebuilds the whole text with one key set. Section and key names
 * are compared letter by letter with tolower, so "Option" matches "OPTION". A '\r' at the end of a
 * line is kept on that line so CRLF files keep their line ends.
 */
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "settings/ini_manage.h"

namespace vexlor {

namespace {

// Strips spaces and tabs at both ends, and also a trailing '\r' so CRLF lines compare like LF
// lines.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A final '\n' adds no empty last line: "a\nb\n" gives {"a","b"}, while "a\n\nb" gives
// {"a","","b"}. Any '\r' stays at the end of its line.
std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Section name of a "[name]" line.
std::optional<std::string_view> sectionOf(std::string_view line) {
    line = trim(line);
    // Text after the first ']' is ignored, so "[OPTION] ; note" names OPTION. "[]" gives an empty
    // name.
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

// Key and value of a "key=value" line.
std::optional<std::pair<std::string_view, std::string_view>> entryOf(std::string_view line) {
    std::string_view t = trim(line);
    // Lines starting with ';' or '#' are comments. The value is everything after the first '=',
    // trimmed, so "a=b=c" gives key "a" and value "b=c".
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::pair{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

// Index of the key's line in the section, and the last line that belongs to the section.
struct Location {
    // Index of the matched section's header line.
    std::optional<size_t> sectionLine;
    std::optional<size_t> keyLine;
    // Last non-blank line of the section, starting at the header. A new key is inserted after it,
    // so it goes before any blank lines that close the section.
    size_t lastSectionLine = 0;
};

Location locate(const std::vector<std::string_view>& lines, std::string_view section,
                std::string_view key) {
    Location loc;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto s = sectionOf(lines[i])) {
            // Only the first section with a matching name is searched, because the scan stops at
            // the next header. Within that section the first matching key wins.
            if (inSection) break;
            inSection = sameName(*s, section);
            if (inSection) loc.sectionLine = loc.lastSectionLine = i;
            continue;
        }
        if (!inSection) continue;
        if (!trim(lines[i]).empty()) loc.lastSectionLine = i;
        auto e = entryOf(lines[i]);
        if (e && sameName(e->first, key) && !loc.keyLine) loc.keyLine = i;
    }
    return loc;
}

}  // namespace

int IniReadInt(std::string_view content, std::string_view section, std::string_view key, int def) {
    auto lines = splitLines(content);
    Location loc = locate(lines, section, key);
    // A missing section or key gives `def`.
    if (!loc.keyLine) return def;
    std::string_view value = entryOf(lines[*loc.keyLine])->second;
    size_t i = 0;
    bool negative = false;
    // One leading sign is allowed, so "-5" gives -5 and "+5" gives 5.
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // A key without a number reads 0, as the platform's profile read gives it.
    if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return 0;
    long long n = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        n = n * 10 + (value[i] - '0');
        // Digits after the sign are read until the first non-digit, so "12px" gives 12. Any
        // magnitude above 2147483647 gives `def`: "2147483648" does, and so does "-2147483648".
        if (n > 0x7fffffff) return def;
    }
    return static_cast<int>(negative ? -n : n);
}

std::string IniWriteValue(std::string_view content, std::string_view section, std::string_view key,
                          std::string_view value) {
    // If any line in the content ends with CRLF, new lines are written with CRLF too.
    const std::string eol = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    auto lines = splitLines(content);
    Location loc = locate(lines, section, key);
    std::vector<std::string> out;
    for (auto l : lines) out.emplace_back(l);

    if (loc.keyLine) {
        std::string_view line = lines[*loc.keyLine];
        std::string_view keyText = entryOf(line)->first;
        // The text before the key (its indent) and the key's own spelling are kept. The spacing
        // around '=' and the old value are replaced, so "  Width = 5" becomes "  Width=7".
        size_t indent = line.find(keyText);
        out[*loc.keyLine] = std::string(line.substr(0, indent)) + std::string(keyText) + "=" +
                            std::string(value) + (line.ends_with('\r') ? "\r" : "");
    } else if (loc.sectionLine) {
        std::string entry =
            std::string(key) + "=" + std::string(value) + (eol == "\r\n" ? "\r" : "");
        // An existing section without the key gets it right after its last non-blank line.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(loc.lastSectionLine + 1), entry);
    } else {
        std::string cr = eol == "\r\n" ? "\r" : "";
        // A missing section is added at the end of the file, after one blank line if the last line
        // is not blank.
        if (!out.empty() && !trim(out.back()).empty()) out.emplace_back(cr);
        // Content that was just one blank line (for example "\n") is dropped, so the new section
        // starts the file.
        if (out.size() == 1 && out[0] == cr) out.clear();
        out.push_back("[" + std::string(section) + "]" + cr);
        out.push_back(std::string(key) + "=" + std::string(value) + cr);
    }
    std::string result;
    // Every line gets a '\n'; lines that carry '\r' end up CRLF. The result always ends with a
    // line break.
    for (const auto& l : out) result += l + "\n";
    return result;
}

}  // namespace vexlor
