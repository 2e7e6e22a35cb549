#pragma once
// The questions the document model asks the user. Their windows live in a higher layer, which
// registers them at the program's start; until then each question is answered as a cancel, so
// nothing changes and nothing waits for a user.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "platform/win/Dialogs.h"

class QObject;

// Called on every move of a slider of the slider query with the three slider positions.
using TInputQueryChange = std::function<void(QObject* Sender, const std::array<double, 3>& Positions)>;

// One number asked for: its limits, step, the initial value in and the confirmed value out.
struct TInputQueryOptions {
  double MinValue = 0;
  double MaxValue = 0;
  double Increment = 1;
  double Value = 0;  // in: the initial value; out: the confirmed value
  QString Caption;
  QString Prompt;
  TInputQueryChange OnChange;
};

// Each question returns true (1 for the raw-import options) when the user confirmed, with the
// answers written back; otherwise the records stay as they were.
struct TEditorQueries {
  // Two numbers, the second kept at Ratio to the first when Link is set.
  std::function<bool(TInputQueryOptions& A, TInputQueryOptions& B, bool Link, double Ratio)> TwoValues =
      [](TInputQueryOptions&, TInputQueryOptions&, bool, double) { return false; };
  std::function<bool(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C)> ThreeValues =
      [](TInputQueryOptions&, TInputQueryOptions&, TInputQueryOptions&) { return false; };
  std::function<bool(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C, TInputQueryOptions& D)>
      FourValues = [](TInputQueryOptions&, TInputQueryOptions&, TInputQueryOptions&, TInputQueryOptions&) {
        return false;
      };
  // One of Choices; Index in: the preselected one, out: the chosen one.
  std::function<bool(int32_t& Index, const QStringList& Choices, const QString& Caption, const QString& Prompt)>
      ChooseOption = [](int32_t&, const QStringList&, const QString&, const QString&) { return false; };
  // The raw-import options window, which stores its settings itself; its modal result.
  std::function<int32_t()> RawImportOptions = [] { return mrCancel; };
};

// The questions in use; assigning a fresh TEditorQueries brings back the unanswered ones.
extern TEditorQueries G_EditorQueries;
