// GoogleTest main for widget tests: one QApplication on the offscreen platform, a fixed
// locale, no real message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "guikit/message_box.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    vexlor::gui::CMessageBox::setSilent(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
