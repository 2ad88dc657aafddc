#pragma once

#include <juce_core/juce_core.h>
#include <optional>

namespace gorlan::render
{
// Numbers are written as in C: an optional sign, digits with an optional decimal point and an
// optional exponent ("0.5", "-6", "+1.5e3"), whatever the user's locale; no hexadecimal, no "inf".

// The whole text (spaces around it allowed) as a number, or nothing.
std::optional<double> ParseNumber (const juce::String& text);

struct NumberWithUnit
{
    double Number = 0.0;
    juce::String Unit; // what follows the number, trimmed; may be empty
};

// A number at the start of the text and whatever follows it, or nothing.
std::optional<NumberWithUnit> ParseLeadingNumber (const juce::String& text);
} // namespace gorlan::render
