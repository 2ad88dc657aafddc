#pragma once

#include <juce_core/juce_core.h>
#include <cstring>
#include <stdexcept>

namespace gorlan::render
{
// A failure the user can act on; its text is the whole one-line message.
class RenderError : public std::runtime_error
{
public:
    explicit RenderError (const juce::String& message)
        : std::runtime_error (message.toStdString()) {}
};

// A system message as it reads after a colon: "No space left on device" -> "no space left on device".
inline juce::String AsClause (const juce::String& message)
{
    const auto text = message.trim();
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

// "cannot write 'x'" followed by the reason, when there is one.
inline juce::String WithReason (const juce::String& text, const juce::String& reason)
{
    return reason.isEmpty() ? text : text + ": " + AsClause (reason);
}

// The system's words for an errno value.
inline juce::String SystemReason (int errorNumber)
{
    return AsClause (std::strerror (errorNumber));
}
} // namespace gorlan::render
