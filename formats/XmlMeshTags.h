#pragma once

// Tag scanning shared by the XML mesh readers (3MF, AMF, X3D). Attributes are read only inside
// the tag the cursor stands in, so a missing attribute never takes a value from a later tag.

#include "foundation/XmlStream.h"
#include "geometry/Mesh3D.h"

#include <cstdint>
#include <map>
#include <string>

// readTagName, with the name ending at the first white space: a line break after the name
// (as many writers put it) leaves the attributes to be read.
bool gf_readElementName(XmlStream& stream, std::string& name);
// The attributes of the tag from the cursor up to its closing ">" (not inside a quoted value),
// values decoded; the cursor moves onto that ">".
XmlAttributes gf_readTagAttributes(XmlStream& stream);
// The value of name among the current tag's attributes; false when it is missing or empty.
bool gf_readTagAttribute(XmlStream& stream, const std::string& name, std::string& out);
// The leading base-10 integer of text as int32 (0 without one; outside int32, the nearest end).
int32_t gf_leadingInt32(const std::string& text);
// The table's entry for the current element's id attribute (added when missing); without the
// attribute, the id after the largest one (1 for an empty table).
template <class T>
T& gf_tableEntryForId(std::map<int32_t, T>& table, XmlStream& stream, const std::string& attribute)
{
    std::string value;
    int32_t id = 1;
    if (gf_readTagAttribute(stream, attribute, value))
        id = gf_leadingInt32(value);
    else if (!table.empty())
        id = table.rbegin()->first == INT32_MAX ? INT32_MAX : table.rbegin()->first + 1;
    return table[id];
}

inline bvk::Mesh3D& gf_objectMeshForId(std::map<int32_t, bvk::Mesh3D>& table, XmlStream& stream,
                                       const std::string& attribute)
{
    return gf_tableEntryForId(table, stream, attribute);
}

// Position of a text at or after the stream's cursor (as XmlStream::findText), remembering the
// last answer: a text that is far away or missing is not searched for again at every element.
class XmlTextFinder
{
public:
    explicit XmlTextFinder(std::string text) : m_text(std::move(text)) {}
    long long find(const XmlStream& stream);
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    long long m_at = -1;
    size_t m_from = 0;
    bool m_searched = false;
};

// Lends the stream an end of scanning for one scope (an element's extent) and gives the old
// end back when the scope ends; the cursor never stays beyond the old end.
class XmlScanLimit
{
public:
    XmlScanLimit(XmlStream& stream, size_t limit);
    ~XmlScanLimit();
    XmlScanLimit(const XmlScanLimit&) = delete;
    XmlScanLimit& operator=(const XmlScanLimit&) = delete;

private:
    XmlStream& m_stream;
    size_t m_end;
};
