/*
 * Writes and reads XML text in one string that the caller owns and the stream points to. The
 * writing methods append to the string and keep the open elements on a stack, so that endElement
 * can name the tag it closes. The reading methods share a cursor and use plain text searches,
 * without building a tree; the usual path is tag name, attribute values in document order, then
 * text. They stop at end, which is taken from the string's size at construction, so text appended
 * later is not read.
 */
#include "foundation/XmlStream.h"

#include <algorithm>
#include <cstdint>

namespace {

// Expects a code that parseCharRef has accepted. The lead byte carries the top bits and each
// following byte six more: 0xE9 gives C3 A9, 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Value of "#123" or "#x1F"; false when it is not a valid character reference.
bool parseCharRef(const std::string& ref, uint32_t& code)
{
    if (ref.size() < 2 || ref[0] != '#')
        return false;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    const size_t first = hex ? 2 : 1;
    // At least one digit and at most eight: even eight hex digits fit into 32 bits, so the sum
    // below cannot overflow before its range is tested.
    if (first >= ref.size() || ref.size() - first > 8)
        return false;
    uint32_t value = 0;
    for (size_t i = first; i < ref.size(); ++i) {
        const char c = ref[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    code = value;
    return true;
}

} // namespace

// Each input character is looked at once, so the & of a replacement is not escaped again. Bytes
// outside ASCII pass unchanged, which keeps UTF-8 text intact.
std::string gf_xmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Decoded output is not scanned again: &amp;lt; becomes the text &lt; and stays so.
std::string gf_xmlUnescape(const std::string& text)
{
    static const std::pair<const char*, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t semi = text[i] == '&' ? text.find(';', i + 1) : std::string::npos;
        // Entity names are short; a lone "&" far from any ";" stays as it is.
        if (semi == std::string::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        const std::string ref = text.substr(i + 1, semi - i - 1);
        bool done = false;
        for (const auto& n : named) {
            if (ref == n.first) {
                out += n.second;
                done = true;
                break;
            }
        }
        uint32_t code = 0;
        if (!done && parseCharRef(ref, code)) {
            appendUtf8(out, code);
            done = true;
        }
        if (done) {
            i = semi + 1;
        } else {
            // Copying the & alone lets a reference further on still be found: in "a & b &lt; c"
            // the first & pairs with the later semicolon and fails, then &lt; is decoded in its
            // own turn.
            out += text[i++];
        }
    }
    return out;
}

std::string gf_xmlOpenTag(const std::string& name)
{
    return "<" + name + ">";
}

std::string gf_xmlCloseTag(const std::string& name)
{
    return "</" + name + ">";
}

XmlStream::XmlStream(std::string* text_)
    : text(text_)
    , end(text_ ? text_->size() : 0)
{
}

// readAttrValue looks for double quotes, so call this before reading text with single-quoted
// attributes. One character replaces one, which keeps end and cursor valid. The space set as
// separator is where readTagName ends a name.
void XmlStream::normalizeQuotes()
{
    std::replace(text->begin(), text->end(), '\'', '"');
    separator = ' ';
}

void XmlStream::addUtf8Declaration()
{
    addXmlDeclaration({{"version", "1.0"}, {"encoding", "UTF-8"}});
}

void XmlStream::addXmlDeclaration(const XmlAttributes& attributes)
{
    *text += "<?xml";
    addAttributes(attributes);
    *text += "?>\n";
}

void XmlStream::addDoctype(const std::string& name, const std::vector<std::string>& ids)
{
    *text += "<!DOCTYPE " + name;
    if (!ids.empty()) {
        *text += " PUBLIC";
        // The parentheses make a std::string first; without them separator, a character, would be
        // added to the literal's address.
        for (const std::string& id : ids)
            *text += separator + ("\"" + gf_xmlEscape(id) + "\"");
    }
    *text += ">\n";
}

// Each attribute brings its own leading separator, so this can follow directly on a tag name. Both
// kinds of quote are escaped in the value, so it cannot end its own quotes.
void XmlStream::addAttributes(const XmlAttributes& attributes, bool singleQuotes)
{
    const char quote = singleQuotes ? '\'' : '"';
    for (const auto& [name, value] : attributes) {
        *text += separator;
        *text += name + "=" + quote + gf_xmlEscape(value) + quote;
    }
}

// Each call needs a matching endElement. A newline here becomes part of the element's content, so
// callers that write text pass false.
void XmlStream::beginElement(const std::string& name, const XmlAttributes& attributes, bool newline)
{
    elements.push_back(name);
    *text += "<" + name;
    addAttributes(attributes);
    *text += newline ? ">\n" : ">";
}

void XmlStream::beginPlainElement(const std::string& name, bool newline)
{
    beginElement(name, {}, newline);
}

bool XmlStream::endElement(bool newline)
{
    if (elements.empty())
        return false;
    *text += gf_xmlCloseTag(elements.back());
    if (newline)
        *text += '\n';
    elements.pop_back();
    return true;
}

bool XmlStream::addEmptyElement(const std::string& name, const XmlAttributes& attributes)
{
    // Some readers of these formats do not accept the self-closing form.
    beginElement(name, attributes, false);
    return endElement(true);
}

bool XmlStream::addTextElement(const std::string& name, const std::string& content, bool newline)
{
    beginPlainElement(name, false);
    *text += gf_xmlEscape(content);
    return endElement(newline);
}

void XmlStream::addBreak()
{
    *text += "<br/>\n";
}

void XmlStream::addSvgText(int x, int y, int size, const std::string& content)
{
    beginElement("text",
                 {{"x", std::to_string(x)}, {"y", std::to_string(y)},
                  {"style", "font-size:" + std::to_string(size) + "px"}},
                 false);
    *text += gf_xmlEscape(content);
    endElement(true);
}

void XmlStream::addSvgButton(const std::string& target, int x, int width, const std::string& caption)
{
    // The rectangle comes before the text because SVG paints in document order; it spans y 5 to
    // 25, around the caption's baseline at 20. An enclosing element must declare the xlink prefix.
    beginElement("a", {{"xlink:href", target}}, true);
    addEmptyElement("rect", {{"x", std::to_string(x)},
                             {"y", "5"},
                             {"width", std::to_string(width)},
                             {"height", "20"},
                             {"style", "fill:lightgray;stroke:#ff0000;stroke-width:1"}});
    addSvgText(x, 20, 20, caption);
    endElement(true);
}

void gf_addXmlMetadata(XmlStream& stream, const std::string& type, const std::string& value)
{
    stream.beginElement("metadata", {{"type", type}}, false);
    *stream.text += gf_xmlEscape(value);
    stream.endElement(true);
}

// Skips leading delimiters, then collects up to the next one and leaves the cursor on it. With a
// comma, ",,ab,c" gives "ab" and cursor 4, then "c" and the cursor at end. False means that
// nothing but delimiters was left.
bool XmlStream::readUntil(std::string& out, char delimiter)
{
    out.clear();
    const std::string& t = *text;
    while (cursor < end) {
        const char c = t[cursor++];
        if (c != delimiter) {
            out += c;
        } else if (!out.empty()) {
            if (cursor < end)
                --cursor;
            return true;
        }
    }
    cursor = end;
    return !out.empty();
}

// A closing tag stops at its slash with an empty name, so the loop goes on to the next opening
// tag. The character that ended the name is put back, so readText can start from the > itself.
bool XmlStream::readTagName(std::string& out)
{
    out.clear();
    const std::string& t = *text;
    while (cursor < end && out.empty()) {
        const size_t open = t.find('<', cursor);
        if (open == std::string::npos || open >= end) {
            cursor = end;
            return false;
        }
        cursor = open + 1;
        bool stopped = false;
        while (cursor < end) {
            const char c = t[cursor++];
            if (c == separator || c == '>' || c == '/') {
                stopped = true;
                break;
            }
            out += c;
        }
        if (stopped && !out.empty())
            --cursor;
    }
    return !out.empty();
}

bool XmlStream::readAttrValue(std::string& out)
{
    out.clear();
    const std::string& t = *text;
    const size_t eq = t.find('=', cursor);
    if (eq == std::string::npos || eq >= end)
        return false;
    const size_t quote = t.find('"', eq);
    if (quote == std::string::npos || quote >= end) {
        cursor = end;
    } else {
        // An empty value ("") reads as empty instead of running on to the next quote.
        const size_t start = quote + 1;
        size_t close = t.find('"', start);
        if (close == std::string::npos || close >= end)
            close = end;
        out = t.substr(start, close - start);
        cursor = close + 1 < end ? close : end;
    }
    // With no quote left the cursor was sent to end; this brings it back to the > of the tag, so
    // that readText still finds the content.
    const size_t gt = t.find('>', eq);
    if (gt != std::string::npos && gt < cursor)
        cursor = gt;
    // Unescaping after the cut keeps an &quot; inside the value from ending it. An empty value
    // returns false just like a missing one.
    out = gf_xmlUnescape(out);
    return !out.empty();
}

// The name is searched as plain text from the cursor on, so ask for attributes in document order.
// With an empty or unfound name the cursor stays and the next value is read.
bool XmlStream::readAttribute(std::string& out, const std::string& name)
{
    if (!name.empty()) {
        const size_t at = text->find(name, cursor);
        if (at != std::string::npos && at < end)
            cursor = at;
    }
    return readAttrValue(out);
}

// Needs the cursor at or before the > that ends the opening tag. Text that was read leaves the
// cursor on the next <, ready for readTagName; whitespace alone counts as text.
bool XmlStream::readText(std::string& out)
{
    out.clear();
    const std::string& t = *text;
    const size_t gt = t.find('>', cursor);
    if (gt == std::string::npos || gt >= end)
        return false;
    cursor = gt + 1;
    while (cursor < end && t[cursor] == '>')
        ++cursor;
    // Empty content: stay on the "<" of the closing tag instead of reading the tag itself.
    if (cursor < end && t[cursor] == '<')
        return false;
    readUntil(out, '<');
    out = gf_xmlUnescape(out);
    return !out.empty();
}

bool XmlStream::readBetween(std::string& out, size_t limit, const std::string& open, const std::string& close)
{
    const std::string& t = *text;
    const size_t at = t.find(open, cursor);
    if (at == std::string::npos || at >= limit || at >= end)
        return false;
    const size_t start = at + open.size();
    size_t stop = close.empty() ? std::string::npos : t.find(close, start);
    if (stop == std::string::npos || stop >= limit || stop > end)
        stop = end;
    out = start < stop ? t.substr(start, stop - start) : std::string();
    // Stops on the last character of close, not behind it: in "a[bc]d" between [ and ] the result
    // is "bc" and the cursor 4. A close ending in > can thus still serve readText.
    cursor = stop + close.size() < end ? stop + close.size() - 1 : end;
    return !out.empty();
}

long long XmlStream::findText(const std::string& what) const
{
    if (what.empty())
        return static_cast<long long>(cursor);
    const size_t at = text->find(what, cursor);
    // The match must lie wholly before end. Testing at > end first keeps end - at from wrapping
    // below zero.
    if (at == std::string::npos || at > end || what.size() > end - at)
        return -1;
    return static_cast<long long>(at);
}
