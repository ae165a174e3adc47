#pragma once
// Every message box of the windows goes through here, so that tests can answer and read them.
//
// information() never blocks its caller: the box is window-modal and opened with open(), so
// timers and queued job messages go on while it is shown. question() waits for the answer.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vexlor::gui {

class CMessageBox {
  public:
    static void information(QWidget* parent, const QString& text, const QString& title = {});
    static QMessageBox::StandardButton question(
        QWidget* parent, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::No, const QString& title = {});

    // Asks without waiting: the box is window-modal and opened with open(); `answered` runs on
    // the window thread with the button chosen (a box closed without one, by Escape, answers
    // No). Silent or with a next answer, it runs before this returns.
    static void ask(QWidget* parent, const QString& text,
                    std::function<void(QMessageBox::StandardButton)> answered,
                    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                    QMessageBox::StandardButton defaultButton = QMessageBox::No,
                    const QString& title = {});

    // Tests: the next question() or ask() returns this answer without opening a box (one shot).
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // Tests: no box is opened at all; information() records its text, question() answers
    // with the next answer or the default button.
    static void setSilent(bool silent);
    // Texts of every box asked for since the last clearHistory(), in order.
    static QStringList history();
    static void clearHistory();
};

}  // namespace vexlor::gui
