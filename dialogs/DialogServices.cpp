/*
 * Fills the callback slots of the shared G_EditorQueries object with lambdas that forward to the
 * dialog functions, so a caller reaches these windows through the slots alone. The lambdas capture
 * nothing, and running the registration again just assigns the same callbacks anew.
 */
#include "dialogs/DialogServices.h"

#include "dialogs/FormRawImport_Options.h"
#include "dialogs/InputQueries.h"
#include "dialogs/MessageQueries.h"
#include "document/EditorQueries.h"

void DialogServices_Register() {
  // The options pass through by reference, so the query function works on the caller's own
  // objects.
  G_EditorQueries.TwoValues = [](TInputQueryOptions& A, TInputQueryOptions& B, bool Link, double Ratio) {
    return InputQuery_TwoValues(A, B, Link, Ratio);
  };
  G_EditorQueries.ThreeValues = [](TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C) {
    return InputQuery_ThreeValues(A, B, C);
  };
  G_EditorQueries.FourValues = [](TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C,
                                  TInputQueryOptions& D) { return InputQuery_FourValues(A, B, C, D); };
  G_EditorQueries.ChooseOption = [](int32_t& Index, const QStringList& Choices, const QString& Caption,
                                    const QString& Prompt) {
    return InputQuery_ChooseOption(Index, Choices, Caption, Prompt);
  };
  G_EditorQueries.RawImportOptions = [] { return FormRawImport_Options_Execute(); };
}
