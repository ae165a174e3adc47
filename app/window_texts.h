#pragma once
// The windows' own texts (text/window_text.h) as Qt strings.
#include <QString>

#include "text/window_text.h"

namespace vexlor::app {

using vexlor::WindowText;

QString GetWindowText(WindowText id, int uiLanguage);

}  // namespace vexlor::app
