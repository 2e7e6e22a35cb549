#pragma once
// Date-time values as the class library held them (days since 30 December 1899, the time of day
// as the fraction) and their texts in the user's locale.
#include <QtCore/QChar>
#include <QtCore/QDateTime>
#include <QtCore/QString>

using TDateTime = double;

// The local date and time of a value; for negative values the fraction still counts forward
// from the start of the day (-1.25 is 29 December 1899, 06:00).
QDateTime DateTimeToQt(TDateTime Value);
// An invalid QDateTime gives 0.0.
TDateTime DateTimeFromQt(const QDateTime& Value);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond);
void DecodeTime(TDateTime Value, int& Hour, int& Minute, int& Second, int& MilliSecond);
int YearOf(TDateTime Value);
TDateTime Now();

// The locale's date and time texts. Formats use the library's letters: y year, m month (minutes
// right after an hour), d day, h hour, n minute, s second, z millisecond; "/" stands for
// DateSeparator and ":" for TimeSeparator.
struct TFormatSettings {
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QChar DecimalSeparator = QLatin1Char('.');
};
// Taken from the system locale on first use; tests set their own.
TFormatSettings& FormatSettings();
TFormatSettings FormatSettingsFromLocale(const QString& QtShortDateFormat, const QString& QtTimeFormat);

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings = FormatSettings());
// The short date, then a blank and the long time unless the time of day is 0.
QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings = FormatSettings());
// A date in the short date format's order (day, month and year numbers between date
// separators; the year may be left out or given with two digits), optionally followed by a blank
// and hours, minutes and seconds between time separators. Raises EConvertError
// ("'x' is not a valid date and time").
TDateTime StrToDateTime(const QString& Text, const TFormatSettings& Settings = FormatSettings());
bool TryStrToDateTime(const QString& Text, TDateTime& Value, const TFormatSettings& Settings = FormatSettings());
