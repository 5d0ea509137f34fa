#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace mlw
{

// How stored texts become settings. Numbers use "." as the decimal point whatever
// the locale, and are taken to the nearest whole number with halves to the even one.

// The whole text as a number (blanks and tabs around it allowed); nothing otherwise.
std::optional<double> textToNumber(const QByteArray& text);
// The number at the start of the text, blanks and tabs anywhere in it ignored; 0 when
// the text does not start with a number.
double leadingNumber(const QByteArray& text);

std::optional<qint16> roundToInt16(double value);
std::optional<qint32> roundToInt32(double value);

// "True"/"False" in any case, or a number (0 false, else true); empty is false.
std::optional<bool> textToBoolean(const QByteArray& text);
// A whole-text number in the signed 16-bit range; empty is 0.
std::optional<qint16> textToInt16(const QByteArray& text);
// The leading number in the signed 32-bit range.
std::optional<qint32> leadingInt32(const QByteArray& text);

inline QByteArray booleanText(bool b)
{
    return b ? QByteArray("True") : QByteArray("False");
}

} // namespace mlw
