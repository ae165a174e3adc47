#pragma once
// The program's file version, set by the build (VEXLOR_FILE_VERSION).
#include <QString>

namespace vexlor::app {

// "1.0.7.1"; "None VerSion Supprot" when the build gave no version.
QString GetFileVersionText();

}  // namespace vexlor::app
