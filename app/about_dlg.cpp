/*
 * Builds the about dialog and the program icon, which is painted at run time. VexlorIcon draws the
 * same shapes at 16, 32 and 48 pixels, with every coordinate a fraction of the side length, and
 * gathers them into one QIcon. The dialog shows that icon's 32-pixel form beside the version text,
 * above an OK button that accepts.
 */
#include "app/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vexlor::app {

QIcon VexlorIcon() {
    QIcon icon;
    // Each size is painted at its own resolution rather than scaled from one image, so small sizes
    // stay sharp.
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size;
        p.setBrush(QColor(0x2b, 0x5f, 0x9e));
        p.setPen(Qt::NoPen);
        // At 48 px the body spans x 2.88 to 32.64 and y 12 to 36, with corner radius 3.84.
        p.drawRoundedRect(QRectF(s * 0.06, s * 0.25, s * 0.62, s * 0.5), s * 0.08, s * 0.08);
        // The polygon starts at x 0.68, exactly where the body ends (0.06 + 0.62), so the two
        // shapes touch.
        p.drawPolygon(QPolygonF({QPointF(s * 0.68, s * 0.42), QPointF(s * 0.94, s * 0.28),
                                 QPointF(s * 0.94, s * 0.72), QPointF(s * 0.68, s * 0.58)}));
        p.setBrush(Qt::white);
        // The circle is centred on the body's middle: x 0.06 + 0.62 / 2 = 0.37.
        p.drawEllipse(QPointF(s * 0.37, s * 0.5), s * 0.13, s * 0.13);
        icon.addPixmap(pm);
    }
    return icon;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutDlg");
    setWindowTitle("About Vexlor");
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(VexlorIcon().pixmap(32, 32));
    iconLabel->setAccessibleName("Vexlor");
    auto* text = new QLabel("Vexlor Version 1.0", this);
    text->setObjectName("aboutText");
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("aboutOk");
    // Enter presses OK.
    ok->setDefault(true);
    // Only the accepted signal is wired, since the box holds just the AcceptRole button.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(iconLabel);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace vexlor::app
