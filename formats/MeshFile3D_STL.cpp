#include "formats/MeshFile3D_STL.h"

#include "formats/FormatRegistry.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/MemoryHints.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "geometry/MeshThreads.h"
#include "params/NumberLists.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace bvk {

namespace {

constexpr size_t kHeadBytes = 1104;
constexpr size_t kCountAt = 80;
constexpr size_t kFirstFacet = 84;
constexpr size_t kFacetBytes = 50;
// Facets a piece of the parallel check takes (3.2 MB of the file).
constexpr uint32_t kFacetsPerPiece = 1u << 16;
// From this many threads the weld of a large file starts beside its digest.
constexpr uint32_t kWeldBesideDigest = 4;
// From this many facets the weld's threads are started during the read (3.2 MB of the file).
constexpr uint64_t kWeldThreadsAhead = kFacetsPerPiece;

bool isFinite(const Primitive<3, 3, float>& t)
{
    for (const Point<3, float>& p : t.v) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    }
    return true;
}

float readFloat(const char* at)
{
    float v;
    gf_detail::copyLittleEndian<float>(&v, at);
    return v;
}

void putFloats(char* at, const Point<3, float>& p)
{
    for (float v : {p.x, p.y, p.z}) {
        gf_detail::copyLittleEndian<float>(at, &v);
        at += 4;
    }
}

// Text rules whatever the process locale: ASCII blanks, keywords in any letter case.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Exporters put a UTF-8 byte-order mark in front of text files.
size_t textStart(const std::string& bytes)
{
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// Text saved as UTF-16, either byte order: a byte-order mark, or "solid" or "facet" with a zero
// byte beside every letter.
bool isWideText(const std::string& bytes)
{
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
        return true;
    for (size_t zeroAt : {size_t(0), size_t(1)}) {
        std::string narrow;
        bool zeros = true;
        for (size_t i = 0; i + 1 < bytes.size() && narrow.size() < 40 && zeros; i += 2) {
            zeros = bytes[i + zeroAt] == '\0';
            narrow += lowerAscii(bytes[i + 1 - zeroAt]);
        }
        const size_t first = narrow.find_first_not_of(" \t\r\n");
        if (zeros && first != std::string::npos &&
            (narrow.compare(first, 5, "solid") == 0 || narrow.compare(first, 5, "facet") == 0))
            return true;
    }
    return false;
}

// The words of a text between blanks.
class WordScanner
{
public:
    WordScanner(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    bool next()
    {
        while (m_at < m_end && isBlank(*m_at))
            ++m_at;
        word = m_at;
        while (m_at < m_end && !isBlank(*m_at))
            ++m_at;
        length = size_t(m_at - word);
        return length > 0;
    }

    bool is(const char* keyword) const
    {
        const size_t n = std::strlen(keyword);
        if (length != n)
            return false;
        for (size_t i = 0; i < n; ++i) {
            if (lowerAscii(word[i]) != keyword[i])
                return false;
        }
        return true;
    }

    // A whole word that is a number: an optional sign, a point before the decimals.
    bool nextNumber(float& value)
    {
        if (!next())
            return false;
        const char* first = word;
        if (*first == '+')
            ++first;
        const std::from_chars_result r = std::from_chars(first, word + length, value);
        if (r.ptr != word + length)
            return false;
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond float: infinite (refused as not finite) or, for tiny values, zero.
            double wide = 0.0;
            if (!gf_parseDouble(std::string(word, length).c_str(), wide))
                return false;
            value = gf_saturateFloat(wide);
            return true;
        }
        return r.ec == std::errc();
    }

    const char* word = nullptr;
    size_t length = 0;

private:
    const char* m_at;
    const char* m_end;
};

} // namespace

MeshFile3D_STL::MeshFile3D_STL()
{
    parseKeepsData = true;
    contentApart = true;
}

MeshFile3D_STL::~MeshFile3D_STL()
{
    joinWeldThreads();
}

void MeshFile3D_STL::joinWeldThreads()
{
    if (m_weldThreads.joinable())
        m_weldThreads.join();
}

int MeshFile3D_STL::formatType() const
{
    return kFormatStl;
}

quint64 MeshFile3D_STL::loadBytesNeeded(quint64 fileBytes) const
{
    // The content and the facets gathered from it (36 of a binary facet's 50 bytes), then the
    // facets and the weld's lists once the content is gone.
    return 2 * fileBytes;
}

const std::string& MeshFile3D_STL::headerText()
{
    static const std::string header = [] {
        std::string h = "solid Stereolithography model created from Brenvik";
        h.resize(79, ' ');
        h += '\n';
        return h;
    }();
    return header;
}

bool MeshFile3D_STL::detectMode()
{
    if (!gf_readBinaryFile(fileData, filePath, kHeadBytes))
        return false;
    // Binary headers often start with "solid" (this class's own does): a file exactly as long
    // as its facet count asks is binary; text never holds a zero byte; text starts with "solid"
    // or names a facet early, in any letter case.
    uint32_t count = 0;
    if (fileData.size() >= kFirstFacet)
        gf_detail::copyLittleEndian<uint32_t>(&count, fileData.data() + kCountAt);
    const bool exactBinary = uint64_t(gf_fileSize(filePath)) == kFirstFacet + kFacetBytes * uint64_t(count) &&
                             fileData.size() >= kFirstFacet;
    std::string head;
    head.reserve(fileData.size());
    for (size_t i = textStart(fileData); i < fileData.size(); ++i)
        head += lowerAscii(fileData[i]);
    const size_t first = head.find_first_not_of(" \t\r\n\v\f");
    const bool looksText = head.find('\0') == std::string::npos &&
                           ((first != std::string::npos && head.compare(first, 5, "solid") == 0) ||
                            head.find("facet") != std::string::npos);
    if (!exactBinary && isWideText(fileData)) {
        noteFault(LoadWideText);
        reportError(QStringLiteral("UTF-16 text [%1]").arg(filePath));
        return false;
    }
    mode = !exactBinary && looksText ? 1 : 2;
    return true;
}

bool MeshFile3D_STL::readBinary()
{
    joinWeldThreads();
    // The weld follows the read: its loops' threads, when the process has none running yet, start
    // while the file is read instead of on the weld's way.
    if (uint64_t(gf_fileSize(filePath)) >= kFirstFacet + kFacetBytes * kWeldThreadsAhead) {
        try {
            m_weldThreads = std::thread([] { gf_startMeshLoopThreads(); });
        } catch (const std::system_error&) {
            // No thread to be had: the weld starts its threads itself.
        }
    }
    return MeshFile3D_Interface::readBinary();
}

void MeshFile3D_STL::parseText()
{
    // solid name { facet normal x y z outer loop vertex x y z (x3) endloop endfacet } endsolid:
    // keywords in any case, blanks of any kind between words, other words (normals, loops, names)
    // passed over, endsolid optional, several solids one after the other. A facet without
    // three whole vertices or not ended (a file cut short) refuses the whole file.
    const size_t end = textLength();
    const char* data = fileData.data();
    WordScanner words(data + std::min(textStart(fileData), end), data + end);
    TriangleSoup soup;
    Primitive<3, 3, float> t;
    int corners = -1; // -1 outside a facet
    bool damaged = false;
    bool nonFinite = false;
    while (!damaged && words.next()) {
        if (words.is("facet")) {
            damaged = corners >= 0;
            corners = 0;
        } else if (words.is("vertex")) {
            damaged = corners < 0 || corners >= 3;
            if (!damaged) {
                Point<3, float>& p = t.v[corners++];
                damaged = !(words.nextNumber(p.x) && words.nextNumber(p.y) && words.nextNumber(p.z));
            }
        } else if (words.is("endfacet")) {
            nonFinite = corners == 3 && !isFinite(t);
            damaged = corners != 3 || nonFinite;
            if (!damaged)
                soup.push_back(t);
            corners = -1;
            if ((soup.size() & 0xFFFF) == 0 && parseDropped())
                return;
        } else if (words.is("solid") || words.is("endsolid")) {
            damaged = corners >= 0;
        }
    }
    if (damaged || corners >= 0) {
        if (nonFinite)
            noteFault(LoadNonFinite);
        reportCrashedData(false);
        return;
    }
    if (soup.empty()) {
        noteFault(LoadNoData);
        reportError(QStringLiteral("No facet in the file"));
        return;
    }
    if (releaseFileData())
        mesh.fromTriangleSoup(std::move(soup));
}

void MeshFile3D_STL::parseBinary()
{
    const char* content = contentData();
    const size_t size = contentSize();
    uint32_t count = 0;
    if (size >= kFirstFacet)
        gf_detail::copyLittleEndian<uint32_t>(&count, content + kCountAt);
    // 64-bit sizes: a lying count cannot wrap past the check.
    if (size < kFirstFacet || uint64_t(size) < kFirstFacet + kFacetBytes * uint64_t(count)) {
        reportCrashedData(false);
        return;
    }
    // Bytes past the counted facets are not read; whole facets among them are told.
    const uint64_t uncounted = (uint64_t(size) - kFirstFacet - kFacetBytes * uint64_t(count)) / kFacetBytes;
    if (uncounted > 0) {
        reportError(QStringLiteral("[%1] facets past the count of %2").arg(uncounted).arg(count));
        noteLeftOut(size_t(uncounted), LoadUncountedRecords);
    }
    const char* first = content + kFirstFacet + 12; // the corners follow the normal
    std::atomic<bool> bad{false};
    // Facets are independent: large files are read in pieces on the workers, each facet handed to
    // take; a corner that is not finite refuses the whole file.
    auto readFacets = [&](const auto& take) {
        gf_runRanges(count, kFacetsPerPiece, [&](size_t from, size_t to) {
            if (bad.load(std::memory_order_relaxed) || parseDropped())
                return;
            const char* facet = first + from * kFacetBytes;
            Primitive<3, 3, float> t;
            for (uint32_t i = uint32_t(from); i < uint32_t(to); ++i, facet += kFacetBytes) {
                for (int k = 0; k < 3; ++k)
                    t.v[k] = {readFloat(facet + 12 * k), readFloat(facet + 12 * k + 4), readFloat(facet + 12 * k + 8)};
                if (!isFinite(t)) {
                    bad.store(true, std::memory_order_relaxed);
                    return;
                }
                take(i, t);
                // A known content may be found while the facets are still being read.
                if ((i & 0xFFFF) == 0xFFFF && (parseDropped() || bad.load(std::memory_order_relaxed)))
                    return;
            }
        });
        if (!bad.load())
            return true;
        noteFault(LoadNonFinite);
        reportCrashedData(false);
        return false;
    };
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The weld reads the corners where they lie: the facets are only checked here.
    if (!readFacets([](uint32_t, const Primitive<3, 3, float>&) {}) || parseDropped())
        return;
    // On a few threads the weld takes about as long as the digest, and starts beside it; on fewer
    // the digest comes first, so that a content already in the mesh cache is not welded for
    // nothing. The content goes before the welded mesh is filled.
    if (SynchMP::instance()->threadCount < kWeldBesideDigest && !awaitDigest())
        return;
    joinWeldThreads();
    mesh.fromTriangleBytes(first, kFacetBytes, count, [this] { return releaseFileData(); });
#else
    TriangleSoup soup;
    gf_reserveFaulted(soup, count);
    soup.resize(count);
    if (!readFacets([&soup](uint32_t i, const Primitive<3, 3, float>& t) { soup[i] = t; }))
        return;
    // The facets are all taken: the content goes before the weld needs its memory.
    if (releaseFileData())
        mesh.fromTriangleSoup(std::move(soup));
#endif
}

void MeshFile3D_STL::formatText()
{
    fileData = headerText();
    fileData.reserve(fileData.size() + mesh.faces.size() * 200);
    TextListWriter writer(fileData, ' ');
    for (const Mesh3D::Face& f : mesh.faces) {
        fileData += "facet normal ";
        writer.addExactReal(f.normal.x);
        writer.addExactReal(f.normal.y);
        writer.addExactReal(f.normal.z);
        writer.endLine();
        fileData += "outer loop\n";
        for (uint32_t corner : f.corners) {
            const Point<3, float>& p = mesh.vertices[corner].position;
            fileData += "vertex ";
            writer.addExactReal(p.x);
            writer.addExactReal(p.y);
            writer.addExactReal(p.z);
            writer.endLine();
        }
        fileData += "endloop\nendfacet\n";
    }
    // Readers such as VTK's take a text file only with its closing line.
    fileData += "endsolid\n";
}

void MeshFile3D_STL::formatBinary()
{
    const size_t count = mesh.faces.size();
    fileData = headerText();
    gf_reserveLarge(fileData, kFirstFacet + kFacetBytes * count);
    fileData.resize(kFirstFacet + kFacetBytes * count, '\0');
    const uint32_t stored = uint32_t(count);
    gf_detail::copyLittleEndian<uint32_t>(&fileData[kCountAt], &stored);
    char* facet = &fileData[kFirstFacet];
    for (const Mesh3D::Face& f : mesh.faces) {
        putFloats(facet, f.normal);
        for (int k = 0; k < 3; ++k)
            putFloats(facet + 12 + 12 * k, mesh.vertices[f.corners[k]].position);
        facet += kFacetBytes;
    }
}

} // namespace bvk
