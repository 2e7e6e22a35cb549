/*
 * Holds the program's one shared question set, every question initially cancelling.
 */
#include "document/EditorQueries.h"

TEditorQueries G_EditorQueries;
