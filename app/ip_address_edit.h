#pragma once
// An IP-address field: four numbers separated by dots. The field is blank when no number is
// filled; a field with some numbers filled is not blank and its empty numbers read as 0.
#include <QLineEdit>
#include <array>
#include <string>

namespace vexlor::app {

class CIpAddressEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    bool isBlank() const;
    // The four numbers, empty ones as 0 (a number typed above 255 is kept as typed).
    std::array<int, 4> numbers() const;
    // Dotted text of the four numbers ("" when blank).
    std::string address() const;
    // Shows a dotted address; an empty or unparsable text leaves the field blank.
    void setAddress(const std::string& text);
};

}  // namespace vexlor::app
