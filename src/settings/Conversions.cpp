#include "Conversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace mlw
{

namespace
{

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the number that starts `s` at `pos` ([+-] digits [. digits] [e [+-] digits]),
// 0 when there is none.
qsizetype numberLength(const QByteArray& s, qsizetype pos)
{
    qsizetype i = pos;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // A sign or a "." with no digit around it is no number, so "-", "+." and "." all give 0.
    if (digits == 0)
        return 0;
    // The exponent is taken only when a digit follows it, so "1e" and "1e+" measure 1 and fail as
    // whole-text numbers.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    return i - pos;
}

// `number` is already checked by numberLength. from_chars reads "." whatever the
// locale (Qt sets the numeric locale from the environment); it takes no "+".
double toDouble(const QByteArray& number)
{
    const char* begin = number.constData();
    const char* end = begin + number.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // On a range error from_chars leaves value untouched, so it is set here: "1e-400" gives 0.0
    // and "1e400" gives HUGE_VAL.
    if (error == std::errc::result_out_of_range) {
        // What strtod gives: a huge number, or zero past the smallest.
        const std::string_view text(begin, size_t(end - begin));
        const size_t e = text.find_first_of("eE");
        const bool underflow =
            e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        value = underflow ? 0.0 : HUGE_VAL;
        // numberLength has already found a digit, so text is never empty here; "-1e400" gives
        // -HUGE_VAL.
        if (text.front() == '-')
            value = -value;
    }
    Q_UNUSED(ptr);
    return value;
}

template <typename T> std::optional<T> roundTo(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = std::nearbyint(value); // the default rounding: halves to even
    // For qint16, 32767.5 rounds to the even 32768 and is refused, while -32768.5 rounds to -32768
    // and is kept.
    if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(r);
}

} // namespace

std::optional<double> textToNumber(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces and tabs are trimmed; a newline makes the text fail.
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const QByteArray core = text.mid(begin, end - begin);
    const qsizetype n = numberLength(core, 0);
    // Trailing text is refused: "12abc" measures 2 of 5 bytes and gives nothing.
    if (n == 0 || n != core.size())
        return std::nullopt;
    return toDouble(core);
}

double leadingNumber(const QByteArray& text)
{
    QByteArray packed;
    packed.reserve(text.size());
    // Blanks are dropped anywhere, so "1 2.5x" reads as "12.5x" and gives 12.5.
    for (char c : text) {
        if (!isBlank(c))
            packed.append(c);
    }
    const qsizetype n = numberLength(packed, 0);
    // A text that does not start with a number gives 0, never nothing.
    return n ? toDouble(packed.left(n)) : 0.0;
}

std::optional<qint16> roundToInt16(double value)
{
    return roundTo<qint16>(value);
}
std::optional<qint32> roundToInt32(double value)
{
    return roundTo<qint32>(value);
}

std::optional<bool> textToBoolean(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    // Here trimmed() removes all whitespace, so a text of blanks or newlines is false.
    if (t.isEmpty())
        return false;
    if (t.compare("true", Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare("false", Qt::CaseInsensitive) == 0)
        return false;
    // "0.0" is false and "-2" is true; "yes" gives nothing.
    if (const auto n = textToNumber(t))
        return *n != 0.0;
    return std::nullopt;
}

std::optional<qint16> textToInt16(const QByteArray& text)
{
    // Only a truly empty text gives 0; a text of blanks alone fails textToNumber and gives
    // nothing.
    if (text.isEmpty())
        return qint16(0);
    const auto n = textToNumber(text);
    return n ? roundToInt16(*n) : std::nullopt;
}

std::optional<qint32> leadingInt32(const QByteArray& text)
{
    // "abc" gives 0. Only a leading number out of range or infinite gives nothing: "1e10" fails
    // the range and "1e400" fails as HUGE_VAL.
    return roundToInt32(leadingNumber(text));
}

} // namespace mlw
