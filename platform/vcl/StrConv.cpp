/*
 * Converts text to numbers and back, and shortens text without splitting a character. The Try
 * functions return false for bad input and leave the caller's value untouched; StrToInt and
 * StrToFloat build on them and turn false into EConvertError quoting the text. Integers are parsed
 * by hand, floats through Qt's C locale, so the user's regional settings have no effect.
 */
#include "platform/vcl/StrConv.h"

#include <QtCore/QLocale>
#include <cmath>

#include "platform/vcl/SysUtils.h"

bool TryStrToInt(const QString& text, int32_t& value) {
  qsizetype i = 0;
  while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
    negative = text[i] == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
             (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // Catches empty text as well as a sign or prefix with no digits after it, such as "-" or "$".
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    // The test below 128 is needed because isDigit also accepts the digits of other scripts.
    const int d = QChar(text[i]).isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                  : base == 16 && text[i].unicode() >= 'a' && text[i].unicode() <= 'f' ? text[i].unicode() - 'a' + 10
                  : base == 16 && text[i].unicode() >= 'A' && text[i].unicode() <= 'F' ? text[i].unicode() - 'A' + 10
                                                                                        : -1;
    if (d < 0) return false;
    v = v * uint64_t(base) + uint64_t(d);
    // Tested after each digit, so v stays within 32 bits and the next multiplication cannot
    // overflow 64.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
    value = negative ? int32_t(-int64_t(v)) : int32_t(v);
  } else {
    // Hexadecimal takes the 32 bits as they are: $FFFFFFFF is -1.
    const uint32_t bits = negative ? uint32_t(0) - uint32_t(v) : uint32_t(v);
    value = int32_t(bits);
  }
  return true;
}

int32_t StrToInt(const QString& text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v))
    throw EConvertError(QStringLiteral("'") + text + QStringLiteral("' is not a valid integer value"));
  return v;
}

bool TryStrToFloat(const QString& text, double& value) {
  QString t = text.trimmed();
  // A comma is never a thousands separator: "1,234" reads as 1.234, and "1,234.5" fails because it
  // ends up with two points.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  if (t.isEmpty()) return false;
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  // Qt also parses words such as "inf" and "nan", which are refused here.
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const QString& text) {
  double v = 0;
  if (!TryStrToFloat(text, v))
    throw EConvertError(QStringLiteral("'") + text + QStringLiteral("' is not a valid floating point value"));
  return v;
}

QString FloatToStr(double value) {
  QString s = QString::number(value, 'g', 15);
  return s;
}

QString LeftChars(const QString& Text, int N) {
  if (N <= 0) return QString();
  if (N >= Text.size()) return Text;
  // The last unit kept is N - 1; if it opens a surrogate pair it is dropped too. An "a" followed
  // by a pair, cut at 2, gives "a".
  return Text.left(Text.at(N - 1).isHighSurrogate() ? N - 1 : N);
}
