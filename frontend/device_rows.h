#pragma once
// The rows a device list shows, and the CSV a front end exports them as: the main list (as
// `vexlor-cli search` prints it) and the UID writer's list (with UID and release date).
#include <ostream>
#include <string>
#include <vector>

#include "discovery/cam_info.h"

namespace vexlor::frontend {

using Row = std::vector<std::string>;

Row MainListHeader();
// `number` counts from 1.
Row MainListRow(const CamInfo& device, size_t number);
Row UidSearchHeader();
Row UidSearchRow(const CamInfo& device, size_t number);

std::vector<Row> MainListRows(const std::vector<CamInfo>& devices);
std::vector<Row> UidSearchRows(const std::vector<CamInfo>& devices);

// RFC 4180 fields: quoted when they hold a comma, a quote or a line break.
void WriteCsv(std::ostream& out, const Row& header, const std::vector<Row>& rows);

}  // namespace vexlor::frontend
