/*
 * Checks the reader that pulls field values out of a form in an HTML page: parse the text, find a
 * form by name, then ask that form for a field's value. One page carries several kinds of field
 * together with decoys, and a table of damaged pages checks that the damage leads to a missing
 * form or field.
 */
#include <gtest/gtest.h>

#include "dialogs/HtmlForms.h"

namespace {

// The script text and the comment both hold a form of the wanted name, and the form called other
// has an i_version of 700; a reader that fell for them would miss 659.
const char* Page = R"(<html><head><script>var x = "<form name='version_form'>";</script></head><body>
<!-- <form name="version_form"><input name="i_version" value="1"></form> -->
<FORM Name="other"><input name="i_version" value="700"></FORM>
<form name="version_form" action="x">
  <input type="hidden" name="i_version" value=" 659 ">
  <input name='s_version' value="6.6.0 &amp; more">
  <input type=checkbox name=box checked>
  <input type="radio" name="r">
  <select name="choice"><option value="a">A<option value="b" selected>B</select>
  <textarea name="notes">two &lt;lines&gt;</textarea>
  <button name="go">Go</button>
</form></body></html>)";

}  // namespace

TEST(HtmlForms, FindsTheNamedFormAndReadsItsFields) {
  const THtmlDocument doc = THtmlDocument::Parse(QString::fromUtf8(Page));
  // Asked for in capitals, as form names match without regard to case.
  const THtmlForm* form = Html_FindForm(doc, QStringLiteral("VERSION_FORM"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("i_version")), QStringLiteral(" 659 "));
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("s_version")), QStringLiteral("6.6.0 & more"));
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("box")), QStringLiteral("checked"));
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("r")), QStringLiteral("unchecked"));
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("choice")), QStringLiteral("b"));
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("notes")), QStringLiteral("two <lines>"));
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("missing")), QString());
  // An element of another tag leaves the result as it was.
  EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("go"), QStringLiteral("kept")), QStringLiteral("kept"));
  EXPECT_EQ(Html_FindForm(doc, QStringLiteral("absent")), nullptr);
}

TEST(HtmlForms, BrokenPagesGiveNoFormRatherThanFail) {
  // A form counts once its tag is closed, as on the fourth page, where the cut-off input is then
  // missing. The last page closes its tag too, but inside an open comment.
  const struct {
    const char* Text;
    bool HasForm;  // a form whose fields are read as missing
  } cases[] = {
      {"", false},
      {"<", false},
      {"<form name=version_form", false},
      {"<form name=\"version_form\"><input name=", true},
      {"<!-- never closed <form name=version_form>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const THtmlDocument doc = THtmlDocument::Parse(QString::fromUtf8(c.Text));
    const THtmlForm* form = Html_FindForm(doc, QStringLiteral("version_form"));
    ASSERT_EQ(form != nullptr, c.HasForm);
    if (form) {
      EXPECT_EQ(Html_GetFieldValue(*form, QStringLiteral("i_version")), QString());
    }
  }
}
