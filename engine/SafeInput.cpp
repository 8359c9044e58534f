/*
 * Checks bytes in full before a string or an XML element is made from them, and gives back an
 * empty result as soon as one check fails. File contents come in through readSmallFile, which
 * bounds their size; text then passes isValidUtf8, and XML goes on to XmlScanner before JUCE's
 * reader sees it. The scanner builds no tree: it moves one pointer forward over the caller's
 * buffer and keeps pointers into that buffer, so the bytes must stay in place during the scan. It
 * does not check UTF-8 itself; parseXml does that first.
 */
#include "engine/SafeInput.h"
#include "engine/RegularFileStream.h"

#include <cstring>
#include <dirent.h>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace koband::safeInput
{
namespace
{
bool isContinuation (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

bool hasByteOrderMark (const char* data, size_t size) noexcept
{
    return size >= 3 && (unsigned char) data[0] == 0xef && (unsigned char) data[1] == 0xbb
           && (unsigned char) data[2] == 0xbf;
}

//==============================================================================
// The XML check: one pass over the bytes, without recursion, keeping the open elements' names on a stack.
class XmlScanner
{
public:
    XmlScanner (const char* data, size_t size, int depthLimit) : p (data), end (data + size), maxDepth (depthLimit) {}

    bool accept()
    {
        if (! prolog())
            return false;

        if (! startTag())
            return false;

        // Every successful step consumes at least one byte, so the loop ends even when the root is
        // never closed: contentStep fails at the end of the data. A root that closes itself leaves
        // the stack empty and goes straight to the epilogue.
        while (! open.empty())
            if (! contentStep())
                return false;

        return epilogue();
    }

private:
    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameStart (char c) noexcept
    {
        // ASCII letters only, so an element or attribute name with any byte from 0x80 up is
        // refused. Such bytes are still accepted in text and attribute values, which are not
        // scanned as names.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }

    static bool isNameChar (char c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    bool startsWith (const char* s) const noexcept
    {
        // The length is compared first, so memcmp never reads past the end of the buffer, which
        // need not be zero-terminated.
        const auto n = std::strlen (s);
        return (size_t) (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    // Moves past the next occurrence of s; false when there is none.
    bool skipPast (const char* s) noexcept
    {
        // On failure p stays where it was; callers give up on the whole document then, so no step
        // has to resume from there.
        const auto n = std::strlen (s);
        for (const char* q = p; (size_t) (end - q) >= n; ++q)
        {
            if (std::memcmp (q, s, n) == 0)
            {
                p = q + n;
                return true;
            }
        }
        return false;
    }

    bool skipSpace() noexcept
    {
        const char* start = p;
        while (p < end && isSpace (*p))
            ++p;
        return p != start;
    }

    bool name (const char*& nameStart, size_t& length) noexcept
    {
        if (p >= end || ! isNameStart (*p))
            return false;
        nameStart = p;
        while (p < end && isNameChar (*p))
            ++p;
        length = (size_t) (p - nameStart);
        return true;
    }

    // After the '&': one of the five named entities or a character reference to a Unicode scalar value.
    bool reference() noexcept
    {
        // The semicolon is part of each name, so "&amp" without it matches nothing here and then
        // fails for want of a '#'.
        for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (named))
            {
                p += std::strlen (named);
                return true;
            }
        }

        if (p >= end || *p != '#')
            return false;
        ++p;

        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;

        uint32_t value = 0;
        int digits = 0;
        while (p < end && *p != ';')
        {
            const char c = *p;
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            // The digit limits are the lengths of the largest code point, 10ffff in hex and
            // 1114111 in decimal. They also keep value from overflowing: seven decimal digits
            // reach at most 9999999. Leading zeros count as digits, so a reference padded beyond
            // the limit is refused.
            if (d < 0 || ++digits > (hex ? 6 : 7))
                return false;
            value = value * (hex ? 16u : 10u) + (uint32_t) d;
            ++p;
        }
        if (p >= end || digits == 0)
            return false;
        ++p;
        // Zero is refused because it would put a terminator inside a string, and d800 to dfff
        // because surrogates are not characters. "#x41;" gives 4 * 16 + 1 = 65 and passes.
        return value != 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
    }

    bool attributeValue() noexcept
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '<')
                return false;
            if (*p == '&')
            {
                ++p;
                if (! reference())
                    return false;
                // reference() has already moved past the semicolon, and the next byte may be the
                // closing quote; stepping once more would skip it.
                continue;
            }
            ++p;
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }

    // At a '<' that opens an element: its name, attributes and the end of its start tag.
    bool startTag()
    {
        if (p >= end || *p != '<')
            return false;
        ++p;

        const char* tag = nullptr;
        size_t tagLength = 0;
        if (! name (tag, tagLength))
            return false;

        // The new element counts even if it turns out to close itself and is never pushed. With a
        // limit of 64 and 63 elements open, one more is allowed; with 64 open, even an empty child
        // is refused.
        if ((int) open.size() + 1 > maxDepth)
            return false;

        // An attribute named twice would be read by one part of JUCE as its first value and written back by
        // another as its last, so a saved state could not come back as it was.
        attributes.clear();

        for (;;)
        {
            // Remembered because white space is optional before the end of the tag but required
            // before an attribute: a="1"b="2" fails at b.
            const bool spaced = skipSpace();
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (p < end && *p == '>')
            {
                ++p;
                open.push_back ({ tag, tagLength });
                return true;
            }

            const char* attribute = nullptr;
            size_t attributeLength = 0;
            if (! spaced || ! name (attribute, attributeLength))
                return false;
            // The set holds views into the input and serves one start tag at a time. Children are
            // scanned only after their parent's tag is complete, so sharing it between elements is
            // harmless.
            if (! attributes.insert (std::string_view (attribute, attributeLength)).second)
                return false;
            skipSpace();
            if (p >= end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! attributeValue())
                return false;
        }
    }

    // One piece of an open element's content: text, a reference, a comment, CDATA, a child or the end tag.
    bool contentStep()
    {
        if (p >= end)
            return false;

        if (*p != '<' && *p != '&')
        {
            while (p < end && *p != '<' && *p != '&')
                ++p;
            return true;
        }

        if (*p == '&')
        {
            ++p;
            return reference();
        }

        // Comments and CDATA are tried before the general refusal of "<!" below, which would
        // otherwise catch them too.
        if (startsWith ("<!--"))
        {
            // The opening is stepped over first, so that its two dashes cannot also serve as the
            // start of the closing "-->".
            p += 4;
            return skipPast ("-->");
        }
        if (startsWith ("<![CDATA["))
        {
            p += 9;
            return skipPast ("]]>");
        }
        if (startsWith ("</"))
        {
            p += 2;
            const char* tag = nullptr;
            size_t tagLength = 0;
            if (! name (tag, tagLength))
                return false;
            // accept calls this only while an element is open, so back() is valid here. Lengths
            // are compared before bytes, so a name that is merely a prefix of the other does not
            // match.
            const auto& top = open.back();
            if (tagLength != top.second || std::memcmp (tag, top.first, tagLength) != 0)
                return false;
            skipSpace();
            if (p >= end || *p != '>')
                return false;
            ++p;
            open.pop_back();
            return true;
        }
        if (startsWith ("<?") || startsWith ("<!"))
            return false; // no processing instruction or declaration after the prolog

        return startTag();
    }

    // The XML declaration, comments and processing instructions, up to the root element. No DOCTYPE: JUCE's
    // reader would expand its entities without limit.
    bool prolog() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                // Only a '<' that starts no declaration ends the prolog. Empty input, or text
                // before the root, fails here; whether a proper name follows is left to startTag.
                return p < end && *p == '<' && ! startsWith ("<!");
            }
        }
    }

    bool epilogue() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (p >= end)
                return true;
            // After the root only white space and comments may follow, so a second root element or
            // trailing text refuses the document.
            if (! startsWith ("<!--"))
                return false;
            p += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    const char* p;
    const char* const end;
    const int maxDepth;
    // Name and length of each element still open, innermost last. The names point into the input
    // and are not zero-terminated.
    std::vector<std::pair<const char*, size_t>> open;
    std::unordered_set<std::string_view> attributes;
};
} // namespace

bool isValidUtf8 (const void* data, size_t size) noexcept
{
    const auto* s = static_cast<const unsigned char*> (data);
    size_t i = 0;
    while (i < size)
    {
        const unsigned char c = s[i];
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte fixes the length, and four of them narrow the second byte: e0 and f0 to
        // shut out overlong forms, ed to shut out surrogates, f4 to stay within U+10FFFF. So e0 80
        // 80 is refused and e0 a0 80, U+0800, is accepted. Bytes 80 to c1 and f5 to ff start no
        // character.
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the first continuation byte
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c == 0xe0)
            extra = 2, low = 0xa0;
        else if (c == 0xed)
            extra = 2, high = 0x9f;
        else if (c >= 0xe1 && c <= 0xef)
            extra = 2;
        else if (c == 0xf0)
            extra = 3, low = 0x90;
        else if (c == 0xf4)
            extra = 3, high = 0x8f;
        else if (c >= 0xf1 && c <= 0xf3)
            extra = 3;
        else
            return false;

        // Needs the lead byte and all its followers inside the buffer. At i = 8 of 10 bytes, a
        // three-byte lead has 2 bytes left, 2 <= 2, and is refused before s[i + 2] could be read.
        if (size - i <= (size_t) extra)
            return false;
        if (s[i + 1] < low || s[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if (! isContinuation (s[i + (size_t) k]))
                return false;
        i += (size_t) extra + 1;
    }
    return true;
}

std::optional<juce::String> textFromUtf8 (const void* data, size_t size)
{
    auto* text = static_cast<const char*> (data);
    // Null with size zero is empty text, not a failure; null with any other size is refused.
    if (text == nullptr)
        return size == 0 ? std::optional<juce::String> (juce::String()) : std::nullopt;
    // fromUTF8 takes its length as an int, so a larger size must be stopped before the cast.
    if (size > (size_t) std::numeric_limits<int>::max() || ! isValidUtf8 (text, size))
        return std::nullopt;
    return juce::String::fromUTF8 (text, (int) size);
}

std::optional<juce::String> textFromCString (const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    return textFromUtf8 (text, std::strlen (text));
}

std::optional<juce::MemoryBlock> readSmallFile (const juce::File& file, size_t maxBytes)
{
    auto in = RegularFileStream::open (file);
    // The last test is >= and not >, because one byte more than the size is requested below and
    // that count must also fit an int.
    if (in == nullptr || in->getTotalLength() < 0 || (uint64_t) in->getTotalLength() > maxBytes
        || in->getTotalLength() >= std::numeric_limits<int>::max())
        return std::nullopt;

    // The file may grow while it is read: one byte past the size found at opening means it is read whole
    // only if that byte is not there.
    const auto size = (size_t) in->getTotalLength();
    juce::MemoryBlock bytes (size + 1);
    const auto got = in->read (bytes.getData(), (int) size + 1);
    // For a file of 5 bytes, 6 are asked for and exactly 5 must come. Six mean it grew, fewer mean
    // it shrank or a read failed, and each refuses the file.
    if (got < 0 || (size_t) got != size)
        return std::nullopt;
    bytes.setSize (size);
    return bytes;
}

std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes)
{
    const auto bytes = readSmallFile (file, maxBytes);
    if (! bytes.has_value())
        return std::nullopt;
    const auto* text = static_cast<const char*> (bytes->getData());
    const auto size = bytes->getSize();
    // An empty file passes through as empty text: the mark test looks at the size before touching
    // the pointer.
    const size_t skip = hasByteOrderMark (text, size) ? 3 : 0;
    return textFromUtf8 (text + skip, size - skip);
}

bool isAcceptableXml (const char* data, size_t size, int maxDepth) noexcept
{
    try
    {
        return data != nullptr && XmlScanner (data, size, maxDepth).accept();
    }
    catch (...)
    {
        return false; // out of memory for the stack of open elements
    }
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, const XmlLimits& limits)
{
    auto* text = static_cast<const char*> (data);
    if (text == nullptr || size == 0 || size > limits.maxBytes)
        return nullptr;
    // The size limit above was applied with the mark included. If the mark was all there was, the
    // scanner refuses the empty rest.
    if (hasByteOrderMark (text, size))
        text += 3, size -= 3;
    // The order matters: UTF-8 is checked before the scanner, and both before fromUTF8 builds the
    // string that JUCE parses.
    if (size > (size_t) std::numeric_limits<int>::max() || ! isValidUtf8 (text, size)
        || ! isAcceptableXml (text, size, limits.maxDepth))
        return nullptr;

    // A document from a string has no input source, so nothing in it can make the reader open a file.
    return juce::XmlDocument (juce::String::fromUTF8 (text, (int) size)).getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, const XmlLimits& limits)
{
    const auto bytes = readSmallFile (file, limits.maxBytes);
    if (! bytes.has_value())
        return nullptr;
    return parseXml (bytes->getData(), bytes->getSize(), limits);
}

std::vector<juce::File> listFolder (const juce::File& folder)
{
    std::vector<juce::File> entries;
    const auto base = folder.getFullPathName();
    if (base.isEmpty())
        return entries;

    DIR* dir = ::opendir (base.toRawUTF8());
    // A folder that cannot be opened gives the same empty list as an empty one, so callers cannot
    // tell the two apart.
    if (dir == nullptr)
        return entries;

    // The root folder already ends in a slash; without this test its entries would start with two.
    const auto prefix = base.endsWithChar ('/') ? base : base + "/";
    while (const auto* entry = ::readdir (dir))
    {
        const char* raw = entry->d_name;
        if (std::strcmp (raw, ".") == 0 || std::strcmp (raw, "..") == 0)
            continue;
        if (const auto name = textFromCString (raw))
        {
            // Joined as text: a name starting with "~" must not be read as a home folder.
            entries.push_back (juce::File (prefix + *name));
        }
    }
    ::closedir (dir);
    return entries;
}
} // namespace koband::safeInput
