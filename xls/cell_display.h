#pragma once
// The text a spreadsheet shows for a number, date, boolean or error value. Only whether a
// cell shows anything matters to the identity pool, so numbers use the General format and
// dates the ISO form rather than each cell's own number format.
#include <cstdint>
#include <string>
#include <string_view>

namespace vexlor::xls {

double DecodeRk(uint32_t rk);

// Whether number format `ifmt` (built-in id, or `custom` code when not empty) shows a date.
bool IsDateFormat(uint16_t ifmt, std::string_view custom);

std::string NumberText(double value);
std::string DateText(double serial, bool date1904);
std::string BoolErrText(uint8_t value, bool isError);

}  // namespace vexlor::xls
