/*
 * Converts between TDateTime, Qt dates and text. A TDateTime is a double that counts days from a
 * base date, with the time of day as its fraction. Decoding and formatting go through
 * DateTimeToQt, so they share its rounding to whole milliseconds. Parsing splits the text into a
 * date and a time part, scans each with the separators and field order of a TFormatSettings, and
 * joins them again with DateTimeFromQt. FormatSettings supplies settings taken from the system
 * locale.
 */
#include "platform/vcl/DateTime.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

#include <cmath>

#include "platform/vcl/SysUtils.h"

namespace {

constexpr int64_t MsPerDay = 86400000;
// Day 0 of the count; 1 January 2000 is day 36526.
const QDate& BaseDate() {
  static const QDate base(1899, 12, 30);
  return base;
}

bool IsFormatLetter(QChar c) {
  const QChar l = c.toLower();
  return l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') || l == QLatin1Char('h') ||
         l == QLatin1Char('n') || l == QLatin1Char('s') || l == QLatin1Char('z');
}

QString Padded(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

// The order of day, month and year in a short date format: "DMY", "MDY" or "YMD".
QString DateOrder(const QString& format) {
  // Only the first of each letter counts, so "dd/mm/yyyy" gives DMY. A format that lacks one of
  // the three letters falls back to DMY.
  QString order;
  for (QChar c : format) {
    const QChar l = c.toLower();
    const QChar key = l == QLatin1Char('d') ? QLatin1Char('D') : l == QLatin1Char('m') ? QLatin1Char('M')
                                                             : l == QLatin1Char('y') ? QLatin1Char('Y') : QChar();
    if (!key.isNull() && !order.contains(key)) order += key;
  }
  return order.size() == 3 ? order : QStringLiteral("DMY");
}

bool ParseNumber(const QString& text, int& value) {
  // Nine digits at most keep the value within an int. Signs are refused below, so a parsed number
  // is never negative.
  if (text.isEmpty() || text.size() > 9) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  value = text.toInt();
  return true;
}

// Two-digit years fall within 50 years of the current one, as the run-time library reads them.
int ExpandYear(int year) {
  const int thisYear = QDate::currentDate().year();
  // If this year is 2024, the century starts as 1900 and years before 1974 move up by 100: 80
  // becomes 1980 and 30 becomes 2030. The result lies between 1974 and 2073.
  int century = (thisYear - 50) / 100 * 100;
  int y = year + century;
  if (y < thisYear - 50) y += 100;
  return y;
}

bool ScanDate(const QString& text, const TFormatSettings& s, QDate& date) {
  const QStringList parts = text.split(s.DateSeparator);
  if (parts.size() < 2 || parts.size() > 3) return false;
  int n[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i)
    if (!ParseNumber(parts[i].trimmed(), n[i])) return false;
  const QString order = DateOrder(s.ShortDateFormat);
  int y = 0, m = 0, d = 0;
  bool shortYear = false;
  if (parts.size() == 2) {
    y = QDate::currentDate().year();
    // Without a year, only the order of day and month matters: YMD leaves MD, so 3 and 4 mean 4
    // March.
    const QString md = QString(order).remove(QLatin1Char('Y'));
    (md == QLatin1String("MD") ? m : d) = n[0];
    (md == QLatin1String("MD") ? d : m) = n[1];
  } else {
    for (int i = 0; i < 3; ++i) {
      if (order[i] == QLatin1Char('Y')) {
        y = n[i];
        // The typed length decides, not the value: "99" is expanded, while "0099" stays the year
        // 99.
        shortYear = parts[i].trimmed().size() <= 2;
      } else if (order[i] == QLatin1Char('M')) {
        m = n[i];
      } else {
        d = n[i];
      }
    }
  }
  if (shortYear) y = ExpandYear(y);
  date = QDate(y, m, d);
  // QDate refuses days that do not exist, such as 30 February.
  return y > 0 && date.isValid();
}

// Missing parts count as zero, so "14" is 14:00:00 and "14:30" gives 52200000 ms. Empty text
// fails, because split still returns one empty part and ParseNumber rejects it.
bool ScanTime(const QString& text, const TFormatSettings& s, int64_t& ms) {
  const QStringList parts = text.split(s.TimeSeparator);
  if (parts.isEmpty() || parts.size() > 3) return false;
  int n[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i)
    if (!ParseNumber(parts[i].trimmed(), n[i])) return false;
  if (n[0] > 23 || n[1] > 59 || n[2] > 59) return false;
  ms = (int64_t(n[0]) * 3600 + n[1] * 60 + n[2]) * 1000;
  return true;
}

}  // namespace

// The day is cut toward zero and the fraction is taken without its sign, so -1.25 is 06:00 on 29
// December 1899, not 18:00 on the day before. A value that is not finite gives an invalid
// QDateTime.
QDateTime DateTimeToQt(TDateTime Value) {
  if (!std::isfinite(Value)) return {};
  double days = std::trunc(Value);
  int64_t ms = std::llround(std::fabs(Value - days) * double(MsPerDay));
  // Rounding can reach a full day, which QTime cannot hold: 1.9999999999 rounds to 86400000 ms and
  // becomes day 2 at midnight.
  if (ms >= MsPerDay) {
    ms -= MsPerDay;
    days += Value < 0 ? -1 : 1;
  }
  return QDateTime(BaseDate().addDays(int64_t(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Mirrors DateTimeToQt: before the base date the time is subtracted, so 06:00 on day -1 gives
// -1.25. An invalid input gives 0.0, the same value as midnight on the base date.
TDateTime DateTimeFromQt(const QDateTime& Value) {
  if (!Value.isValid()) return 0.0;
  const double days = double(BaseDate().daysTo(Value.date()));
  const double frac = double(Value.time().msecsSinceStartOfDay()) / double(MsPerDay);
  return days >= 0 ? days + frac : days - frac;
}

// A date that does not exist gives 0, since daysTo returns 0 for an invalid date.
TDateTime EncodeDate(int Year, int Month, int Day) { return double(BaseDate().daysTo(QDate(Year, Month, Day))); }

// The parts are not range-checked; 6 hours give 0.25 and 30 hours give 1.25.
TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond) {
  return double((int64_t(Hour) * 3600 + Minute * 60 + Second) * 1000 + MilliSecond) / double(MsPerDay);
}

void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MilliSecond) {
  // Rounding to whole milliseconds first keeps a fraction just below a full second from losing
  // that second in the divisions.
  const int ms = DateTimeToQt(Value).time().msecsSinceStartOfDay();
  Hour = ms / 3600000;
  Minute = ms / 60000 % 60;
  Second = ms / 1000 % 60;
  MilliSecond = ms % 1000;
}

int YearOf(TDateTime Value) { return DateTimeToQt(Value).date().year(); }

TDateTime Now() { return DateTimeFromQt(QDateTime::currentDateTime()); }

TFormatSettings FormatSettingsFromLocale(const QString& QtShortDateFormat, const QString& QtTimeFormat) {
  TFormatSettings s;
  QString date;
  QChar sep;
  for (QChar c : QtShortDateFormat) {
    const QChar l = c.toLower();
    if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) {
      date += l;
    } else if (!c.isLetter() && c != QLatin1Char('\'')) {
      // The first separator becomes DateSeparator and each one is stored as '/', the placeholder
      // FormatDateTime replaces: "dd.MM.yyyy" becomes "dd/mm/yyyy" with '.'.
      if (sep.isNull()) sep = c;
      date += QLatin1Char('/');
    }
  }
  // Month names and other forms have no numeric reading: fall back to year, month, day.
  if (sep.isNull() || date.contains(QLatin1String("mmm")) || date.contains(QLatin1String("ddd")) ||
      !date.contains(QLatin1Char('d')) || !date.contains(QLatin1Char('m')) || !date.contains(QLatin1Char('y'))) {
    // With these two settings, 5 March 2024 prints as 2024-03-05.
    s.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    s.DateSeparator = QLatin1Char('-');
  } else {
    s.ShortDateFormat = date;
    s.DateSeparator = sep;
  }
  // Takes the first character that is not a letter, quote or space; if there is none, the default
  // TimeSeparator stays.
  for (QChar c : QtTimeFormat)
    if (!c.isLetter() && c != QLatin1Char('\'') && !c.isSpace()) {
      s.TimeSeparator = c;
      break;
    }
  return s;
}

TFormatSettings& FormatSettings() {
  // Built once, on the first call. Callers get a reference to this one object, so a change made
  // through it is seen by later calls.
  static TFormatSettings settings = [] {
    const QLocale l = QLocale::system();
    TFormatSettings s = FormatSettingsFromLocale(l.dateFormat(QLocale::ShortFormat), l.timeFormat(QLocale::LongFormat));
    if (l.decimalPoint().size() == 1) s.DecimalSeparator = l.decimalPoint()[0];
    return s;
  }();
  return settings;
}

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings) {
  const QDateTime dt = DateTimeToQt(Value);
  const QDate d = dt.date();
  const QTime t = dt.time();
  QString out;
  // Set only by format letters, so the ':' in "hh:mm" does not hide the hour that turns "mm" into
  // minutes.
  QChar lastToken;
  for (int i = 0; i < Format.size();) {
    const QChar c = Format[i];
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      const int end = Format.indexOf(c, i + 1);
      // A quote that is never closed takes the rest of the format as literal text.
      out += Format.mid(i + 1, end < 0 ? -1 : end - i - 1);
      i = end < 0 ? int(Format.size()) : end + 1;
      continue;
    }
    if (c == QLatin1Char('/')) { out += Settings.DateSeparator; ++i; continue; }
    if (c == QLatin1Char(':')) { out += Settings.TimeSeparator; ++i; continue; }
    if (!IsFormatLetter(c)) { out += c; ++i; continue; }
    const QChar l = c.toLower();
    // The length of a run of one letter, in either case, selects the form: for the 5th, "d" gives
    // 5 and "dd" gives 05.
    int n = 1;
    while (i + n < Format.size() && Format[i + n].toLower() == l) ++n;
    i += n;
    switch (l.unicode()) {
      case 'y': out += n <= 2 ? Padded(d.year() % 100, 2) : Padded(d.year(), 4); break;
      case 'm':
        // After an hour, "m" and "mm" are minutes; a longer run still means a month name.
        if (lastToken == QLatin1Char('h') && n <= 2) out += Padded(t.minute(), n);
        else if (n >= 4) out += QLocale().monthName(d.month(), QLocale::LongFormat);
        else if (n == 3) out += QLocale().monthName(d.month(), QLocale::ShortFormat);
        else out += Padded(d.month(), n);
        break;
      case 'd':
        if (n >= 4) out += QLocale().dayName(d.dayOfWeek(), QLocale::LongFormat);
        else if (n == 3) out += QLocale().dayName(d.dayOfWeek(), QLocale::ShortFormat);
        else out += Padded(d.day(), n);
        break;
      case 'h': out += Padded(t.hour(), std::min(n, 2)); break;
      case 'n': out += Padded(t.minute(), std::min(n, 2)); break;
      case 's': out += Padded(t.second(), std::min(n, 2)); break;
      // Fewer than three letters give the plain number: 7 ms prints as 7 with "z" and as 007 with
      // "zzz".
      case 'z': out += n >= 3 ? Padded(t.msec(), 3) : QString::number(t.msec()); break;
      default: break;
    }
    lastToken = l;
  }
  return out;
}

QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings) {
  QString text = FormatDateTime(Settings.ShortDateFormat, Value, Settings);
  // Midnight prints as the date alone. The test uses the rounded time, so a value within half a
  // millisecond after midnight also loses its time part.
  if (DateTimeToQt(Value).time().msecsSinceStartOfDay() != 0)
    text += QLatin1Char(' ') + FormatDateTime(Settings.LongTimeFormat, Value, Settings);
  return text;
}

bool TryStrToDateTime(const QString& Text, TDateTime& Value, const TFormatSettings& Settings) {
  const QString text = Text.trimmed();
  const int blank = int(text.indexOf(QLatin1Char(' ')));
  const QString datePart = blank < 0 ? text : text.left(blank);
  const QString timePart = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
  QDate date;
  int64_t ms = 0;
  // Text with a blank is always read as a date followed by a time, so "14 :30" fails while "14:30"
  // is accepted and falls on day 0.
  if (!datePart.contains(Settings.DateSeparator) && blank < 0) {
    // A time alone.
    if (!ScanTime(datePart, Settings, ms)) return false;
    Value = double(ms) / double(MsPerDay);
    return true;
  }
  if (!ScanDate(datePart, Settings, date)) return false;
  if (!timePart.isEmpty() && !ScanTime(timePart, Settings, ms)) return false;
  // Value is written only after both parts have scanned, so a failed call leaves it as it was. A
  // date without a time means midnight.
  Value = DateTimeFromQt(QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms))));
  return true;
}

TDateTime StrToDateTime(const QString& Text, const TFormatSettings& Settings) {
  TDateTime v = 0;
  if (!TryStrToDateTime(Text, v, Settings))
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
  return v;
}
