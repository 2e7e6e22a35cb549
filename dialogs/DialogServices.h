#pragma once
// The dialogs that answer the document model's questions (document/EditorQueries.h).

// Puts the input queries, the option question and the raw-import options window in the place of
// the model's unanswered questions. The program's start calls it once, before any window opens.
void DialogServices_Register();
