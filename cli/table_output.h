#pragma once
// Plain text tables and CSV for command output.
#include <ostream>
#include <string>
#include <vector>

namespace vexlor::cli {

using Row = std::vector<std::string>;

// Columns padded to their widest cell (by characters, so Chinese texts line up roughly).
void PrintTable(std::ostream& out, const Row& header, const std::vector<Row>& rows);
void PrintCsv(std::ostream& out, const Row& header, const std::vector<Row>& rows);

}  // namespace vexlor::cli
