#pragma once
// Where unsaved projects are kept when the program ends without its close question, and the
// question of the next start that offers them.
#include <QtCore/QString>
#include <QtCore/QStringList>

// The "Recovered" folder of the user data folder (ends in "/").
QString Recovery_Folder();
// The one question naming every kept file.
QString Recovery_OfferText(const QStringList& Files);
// The report naming the projects that could not be kept, each with its reason.
QString Recovery_LostText(const QStringList& Projects);
