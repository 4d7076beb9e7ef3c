// Why a file could not be written, in words an operator can act on: the folder that cannot be
// created or written (named), or the system's error.
#pragma once

#include <QString>

namespace txw {

// `error` is the errno of the failed write of `filePath`. Looks at the disk once: a folder on
// the way that does not exist and cannot be created, or the file's folder that may not be
// written, is named; otherwise the error alone. Always ends with "error <n> <NAME> (<text>)".
QString describeWriteFailure(const QString& filePath, int error);

}  // namespace txw
