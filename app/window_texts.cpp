/*
 * Turns a window text, found by id and language, into a Qt string.
 */
#include "app/window_texts.h"

namespace vexlor::app {

QString GetWindowText(WindowText id, int lang) {
    const std::string_view t = WindowTextOf(id, lang);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

}  // namespace vexlor::app
