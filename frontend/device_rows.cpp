/*
 * Builds the text rows of the main and UID-writer device lists, and writes any header and rows as
 * CSV. Rows are numbered from 1 by their position in the list.
 */
#include "frontend/device_rows.h"

#include "maintenance/update_info.h"
#include "uidwriter/uid_search.h"

namespace vexlor::frontend {

namespace {
std::string csvField(const std::string& s) {
    // Fields without a comma, quote, CR or LF are written bare. Otherwise the field is quoted and
    // each quote inside is doubled, so a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

template <typename RowOf>
std::vector<Row> rowsOf(const std::vector<CamInfo>& devices, RowOf rowOf) {
    std::vector<Row> rows;
    rows.reserve(devices.size());
    // The number is the position plus one, so the first device is numbered 1.
    for (size_t i = 0; i < devices.size(); ++i) rows.push_back(rowOf(devices[i], i + 1));
    return rows;
}
}  // namespace

Row MainListHeader() {
    return {"NO.", "IP", "MAC", "DeviceType", "Version"};
}

Row MainListRow(const CamInfo& c, size_t number) {
    return {std::to_string(number), std::string(TextOf(c.szIp)), std::string(TextOf(c.szMac)),
            std::string(TextOf(c.szDevType)), std::string(TextOf(c.szVersion))};
}

Row UidSearchHeader() {
    return {"NO.", "IP", "MAC", "DeviceType", "UID", "Released"};
}

Row UidSearchRow(const CamInfo& c, size_t number) {
    return {std::to_string(number),       std::string(TextOf(c.szIp)),
            std::string(TextOf(c.szMac)), std::string(TextOf(c.szDevType)),
            std::string(TextOf(c.szUID)), ReleaseDateText(c)};
}

std::vector<Row> MainListRows(const std::vector<CamInfo>& devices) {
    return rowsOf(devices, MainListRow);
}

std::vector<Row> UidSearchRows(const std::vector<CamInfo>& devices) {
    return rowsOf(devices, UidSearchRow);
}

void WriteCsv(std::ostream& out, const Row& header, const std::vector<Row>& rows) {
    auto line = [&](const Row& r) {
        // Commas go only between fields, and each row ends with a bare "\n".
        for (size_t i = 0; i < r.size(); ++i) out << (i ? "," : "") << csvField(r[i]);
        out << "\n";
    };
    line(header);
    for (const Row& r : rows) line(r);
}

}  // namespace vexlor::frontend
