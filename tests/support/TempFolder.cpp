/*
 * Makes each object's folder unique: QTemporaryDir replaces the trailing XXXXXX.
 */
#include "support/TempFolder.h"

#include <QtCore/QDir>

TempFolder::TempFolder() : Dir(QDir::tempPath() + QStringLiteral("/kgtest-XXXXXX")) {}
