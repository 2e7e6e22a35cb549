#pragma once
// The forms of an HTML page, as far as the version check reads them: each form's name and its
// named elements (tag, type, value, checked state). A tolerant scanner: tags it does not know,
// scripts and comments are passed over; nothing of the page is run.
#include <QtCore/QString>
#include <vector>

struct THtmlElement {
  QString Tag;   // upper case: "INPUT", "SELECT", "TEXTAREA", "BUTTON", ...
  QString Name;
  QString Type;  // lower case, INPUT only
  QString Value;
  bool Checked = false;
};

struct THtmlForm {
  QString Name;
  std::vector<THtmlElement> Elements;
};

struct THtmlDocument {
  std::vector<THtmlForm> Forms;
  static THtmlDocument Parse(const QString& Html);
};

// The form of that name (names compare without regard to case), or none.
const THtmlForm* Html_FindForm(const THtmlDocument& Document, const QString& Name);
// A radio or check box gives "checked" or "unchecked"; another INPUT, a SELECT or a TEXTAREA
// its value; a missing element an empty text; an element of another tag leaves Result as it was.
QString Html_GetFieldValue(const THtmlForm& Form, const QString& Name, const QString& Result = {});
