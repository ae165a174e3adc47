/*
 * Returns the build's version text, or a fixed notice when the build defined none or an empty one.
 */
#include "app/file_version.h"

#ifndef VEXLOR_FILE_VERSION
#define VEXLOR_FILE_VERSION ""
#endif

namespace vexlor::app {

QString GetFileVersionText() {
    const QString version = QStringLiteral(VEXLOR_FILE_VERSION);
    return version.isEmpty() ? QStringLiteral("None VerSion Supprot") : version;
}

}  // namespace vexlor::app
