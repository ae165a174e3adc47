/*
 * Reads an IP address from a line edit whose validator only lets through partial dotted text.
 * numbers() splits on dots, and address() joins the results unless the text has no digit.
 * setAddress goes through the IPv4 parser and formatter, so the field only ever shows parsed
 * addresses.
 */
#include "app/ip_address_edit.h"

#include <QRegularExpressionValidator>
#include <algorithm>

#include "net/ipv4.h"

namespace vexlor::app {

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    // Up to four numbers of up to three digits; typing stops at anything else.
    static const QRegularExpression kPartial(R"(^\d{0,3}(\.\d{0,3}){0,3}$)");
    setValidator(new QRegularExpressionValidator(kPartial, this));
    setPlaceholderText("   .   .   .");
    // Wide enough for the longest possible address plus a margin.
    setMinimumWidth(fontMetrics().horizontalAdvance("000.000.000.000") + 16);
}

bool CIpAddressEdit::isBlank() const {
    const QString t = text();
    return std::none_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
}

std::array<int, 4> CIpAddressEdit::numbers() const {
    std::array<int, 4> n{0, 0, 0, 0};
    const QStringList parts = text().split('.');
    for (int i = 0; i < 4 && i < parts.size(); ++i) n[size_t(i)] = parts[i].toInt();
    return n;
}

std::string CIpAddressEdit::address() const {
    if (isBlank()) return {};
    const auto n = numbers();
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
           std::to_string(n[3]);
}

void CIpAddressEdit::setAddress(const std::string& text) {
    const auto parsed = ParseIpv4(text);
    setText(parsed ? QString::fromStdString(FormatIpv4(*parsed)) : QString());
}

}  // namespace vexlor::app
