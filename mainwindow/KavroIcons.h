#pragma once
// The pictures of the commands and tools, drawn by the program itself so that they look the
// same on every desktop. A command without a picture gets a null icon.
#include <QtGui/QIcon>
#include <QtCore/QString>

QIcon KavroIcon(const QString& CommandName);
