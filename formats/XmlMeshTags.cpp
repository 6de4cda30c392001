#include "formats/XmlMeshTags.h"

#include "foundation/TextHelpers.h"

#include <algorithm>
#include <climits>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool gf_readElementName(XmlStream& stream, std::string& name)
{
    while (stream.readTagName(name)) {
        const auto blank = std::find_if(name.begin(), name.end(), isBlank);
        if (blank != name.end()) {
            // The name's characters lie just before the cursor; step back to the first blank.
            stream.cursor -= size_t(name.end() - blank);
            name.erase(blank, name.end());
        }
        if (!name.empty())
            return true;
    }
    return false;
}

XmlAttributes gf_readTagAttributes(XmlStream& stream)
{
    XmlAttributes out;
    const std::string& t = *stream.text;
    const size_t end = std::min(stream.end, t.size());
    size_t i = std::min(stream.cursor, end);
    while (i < end && t[i] != '>') {
        if (isBlank(t[i]) || t[i] == '/' || t[i] == '?') {
            ++i;
            continue;
        }
        const size_t nameStart = i;
        while (i < end && t[i] != '=' && t[i] != '>' && !isBlank(t[i]))
            ++i;
        std::string name = t.substr(nameStart, i - nameStart);
        while (i < end && isBlank(t[i]))
            ++i;
        if (i >= end || t[i] != '=')
            continue;
        ++i;
        while (i < end && isBlank(t[i]))
            ++i;
        std::string value;
        if (i < end && t[i] == '"') {
            const size_t close = t.find('"', i + 1);
            const size_t stop = close == std::string::npos || close >= end ? end : close;
            value = t.substr(i + 1, stop - i - 1);
            i = stop < end ? stop + 1 : end;
        } else {
            const size_t valueStart = i;
            while (i < end && t[i] != '>' && !isBlank(t[i]))
                ++i;
            value = t.substr(valueStart, i - valueStart);
        }
        out.emplace_back(std::move(name), gf_xmlUnescape(value));
    }
    stream.cursor = i;
    return out;
}

bool gf_readTagAttribute(XmlStream& stream, const std::string& name, std::string& out)
{
    out.clear();
    const size_t start = stream.cursor;
    const XmlAttributes attributes = gf_readTagAttributes(stream);
    // Other attributes of the same tag may still be asked for.
    stream.cursor = start;
    for (const auto& [key, value] : attributes) {
        if (key == name) {
            out = value;
            break;
        }
    }
    return !out.empty();
}

int32_t gf_leadingInt32(const std::string& text)
{
    qint64 v = 0;
    if (!gf_parseInt64(text.c_str(), v))
        return 0;
    return int32_t(std::clamp<qint64>(v, INT32_MIN, INT32_MAX));
}

long long XmlTextFinder::find(const XmlStream& stream)
{
    // The last answer holds while the cursor has not passed it (a miss holds for every later
    // cursor), as long as the scan's end is the same.
    const bool reuse = m_searched && stream.cursor >= m_from && (m_at < 0 || stream.cursor <= size_t(m_at));
    if (!reuse) {
        m_at = stream.findText(m_text);
        m_from = stream.cursor;
        m_searched = true;
    }
    return m_at;
}

XmlScanLimit::XmlScanLimit(XmlStream& stream, size_t limit)
    : m_stream(stream)
    , m_end(stream.end)
{
    stream.end = std::min(limit, m_end);
}

XmlScanLimit::~XmlScanLimit()
{
    m_stream.end = m_end;
    m_stream.cursor = std::min(m_stream.cursor, m_end);
}
