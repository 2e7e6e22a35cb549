#pragma once
// Text and number conversions with the run-time library's rules.
#include <QtCore/QString>
#include <cstdint>

// Decimal with an optional sign, or hexadecimal after "$" or "0x"; blanks before the number are
// allowed, nothing after it. Raises EConvertError ("'x' is not a valid integer value").
int32_t StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int32_t& value);

// A finite decimal number; "." or "," as the decimal separator. Raises EConvertError
// ("'x' is not a valid floating point value").
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& value);
// General format with up to 15 significant digits and "." as the separator: 255, 127.5.
QString FloatToStr(double value);
// The first N UTF-16 units of Text, one fewer where the cut would split a surrogate pair: a
// shortened caption never shows half a character.
QString LeftChars(const QString& Text, int N);
