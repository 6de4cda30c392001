#pragma once

#include <string>
#include <utility>
#include <vector>

// Attributes in writing order: (name, value).
using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// A text cursor over a byte string: appends XML to it, or scans XML and comma-separated text in it.
// Text and attribute values are escaped on writing and decoded by readText and readAttrValue.
class XmlStream
{
public:
    explicit XmlStream(std::string* text);

    // Writer.
    void normalizeQuotes();
    void addUtf8Declaration();
    void addXmlDeclaration(const XmlAttributes& attributes);
    void addDoctype(const std::string& name, const std::vector<std::string>& ids = {});
    void addAttributes(const XmlAttributes& attributes, bool singleQuotes = false);
    void beginElement(const std::string& name, const XmlAttributes& attributes, bool newline);
    void beginPlainElement(const std::string& name, bool newline);
    bool endElement(bool newline);
    bool addEmptyElement(const std::string& name, const XmlAttributes& attributes = {});
    bool addTextElement(const std::string& name, const std::string& content, bool newline);
    void addBreak();
    void addSvgText(int x, int y, int size, const std::string& content);
    // A link to target drawn as a light-grey box with a red frame and the caption.
    void addSvgButton(const std::string& target, int x, int width, const std::string& caption);

    // Reader: each returns true when it produced a non-empty result.
    bool readUntil(std::string& out, char delimiter);
    bool readTagName(std::string& out);
    bool readAttrValue(std::string& out);
    bool readAttribute(std::string& out, const std::string& name);
    bool readText(std::string& out);
    bool readBetween(std::string& out, size_t limit, const std::string& open, const std::string& close);
    // Position of what at or after the cursor, wholly before end; -1 when it is not there. An
    // empty text answers the cursor. The cursor does not move.
    long long findText(const std::string& what) const;

    std::string* text;
    std::vector<std::string> elements;
    size_t cursor = 0;
    size_t end = 0;
    char separator = ',';
};

void gf_addXmlMetadata(XmlStream& stream, const std::string& type, const std::string& value);
std::string gf_xmlOpenTag(const std::string& name);
std::string gf_xmlCloseTag(const std::string& name);

// &, <, >, " and ' as entities.
std::string gf_xmlEscape(const std::string& text);
// The five named entities and numeric character references back to their characters; unknown ones stay.
std::string gf_xmlUnescape(const std::string& text);
