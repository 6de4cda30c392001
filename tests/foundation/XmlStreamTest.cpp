/*
 * Exercises a stream that writes XML into a string and reads it back from one, with the test
 * owning the string. The writer tests compare the whole text produced, while the reader tests
 * check both the value read and where the cursor stops. The round trip joins the two: names full
 * of special characters are written and then read in document order. A read starts where the one
 * before it left the cursor, so adding, dropping or swapping reads changes what the later ones
 * find.
 */
#include "foundation/XmlStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A reader over an XML text, quotes normalised as the format readers do.
XmlStream xmlReader(std::string& text)
{
    // The stream keeps working on the string behind this pointer, so the caller's string must
    // outlive the returned reader. The non-const reference parameter also stops a temporary from
    // being passed.
    XmlStream xml(&text);
    xml.normalizeQuotes();
    return xml;
}

TEST(XmlStream, WritingExample)
{
    std::string doc;
    XmlStream xml(&doc);
    xml.normalizeQuotes();
    xml.addUtf8Declaration();
    xml.beginElement("amf", {{"unit", "millimeter"}}, true);
    xml.addTextElement("x", "1.5", true);
    EXPECT_TRUE(xml.endElement(true));
    // With no element left open the call reports false and writes nothing, which is why the
    // expected text holds a single closing tag.
    EXPECT_FALSE(xml.endElement(true));
    EXPECT_EQ(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<amf unit=\"millimeter\">\n"
                   "<x>1.5</x>\n"
                   "</amf>\n");
}

TEST(XmlStream, WriterPieces)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing; a row that
        // captured a variable would not convert to it.
        void (*write)(XmlStream&);
        const char* text;
    };
    // The text is compared while the stream still exists, so an element a row leaves open, as in
    // the escaped attribute row, shows only its opening tag. In the button row just the link, x
    // 80, width 70 and label come from the call; the y positions, the height and the colours are
    // the stream's own.
    const Case cases[] = {
        {"plain element without line breaks", [](XmlStream& x) { x.beginPlainElement("p", false); x.endElement(false); }, "<p></p>"},
        {"empty element is never self-closing", [](XmlStream& x) { x.addEmptyElement("vertex"); }, "<vertex></vertex>\n"},
        {"doctype without ids", [](XmlStream& x) { x.addDoctype("svg"); }, "<!DOCTYPE svg>\n"},
        {"doctype with ids", [](XmlStream& x) { x.addDoctype("svg", {"-//W3C//DTD SVG 1.1//EN", "u"}); },
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"u\">\n"},
        {"single-quoted attributes", [](XmlStream& x) { x.addAttributes({{"a", "1"}, {"b", "it's"}}, true); },
         " a='1' b='it&apos;s'"},
        {"break", [](XmlStream& x) { x.addBreak(); }, "<br/>\n"},
        {"svg text", [](XmlStream& x) { x.addSvgText(3, -4, 12, "L1 <top>"); },
         "<text x=\"3\" y=\"-4\" style=\"font-size:12px\">L1 &lt;top&gt;</text>\n"},
        {"svg button", [](XmlStream& x) { x.addSvgButton("3.svg", 80, 70, "Prev"); },
         "<a xlink:href=\"3.svg\">\n"
         "<rect x=\"80\" y=\"5\" width=\"70\" height=\"20\" style=\"fill:lightgray;stroke:#ff0000;stroke-width:1\"></rect>\n"
         "<text x=\"80\" y=\"20\" style=\"font-size:20px\">Prev</text>\n"
         "</a>\n"},
        {"metadata", [](XmlStream& x) { gf_addXmlMetadata(x, "name", "A&B"); }, "<metadata type=\"name\">A&amp;B</metadata>\n"},
        {"escaped text", [](XmlStream& x) { x.addTextElement("t", "a&b<c>\"d\"'e'", false); },
         "<t>a&amp;b&lt;c&gt;&quot;d&quot;&apos;e&apos;</t>"},
        {"escaped attribute", [](XmlStream& x) { x.beginElement("e", {{"n", "<&>\""}}, false); },
         "<e n=\"&lt;&amp;&gt;&quot;\">"},
    };
    for (const Case& c : cases) {
        // A new string and stream for each row keep an element left open by one row from affecting
        // the next.
        std::string doc;
        XmlStream xml(&doc);
        xml.normalizeQuotes();
        c.write(xml);
        EXPECT_EQ(doc, c.text) << c.what;
    }
    EXPECT_EQ(gf_xmlOpenTag("a"), "<a>");
    EXPECT_EQ(gf_xmlCloseTag("a"), "</a>");
}

TEST(XmlStream, AmfRoundTripWithAwkwardNames)
{
    const std::string objectName = "Part & <Co> \"big\" 'one'";
    const std::string materialName = "R&D <1>";
    std::string doc;
    {
        XmlStream xml(&doc);
        xml.normalizeQuotes();
        xml.addUtf8Declaration();
        xml.beginElement("amf", {{"unit", "millimeter"}, {"version", "1.1"}}, true);
        xml.beginElement("material", {{"id", "1"}}, true);
        gf_addXmlMetadata(xml, "name", materialName);
        xml.endElement(true);
        xml.beginElement("object", {{"id", "0"}, {"name", objectName}}, true);
        gf_addXmlMetadata(xml, "name", objectName);
        xml.beginPlainElement("mesh", true);
        xml.beginPlainElement("vertices", true);
        xml.beginPlainElement("vertex", true);
        xml.beginPlainElement("coordinates", true);
        xml.addTextElement("x", "1.5", true);
        xml.addTextElement("y", "-2", true);
        xml.addTextElement("z", "0", true);
        // Six calls close, from the inside out, coordinates, vertex, vertices, mesh, object and
        // amf. The material was closed above, and the metadata and text elements close themselves.
        xml.endElement(true);
        xml.endElement(true);
        xml.endElement(true);
        xml.endElement(true);
        xml.endElement(true);
        xml.endElement(true);
        EXPECT_TRUE(xml.elements.empty());
    }
    // The object name holds apostrophes and is written both as an attribute and as text, so both
    // places must use the escaped form, and the attributes must be delimited by double quotes.
    EXPECT_EQ(doc.find('\''), std::string::npos);

    // Reads in document order: a tag name (empty attribute), an attribute of the current tag, or the text.
    struct Step
    {
        const char* tag;
        const char* attribute;
        // Compared for attributes and texts only; a tag step checks the name against tag and
        // leaves this empty.
        std::string expected;
    };
    // The list leaves out parts of the document on purpose: the version attributes and the
    // material's id are passed over, and so are the closing tags between the material's name and
    // the object.
    const Step steps[] = {
        {"?xml", "", ""}, {"", "encoding", "UTF-8"},
        {"amf", "", ""}, {"", "unit", "millimeter"},
        {"material", "", ""},
        {"metadata", "", ""}, {"", "type", "name"}, {"", nullptr, materialName},
        {"object", "", ""}, {"", "id", "0"}, {"", "name", objectName},
        {"metadata", "", ""}, {"", nullptr, objectName},
    };
    XmlStream xml = xmlReader(doc);
    std::string out;
    for (const Step& step : steps) {
        // The order of these tests matters: a non-empty tag marks a tag step, then a non-null
        // attribute marks an attribute step, and a null attribute means text.
        if (*step.tag) {
            ASSERT_TRUE(xml.readTagName(out));
            EXPECT_EQ(out, step.tag);
        } else if (step.attribute) {
            ASSERT_TRUE(xml.readAttribute(out, step.attribute));
            EXPECT_EQ(out, step.expected) << step.attribute;
        } else {
            ASSERT_TRUE(xml.readText(out));
            EXPECT_EQ(out, step.expected);
        }
    }

    const std::string open = gf_xmlOpenTag("coordinates");
    const std::string close = gf_xmlCloseTag("coordinates");
    std::string coordinates;
    // The cursor still stands at the object's metadata, so this search runs past the mesh,
    // vertices and vertex tags to reach the coordinates.
    ASSERT_TRUE(xml.readBetween(coordinates, doc.size(), open, close));
    EXPECT_EQ(doc[xml.cursor], '>');
    // The cursor rests on the last character of the closing text, not behind it. That text has 14
    // characters here, so it must start at the cursor minus 13.
    EXPECT_EQ(doc.compare(xml.cursor + 1 - close.size(), close.size(), close), 0);
    // The extracted content is a text of its own, so reading the axes cannot run on into the rest
    // of the document.
    XmlStream inner(&coordinates);
    const char* axes[] = {"x", "y", "z"};
    const char* values[] = {"1.5", "-2", "0"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(inner.readTagName(out));
        EXPECT_EQ(out, axes[i]);
        ASSERT_TRUE(inner.readText(out));
        EXPECT_EQ(out, values[i]);
    }
    // Behind the z value only its closing tag and a line break remain, so no further tag is found
    // and the cursor ends up at the end.
    EXPECT_FALSE(inner.readTagName(out));
    EXPECT_EQ(inner.cursor, inner.end);
}

TEST(XmlStream, ReadUntilCommaSeparated)
{
    std::string text = ",,12,3";
    XmlStream csv(&text);
    EXPECT_EQ(csv.separator, ',');
    std::string out;
    // The two leading commas are skipped rather than read as empty fields. The cursor then stops
    // at index 4, on the comma after 12, and the next read skips that comma first.
    ASSERT_TRUE(csv.readUntil(out, ','));
    EXPECT_EQ(out, "12");
    EXPECT_EQ(csv.cursor, 4u);
    ASSERT_TRUE(csv.readUntil(out, ','));
    EXPECT_EQ(out, "3");
    EXPECT_FALSE(csv.readUntil(out, ','));
    EXPECT_EQ(csv.cursor, csv.end);

    std::string lines = "a\n\nb\n";
    XmlStream reader(&lines);
    ASSERT_TRUE(reader.readUntil(out, '\n'));
    EXPECT_EQ(out, "a");
    ASSERT_TRUE(reader.readUntil(out, '\n'));
    EXPECT_EQ(out, "b");
    // The blank line gave no empty field, and the line break after b leaves nothing to read: the
    // cursor is at the end as soon as b has been returned.
    EXPECT_EQ(reader.cursor, reader.end);
}

TEST(XmlStream, ReaderEdgeCases)
{
    std::string out;

    std::string single = "<e a='5'/>";
    XmlStream quotes = xmlReader(single);
    ASSERT_TRUE(quotes.readAttribute(out, "a"));
    EXPECT_EQ(out, "5");

    std::string tags = "</b><c d=\"1\">";
    XmlStream names = xmlReader(tags);
    // The closing tag of b is passed over, and the cursor stops directly behind the name c, so the
    // attributes of that tag can still be read.
    ASSERT_TRUE(names.readTagName(out));
    EXPECT_EQ(out, "c");
    EXPECT_EQ(tags[names.cursor], ' ');

    std::string br = "<br/>";
    XmlStream breaks = xmlReader(br);
    // The slash of a self-closing tag is not part of its name.
    ASSERT_TRUE(breaks.readTagName(out));
    EXPECT_EQ(out, "br");

    // Attributes of one tag in order; the cursor never leaves the tag.
    std::string two = "<v x=\"1\" y=\"2\"><w x=\"9\">";
    XmlStream attrs = xmlReader(two);
    ASSERT_TRUE(attrs.readAttrValue(out));
    EXPECT_EQ(out, "1");
    ASSERT_TRUE(attrs.readAttrValue(out));
    EXPECT_EQ(out, "2");
    EXPECT_EQ(two[attrs.cursor], '"');
    EXPECT_EQ(two[attrs.cursor + 1], '>');

    std::string empty = "<a n=\"\" m=\"7\"></a><b>t</b>";
    XmlStream blank = xmlReader(empty);
    // An empty value reports false and clears the output, yet the reader has not lost its place: m
    // of the same tag is still found.
    EXPECT_FALSE(blank.readAttribute(out, "n"));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(blank.readAttribute(out, "m"));
    EXPECT_EQ(out, "7");
    // This is index 14, directly behind the opening tag. A failed text read stays there and clears
    // the 7 left in the output, so the following tag read can go past the closing tag to b.
    const size_t before = empty.find("</a>");
    EXPECT_FALSE(blank.readText(out));
    EXPECT_EQ(blank.cursor, before);
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(blank.readTagName(out));
    EXPECT_EQ(out, "b");
    ASSERT_TRUE(blank.readText(out));
    EXPECT_EQ(out, "t");

    // Decimal 65 is A and hexadecimal 4e2d is 中, which comes out as UTF-8. An unknown entity and a
    // lone ampersand are kept as they stand instead of failing the read.
    std::string entities = "<t>&#65;&#x4e2d;&unknown; & &lt;</t>";
    XmlStream decode(&entities);
    ASSERT_TRUE(decode.readText(out));
    EXPECT_EQ(out, "A中&unknown; & <");

    std::string none = "<a>";
    XmlStream missing(&none);
    EXPECT_FALSE(missing.readAttrValue(out));
    EXPECT_EQ(missing.cursor, 0u);
}

TEST(XmlStream, ReadBetweenRespectsItsLimit)
{
    std::string text = "head <d>one</d> <d>two</d>";
    const std::string open = gf_xmlOpenTag("d");
    const std::string close = gf_xmlCloseTag("d");
    XmlStream xml(&text);
    std::string out = "untouched";
    // A start other than 0 lets the check below tell an untouched cursor from one that was reset.
    xml.cursor = 1;
    // The limit is 5, exactly where the first opening text begins, so that text no longer counts.
    // A failed search changes neither the cursor nor the output.
    EXPECT_FALSE(xml.readBetween(out, text.find("<d>"), open, close));
    EXPECT_EQ(xml.cursor, 1u);
    EXPECT_EQ(out, "untouched");

    ASSERT_TRUE(xml.readBetween(out, text.size(), open, close));
    EXPECT_EQ(out, "one");
    // The closing text starts at 11 and has 4 characters, so the cursor stops at 14, its last one.
    EXPECT_EQ(xml.cursor, text.find("</d>") + close.size() - 1);
    const size_t after = xml.cursor;
    EXPECT_FALSE(xml.readBetween(out, text.rfind("<d>"), open, close));
    EXPECT_EQ(xml.cursor, after);

    // A closing text beyond the limit: the content runs to the end.
    ASSERT_TRUE(xml.readBetween(out, text.rfind(close), open, close));
    EXPECT_EQ(out, "two</d>");
    EXPECT_EQ(xml.cursor, xml.end);
}

} // namespace

TEST(XmlStream, FindTextLooksFromTheCursorToTheEndOnly)
{
    std::string text = "<a><b>x</b><c/></a>";
    XmlStream stream(&text);
    struct Case {
        size_t cursor;
        size_t end;
        const char* what;
        // The index in the whole text, not counted from the cursor, or -1 when nothing is found.
        long long at;
    };
    // The closing text of b covers indexes 7 to 10, so an end of 11 just admits it and an end of 9
    // cuts it off. An empty search text is found at the cursor itself.
    const Case cases[] = {
        {0, text.size(), "</b>", 7},
        {8, text.size(), "</b>", -1}, // behind the cursor
        {0, 9, "</b>", -1},           // reaches past the end
        {0, 11, "</b>", 7},
        {5, text.size(), "", 5},
        {0, text.size(), "<d>", -1},
    };
    for (const Case& c : cases) {
        stream.cursor = c.cursor;
        stream.end = c.end;
        EXPECT_EQ(stream.findText(c.what), c.at) << c.what << " from " << c.cursor;
        // Searching is only a look ahead: whether or not it finds the text, the cursor stays.
        EXPECT_EQ(stream.cursor, c.cursor);
    }
}
