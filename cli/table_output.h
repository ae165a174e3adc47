#pragma once
// Plain text tables for command output (CSV: frontend/device_rows.h).
#include <ostream>
#include <string>
#include <vector>

#include "frontend/device_rows.h"

namespace vexlor::cli {

using Row = frontend::Row;

// Columns padded to their widest cell (by characters, so Chinese texts line up roughly).
void PrintTable(std::ostream& out, const Row& header, const std::vector<Row>& rows);

}  // namespace vexlor::cli
