#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace gorlan::render
{
namespace
{
bool IsDigit (char c) { return c >= '0' && c <= '9'; }

// The length of a decimal number at the start of the text: an optional sign, digits with an
// optional decimal point, an optional exponent. 0 when there is none.
size_t NumberLength (const std::string& text)
{
    size_t i = 0, digits = 0;

    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;

    for (; i < text.size() && IsDigit (text[i]); ++i)
        ++digits;

    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit (text[i]); ++i)
            ++digits;

    if (digits == 0)
        return 0;

    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;

        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;

        if (j < text.size() && IsDigit (text[j]))
        {
            while (j < text.size() && IsDigit (text[j]))
                ++j;

            i = j;
        }
    }

    return i;
}
} // namespace

std::optional<NumberWithUnit> ParseLeadingNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    const auto length = NumberLength (trimmed);

    if (length == 0)
        return std::nullopt;

    // from_chars reads the C locale's form whatever the user's locale, but takes no plus sign.
    const size_t start = trimmed[0] == '+' ? 1 : 0;
    double number = 0.0;
    const auto [end, error] = std::from_chars (trimmed.data() + start, trimmed.data() + length, number);

    if (error != std::errc() || end != trimmed.data() + length || ! std::isfinite (number))
        return std::nullopt;

    return NumberWithUnit { number, juce::String::fromUTF8 (trimmed.data() + length, (int) (trimmed.size() - length)).trim() };
}

std::optional<double> ParseNumber (const juce::String& text)
{
    const auto parsed = ParseLeadingNumber (text);

    if (! parsed.has_value() || parsed->Unit.isNotEmpty())
        return std::nullopt;

    return parsed->Number;
}
} // namespace gorlan::render
