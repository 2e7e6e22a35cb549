#pragma once
// The filter presets store G_FilterPresets ("kg_filters.ini", root "KG_FILTERS_ROOT"; declared with
// the other XML stores). It is made on first use: from the user's copy in the user data folder
// when there is one, else from the copy shipped in the application data folder; saves go to the
// user's copy.
#include <QtCore/QString>

class TKavro_XML_INIHandler;

// The store, created and loaded when missing. A missing file leaves it empty; an unreadable one
// leaves it empty and marked so that it is not written over.
TKavro_XML_INIHandler& FilterDefs_Store();
bool FilterDefs_StoreBroken();
QString FilterDefs_UserFileName();
// Frees the store (the next use loads it again).
void FilterDefs_Finalize();
