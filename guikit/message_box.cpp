/*
 * Routes every message box through one place so tests can steer it. Three globals hold a one-shot
 * answer, a silent switch and the texts of all boxes asked for. Each call records its text first;
 * then a pending answer wins over silence, and silence over a real box. information() and ask()
 * open window-modal boxes that delete themselves when closed. question() blocks in exec() and
 * returns the button.
 */
#include "guikit/message_box.h"

#include <QApplication>
#include <QPointer>

namespace vexlor::gui {

namespace {
std::optional<QMessageBox::StandardButton> g_nextAnswer;
bool g_silent = false;
QStringList g_history;

QString titleOr(const QString& title) {
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}
}  // namespace

void CMessageBox::information(QWidget* parent, const QString& text, const QString& title) {
    // Recorded before the silent check, so tests can read the texts of boxes that were never
    // shown.
    g_history.push_back(text);
    if (g_silent) return;
    // Allocated on the heap and freed by WA_DeleteOnClose, because open() returns at once and a
    // stack box would be destroyed while still shown.
    auto* box = new QMessageBox(QMessageBox::NoIcon, titleOr(title), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("messageBox");
    box->open();
}

QMessageBox::StandardButton CMessageBox::question(QWidget* parent, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton,
                                                  const QString& title) {
    g_history.push_back(text);
    // The next answer is used before the silent switch is looked at, so it applies in silent mode
    // too.
    if (g_nextAnswer) {
        const auto answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }
    if (g_silent) return defaultButton;
    QMessageBox box(QMessageBox::Question, titleOr(title), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setObjectName("questionBox");
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void CMessageBox::ask(QWidget* parent, const QString& text,
                      std::function<void(QMessageBox::StandardButton)> answered,
                      QMessageBox::StandardButtons buttons,
                      QMessageBox::StandardButton defaultButton, const QString& title) {
    g_history.push_back(text);
    if (g_nextAnswer) {
        const auto answer = *g_nextAnswer;
        g_nextAnswer.reset();
        answered(answer);
        return;
    }
    if (g_silent) {
        answered(defaultButton);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, titleOr(title), text, buttons, parent);
    box->setDefaultButton(defaultButton);
    box->setObjectName("questionBox");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is the connection's context, so the slot and the moved-in callback go away with the
    // box.
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)] {
        QAbstractButton* clicked = box->clickedButton();
        // With no clicked button, or one that is not a standard button, the answer is No rather
        // than the default button.
        const auto answer = clicked ? box->standardButton(clicked) : QMessageBox::No;
        answered(answer == QMessageBox::NoButton ? QMessageBox::No : answer);
    });
    box->open();
}

void CMessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    g_nextAnswer = answer;
}

void CMessageBox::setSilent(bool silent) {
    g_silent = silent;
}

QStringList CMessageBox::history() {
    return g_history;
}

void CMessageBox::clearHistory() {
    g_history.clear();
}

}  // namespace vexlor::gui
