#pragma once

#include <juce_core/juce_core.h>

// Checks on saved-state blobs from outside: a host hands back whatever bytes it stored, and the
// framework's XML reader and number parsing trust their input.
namespace juce::SavedStateVetting
{
// True when the blob's text, as far as its stored length reaches, holds only the XML a saved
// state needs (or there is no text to look at): well-formed UTF-8, no document type, no
// processing instruction inside an element, no unknown entity, a bounded number of elements.
bool IsPlainStateText (const void* data, int sizeInBytes) noexcept;

// True when the blob's text is whole: it ends with the end of the parsed root element.
bool IsCompleteState (const void* data, int sizeInBytes, const XmlElement& root);

// The number at the start of the text as the framework's reader takes it; anything else reads as 0.
double ReadNumber (const String& text);
} // namespace juce::SavedStateVetting
