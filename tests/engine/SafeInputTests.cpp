#include <gtest/gtest.h>
#include "engine/SafeInput.h"
#include "support/TestHome.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace koband::safeInput;

namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& text, XmlLimits limits = {})
{
    return parseXml (text.data(), text.size(), limits);
}

std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}
} // namespace

TEST (SafeInput, Utf8IsCheckedStrictly)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        { "plain ascii", true },
        { "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", true }, // été € and a four-byte note
        { "", true },
        { "\xff", false },                // never a UTF-8 byte (the stray byte JUCE read past)
        { "a\xc0\x80z", false },          // overlong zero: JUCE would size its string short and copy past it
        { "\xe0\x80\xaf", false },        // overlong slash
        { "\xed\xa0\x80", false },        // a surrogate
        { "\xf4\x90\x80\x80", false },    // past U+10FFFF
        { "\xc3", false },                // cut short
        { "\xe2\x82", false },            // cut short
        { "\x80", false },                // a lone continuation byte
        { std::string ("a\0b", 3), false }, // a zero byte ends JUCE's strings early
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (isValidUtf8 (c.bytes.data(), c.bytes.size()), c.valid) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (textFromUtf8 (c.bytes.data(), c.bytes.size()).has_value(), c.valid);
    }
    EXPECT_EQ (*textFromCString ("\xe2\x82\xac"), juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")));
    EXPECT_FALSE (textFromCString ("bad\xff").has_value());
    EXPECT_FALSE (textFromCString (nullptr).has_value());
}

TEST (SafeInput, XmlIsParsedOnlyWhenEveryCheckPasses)
{
    struct Case
    {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        // What JUCE's writer makes, and the plain XML around it.
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<KobandPreset product=\"Plinq\" name=\"A &amp; B\">\r\n"
          "  <PARAM id=\"tone\" value=\"0.5\"/>\r\n</KobandPreset>\r\n", true },
        { "\xef\xbb\xbf<a/>", true },
        { "<!-- before --><?xml-stylesheet x?><a b='1' c=\"&lt;&gt;&quot;&apos;&#10;&#x263A;\">text<![CDATA[<x>]]><!--c--></a><!-- after -->", true },
        { "<a:b x.y-z='1'/>", true },
        // The reader's traps.
        { "<t h=\"\"><??>n", false },                        // a processing instruction inside: JUCE loops forever
        { "<a><?pi x?></a>", false },                       // no processing instruction after the prolog
        { "<a/><?pi?>", false },
        { "<s t=\"\xff", false },                            // a stray 0xFF: JUCE read past its buffer
        { "<!DOCTYPE a [<!ENTITY x \"&x;&x;\">]><a>&x;</a>", false }, // entities that expand without end
        { "<a>&x;</a>", false },                            // an entity nothing defines
        { "<a>&#0;</a>", false },
        { "<a>&#xD800;</a>", false },
        { "<a>&#1114112;</a>", false },
        { "<a>&#99999999;</a>", false },
        { "<a>&amp</a>", false },
        // Not well-formed.
        { "", false },
        { "text", false },
        { "<a>", false },
        { "<a></b>", false },
        { "<a b=1/>", false },
        { "<a b=\"1\"c=\"2\"/>", false },
        { "<a b=\"<\"/>", false },
        { "<a b=\"1\" b=\"2\"/>", false },                  // read as its first value, written as its last
        { "< a/>", false },
        { "<1a/>", false },
        { "<a/><b/>", false },
        { "<a/>trailing", false },
        { "<a><!-- open</a>", false },
        { "<a><![CDATA[open</a>", false },
        { std::string ("<a>\0</a>", 8), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text) != nullptr, c.accepted) << c.text;

    const auto parsed = parse ("<a b=\"x &amp; &#x263A;\"><c/>hi</a>");
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("b"), juce::String (juce::CharPointer_UTF8 ("x & \xe2\x98\xba")));
    EXPECT_EQ (parsed->getNumChildElements(), 2);
}

TEST (SafeInput, NestingAndSizeAreCapped)
{
    EXPECT_NE (parse (nested (64)), nullptr);
    EXPECT_EQ (parse (nested (65)), nullptr);
    EXPECT_EQ (parse (nested (40000)), nullptr) << "JUCE's recursive reader overflowed the stack on this";
    EXPECT_NE (parse (nested (3), { 1 << 20, 3 }), nullptr);
    EXPECT_EQ (parse (nested (4), { 1 << 20, 3 }), nullptr);

    const auto big = "<a>" + std::string (1 << 20, 'x') + "</a>";
    EXPECT_EQ (parse (big), nullptr);
    EXPECT_NE (parse (big, { big.size(), 64 }), nullptr);
}

TEST (SafeInput, FilesAreReadOnlyWhenRegularSmallAndText)
{
    const auto folder = testsupport::makeUniqueTempFolder ("plinq-safe-input");
    const auto text = folder.getChildFile ("text.txt");
    ASSERT_TRUE (text.replaceWithData ("\xef\xbb\xbf" "caf\xc3\xa9", 8));
    const auto binary = folder.getChildFile ("binary.txt");
    ASSERT_TRUE (binary.replaceWithData ("a\0b\xff", 4));
    const auto fifo = folder.getChildFile ("fifo.txt");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_EQ (*readTextFile (text, 100), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    EXPECT_FALSE (readTextFile (text, 5).has_value()) << "larger than allowed";
    EXPECT_FALSE (readTextFile (binary, 100).has_value());
    EXPECT_TRUE (readSmallFile (binary, 100).has_value());
    EXPECT_FALSE (readSmallFile (fifo, 100).has_value()) << "a FIFO would block";
    EXPECT_FALSE (readSmallFile (folder, 100).has_value());
    EXPECT_FALSE (readSmallFile (folder.getChildFile ("missing"), 100).has_value());
    EXPECT_EQ (parseXmlFile (fifo), nullptr);
    folder.deleteRecursively();
}

TEST (SafeInput, FolderListingsSkipNamesThatAreNotUtf8)
{
    const auto folder = testsupport::makeUniqueTempFolder ("plinq-listing");
    const auto base = folder.getFullPathName().toStdString() + "/";
    for (const std::string name : { "good.xml", "bad\xff.xml", "overlong\xc0\x80.xml", "~tilde.xml", "caf\xc3\xa9.xml" })
    {
        const int fd = ::open ((base + name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE (fd, 0) << name;
        ::close (fd);
    }

    juce::StringArray names;
    for (const auto& file : listFolder (folder))
    {
        EXPECT_EQ (file.getParentDirectory(), folder) << "a name starting with ~ stays in its folder";
        names.add (file.getFileName());
    }
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9.xml|good.xml|~tilde.xml")));
    folder.deleteRecursively();
}
