/*
 * Scans HTML text once from left to right, collects the forms with their fields, and looks up
 * forms and field values in the result. Parse jumps from tag to tag and remembers just the open
 * form and its open SELECT; text between tags matters only for options and text areas. Attribute
 * names are lowered and tag names raised while scanning, so later comparisons can be exact. The
 * look-up of a form returns a pointer into the document, which must therefore outlive it.
 */
#include "dialogs/HtmlForms.h"

#include <QtCore/QRegularExpression>

namespace {

// The ampersand comes last so that one level of escaping is removed: "&amp;lt;" becomes "&lt;" and
// not "<". Other entities stay as they are.
QString Unescape(QString s) {
  s.replace(QLatin1String("&lt;"), QLatin1String("<"));
  s.replace(QLatin1String("&gt;"), QLatin1String(">"));
  s.replace(QLatin1String("&quot;"), QLatin1String("\""));
  s.replace(QLatin1String("&#39;"), QLatin1String("'"));
  s.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return s;
}

struct Attr {
  QString Name, Value;
  bool HasValue = false;
};

std::vector<Attr> ParseAttributes(const QString& text) {
  // Groups 2, 3 and 4 hold a double-quoted, a single-quoted and a bare value; at most one of them
  // takes part in a match.
  static const QRegularExpression re(
      QStringLiteral("([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+)))?"));
  std::vector<Attr> out;
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    Attr a;
    a.Name = m.captured(1).toLower();
    // A group that took no part starts at -1, while an empty quoted value has a real start, so
    // value="" still counts as a value.
    for (int g = 2; g <= 4; ++g)
      if (m.capturedStart(g) >= 0) {
        a.Value = Unescape(m.captured(g));
        a.HasValue = true;
      }
    out.push_back(a);
  }
  return out;
}

// The first of several equal names wins. Null means the attribute is absent, which is how bare
// ones such as "checked" are tested.
const Attr* Find(const std::vector<Attr>& attrs, const char* name) {
  for (const Attr& a : attrs)
    if (a.Name == QLatin1String(name)) return &a;
  return nullptr;
}

}  // namespace

THtmlDocument THtmlDocument::Parse(const QString& Html) {
  THtmlDocument doc;
  // Points into doc.Forms, whose growth may move the forms; it is therefore set anew right after
  // each push_back.
  THtmlForm* form = nullptr;
  qsizetype select = -1;  // the open SELECT of form, whose options give its value
  bool selectHasSelected = false;
  qsizetype pos = 0;
  const qsizetype n = Html.size();
  while (pos < n) {
    const qsizetype lt = Html.indexOf(QLatin1Char('<'), pos);
    if (lt < 0) break;
    if (Html.mid(lt, 4) == QLatin1String("<!--")) {
      const qsizetype end = Html.indexOf(QLatin1String("-->"), lt + 4);
      // A comment without an end swallows the rest of the page.
      pos = end < 0 ? n : end + 3;
      continue;
    }
    const qsizetype gt = Html.indexOf(QLatin1Char('>'), lt + 1);
    if (gt < 0) break;
    QString inner = Html.mid(lt + 1, gt - lt - 1).trimmed();
    pos = gt + 1;
    const bool closing = inner.startsWith(QLatin1Char('/'));
    // The slash has to go first, since a slash also ends the tag name below and "/form" would give
    // an empty name.
    if (closing) inner.remove(0, 1);
    const qsizetype space = inner.indexOf(QRegularExpression(QStringLiteral("[\\s/]")));
    const QString tag = (space < 0 ? inner : inner.left(space)).toUpper();
    const auto attrs = ParseAttributes(space < 0 ? QString() : inner.mid(space));
    // Returns the text up to endTag and leaves pos on that tag, so the main loop reads it next.
    // Without an end tag the rest of the page is taken.
    auto rawTextUntil = [&](const QString& endTag) {
      const qsizetype end = Html.indexOf(endTag, pos, Qt::CaseInsensitive);
      const QString text = Html.mid(pos, (end < 0 ? n : end) - pos);
      pos = end < 0 ? n : end;
      return text;
    };
    if (tag == QLatin1String("SCRIPT") || tag == QLatin1String("STYLE")) {
      // Skipping the content as raw text keeps a "<" in a script from being read as a tag.
      if (!closing) rawTextUntil(QStringLiteral("</") + tag);
      continue;
    }
    if (tag == QLatin1String("FORM")) {
      if (closing) {
        form = nullptr;
      } else {
        doc.Forms.push_back({});
        form = &doc.Forms.back();
        if (const Attr* a = Find(attrs, "name")) form->Name = a->Value;
        else if (const Attr* id = Find(attrs, "id")) form->Name = id->Value;
      }
      // The index belongs to the elements of the previous form and would be wrong in a new one.
      select = -1;
      continue;
    }
    if (!form) continue;
    if (closing) {
      if (tag == QLatin1String("SELECT")) select = -1;
      continue;
    }
    if (tag == QLatin1String("OPTION") && select >= 0) {
      THtmlElement& open = form->Elements[size_t(select)];
      const Attr* v = Find(attrs, "value");
      // An option without a value attribute counts by its text: "<option>Red" gives "Red".
      QString value = v ? v->Value : Unescape(rawTextUntil(QStringLiteral("<")).trimmed());
      // A selected option overrides what was taken before and blocks later unselected ones. With
      // a, b selected and c, the value goes from a to b and stays b. With none selected, the first
      // non-empty value is kept.
      if (Find(attrs, "selected")) {
        open.Value = value;
        selectHasSelected = true;
      } else if (!selectHasSelected && open.Value.isEmpty()) {
        open.Value = value;
      }
      continue;
    }
    if (tag != QLatin1String("INPUT") && tag != QLatin1String("SELECT") && tag != QLatin1String("TEXTAREA") &&
        tag != QLatin1String("BUTTON") && tag != QLatin1String("OBJECT") && tag != QLatin1String("OUTPUT"))
      continue;
    THtmlElement e;
    e.Tag = tag;
    if (const Attr* a = Find(attrs, "name")) e.Name = a->Value;
    else if (const Attr* id = Find(attrs, "id")) e.Name = id->Value;
    if (const Attr* t = Find(attrs, "type")) e.Type = t->Value.toLower();
    if (const Attr* v = Find(attrs, "value")) e.Value = v->Value;
    e.Checked = Find(attrs, "checked") != nullptr;
    if (tag == QLatin1String("TEXTAREA")) e.Value = Unescape(rawTextUntil(QStringLiteral("</textarea")));
    form->Elements.push_back(e);
    if (tag == QLatin1String("SELECT")) {
      // An index is kept, not a pointer, because further elements may move the vector's storage.
      select = qsizetype(form->Elements.size()) - 1;
      selectHasSelected = false;
    }
  }
  return doc;
}

const THtmlForm* Html_FindForm(const THtmlDocument& Document, const QString& Name) {
  for (const THtmlForm& f : Document.Forms)
    if (f.Name.compare(Name, Qt::CaseInsensitive) == 0) return &f;
  return nullptr;
}

// The first element of that name decides, so for radio buttons sharing a name the state of the
// first one is reported.
QString Html_GetFieldValue(const THtmlForm& Form, const QString& Name, const QString& Result) {
  for (const THtmlElement& e : Form.Elements) {
    if (e.Name.compare(Name, Qt::CaseInsensitive) != 0) continue;
    if (e.Tag == QLatin1String("INPUT")) {
      if (e.Type == QLatin1String("radio") || e.Type == QLatin1String("checkbox"))
        return e.Checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
      return e.Value;
    }
    if (e.Tag == QLatin1String("SELECT") || e.Tag == QLatin1String("TEXTAREA")) return e.Value;
    return Result;
  }
  return QString();
}
