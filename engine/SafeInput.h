#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>
#include <vector>

// The one way that text and XML from outside (user preset files, "Default.xml", "Favourites.txt", the saved
// state, environment variables, names read from folders) reach JUCE's strings and XML reader. JUCE 7.0.5
// trusts its input: a stray 0xFF makes its string code read past the end of a buffer, an overlong zero
// ("\xC0\x80") makes a string shorter than the bytes later copied into it, its XML reader loops forever on a
// processing instruction inside an element, recurses once per nesting level and expands entities without
// bound. So every byte is checked here first, and anything doubtful is refused as a whole.
namespace koband::safeInput
{
// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) and hold
// no zero byte.
bool isValidUtf8 (const void* data, size_t size) noexcept;

// The text of the bytes, or nothing when they are not valid UTF-8.
std::optional<juce::String> textFromUtf8 (const void* data, size_t size);

// The text of a zero-terminated C string (an environment variable, a path from the system), or nothing.
std::optional<juce::String> textFromCString (const char* text);

// The whole content of a regular file of at most maxBytes, or nothing: missing, not a regular file (a FIFO
// or device would block or never end), larger than maxBytes, or unreadable.
std::optional<juce::MemoryBlock> readSmallFile (const juce::File& file, size_t maxBytes);

// The text of a regular file of at most maxBytes that holds valid UTF-8, or nothing. A leading byte-order
// mark is dropped.
std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes);

struct XmlLimits
{
    size_t maxBytes = 1 << 20;
    int maxDepth = 64;
};

// Parses XML only when the bytes pass every check first: valid UTF-8 without zero bytes, within the size,
// well-formed in the plain subset that JUCE's writer produces (elements, attributes in quotes and each named
// once, text, the five
// named entities and character references, comments, CDATA), nesting at most maxDepth deep, with an XML
// declaration, comments and processing instructions only before the root element, and no DOCTYPE anywhere.
// Null when anything fails.
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, const XmlLimits& limits = {});

// parseXml of a regular file's bytes; null when the file cannot be read as above.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, const XmlLimits& limits = {});

// The structural check of parseXml alone, for the bytes as given (no byte-order mark handling).
bool isAcceptableXml (const char* data, size_t size, int maxDepth) noexcept;

// The entries of a folder whose names are valid UTF-8, in no particular order ("." and ".." left out);
// names that are not are skipped, since no JUCE string can hold them safely. Only the folder itself is read.
std::vector<juce::File> listFolder (const juce::File& folder);
} // namespace koband::safeInput
