// STL reading and writing through a TriMesh whose every facet has three vertices of its own.
#include "bv_core/bv_core.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <Eigen/Geometry>

namespace bv {
namespace {

constexpr size_t kHeaderBytes = 80;
constexpr size_t kFacetBytes = 50;

using Facet = std::array<Eigen::Vector3f, 3>;

float read_float_le(const unsigned char* p)
{
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void put_u32_le(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}

void put_float_le(std::string& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u32_le(out, bits);
}

// Any failure (a folder, an unreadable or vanishing file, memory) is a refusal, never a throw.
bool read_file(const std::string& path, std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bool ok = true;
    try {
        char chunk[1 << 16];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.append(chunk, got);
        ok = std::ferror(f) == 0;
    } catch (...) {
        ok = false;
    }
    std::fclose(f);
    return ok;
}

bool finite_facet(const Facet& f)
{
    return f[0].allFinite() && f[1].allFinite() && f[2].allFinite();
}

// A binary file's count must fit in the file; trailing bytes after the facets are ignored.
bool parse_binary(const std::string& bytes, std::vector<Facet>& facets)
{
    if (bytes.size() < kHeaderBytes + 4)
        return false;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const uint64_t count =
        uint64_t(data[80]) | uint64_t(data[81]) << 8 | uint64_t(data[82]) << 16 | uint64_t(data[83]) << 24;
    if (kHeaderBytes + 4 + count * kFacetBytes > bytes.size())
        return false;
    facets.resize(size_t(count));
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = data + kHeaderBytes + 4 + i * kFacetBytes + 12; // skip the normal
        for (int c = 0; c < 3; ++c)
            facets[i][size_t(c)] = Eigen::Vector3f(read_float_le(p + 12 * c), read_float_le(p + 12 * c + 4),
                                                   read_float_le(p + 12 * c + 8));
    }
    return true;
}

// ASCII rules, whatever the process locale.
bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Splits an ASCII file into whitespace-separated words.
class WordReader
{
public:
    explicit WordReader(const std::string& text, size_t start) : text_(text), pos_(start) {}

    bool next(std::string& word)
    {
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_]))
            ++pos_;
        word.assign(text_, start, pos_ - start);
        return true;
    }

    // Numbers read the same in every locale: a point before the decimals, an optional sign.
    bool next_float(float& value)
    {
        std::string word;
        if (!next(word))
            return false;
        const char* first = word.data();
        const char* last = word.data() + word.size();
        if (first != last && *first == '+')
            ++first;
        const std::from_chars_result r = std::from_chars(first, last, value);
        return r.ec == std::errc() && r.ptr == last;
    }

private:
    const std::string& text_;
    size_t pos_;
};

bool is_keyword(const std::string& word, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    if (word.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(word[i]) != keyword[i])
            return false;
    return true;
}

// Exporters write a UTF-8 byte-order mark in front of text files.
size_t text_start(const std::string& bytes)
{
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

// solid ... { facet normal x y z outer loop vertex x y z (x3) endloop endfacet } endsolid, keywords
// in any case. A file that ends after a complete facet, without endsolid, is whole enough.
bool parse_ascii(const std::string& text, std::vector<Facet>& facets)
{
    WordReader words(text, text_start(text));
    std::string word;
    if (!words.next(word) || !is_keyword(word, "solid"))
        return false;
    Facet facet;
    int corners = -1; // -1 outside a facet
    while (words.next(word)) {
        if (is_keyword(word, "facet")) {
            if (corners >= 0)
                return false;
            corners = 0;
        } else if (is_keyword(word, "vertex")) {
            if (corners < 0 || corners >= 3)
                return false;
            Eigen::Vector3f& p = facet[size_t(corners++)];
            if (!words.next_float(p.x()) || !words.next_float(p.y()) || !words.next_float(p.z()))
                return false;
        } else if (is_keyword(word, "endfacet")) {
            if (corners != 3)
                return false;
            facets.push_back(facet);
            corners = -1;
        } else if (is_keyword(word, "endsolid")) {
            return corners < 0;
        }
    }
    return corners < 0;
}

bool starts_with_solid(const std::string& bytes)
{
    size_t i = text_start(bytes);
    while (i < bytes.size() && is_blank(bytes[i]))
        ++i;
    return is_keyword(bytes.substr(i, 5), "solid");
}

bool parse_stl(const std::string& bytes, std::vector<Facet>& facets)
{
    // Binary headers may begin with "solid" too: text that yields no facet is read as binary. Text
    // never passes as binary, because its count bytes would claim far more facets than the file holds.
    if (starts_with_solid(bytes)) {
        if (parse_ascii(bytes, facets) && !facets.empty())
            return true;
        facets.clear();
    }
    return parse_binary(bytes, facets);
}

Eigen::Vector3f facet_normal(const Eigen::Vector3f& p0, const Eigen::Vector3f& p1, const Eigen::Vector3f& p2)
{
    const Eigen::Vector3f n = (p1 - p0).cross(p2 - p0);
    const float len = n.norm();
    return len > 0.f ? Eigen::Vector3f(n / len) : n;
}

// Writes to a temporary name beside path and renames it, so path is written whole or not at all.
bool write_whole_file(const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

bool read_stl(xMesh& xmesh, const std::string& path)
{
    try {
        std::string bytes;
        std::vector<Facet> facets;
        bool ok = read_file(path, bytes) && parse_stl(bytes, facets) && !facets.empty();
        for (size_t i = 0; ok && i < facets.size(); ++i)
            ok = finite_facet(facets[i]);
        if (ok) {
            TriMesh local;
            tri::add_vertices(local, 3 * facets.size());
            tri::add_faces(local, facets.size());
            for (size_t i = 0; i < facets.size(); ++i)
                for (int k = 0; k < 3; ++k) {
                    Vertex& v = local.vert[3 * i + size_t(k)];
                    v.P() = facets[i][size_t(k)];
                    local.face[i].V(k) = &v;
                }
            read_xmesh_from_vcgmesh(xmesh, local);
            xmesh.garbage_collection();
            // Welding drops facets whose corners coincide; a file of only those holds no mesh either.
            if (xmesh.num_f() > 0)
                return true;
        }
    } catch (...) {
        // Out of memory on a huge file: refused like any other.
    }
    xmesh.clear();
    return false;
}

bool write_stl(const xMesh& xmesh, const std::string& path)
{
    TriMesh local;
    save_xmesh_to_vcgmesh(xmesh, local);
    std::string bytes("VCG");
    bytes.resize(kHeaderBytes, ' ');
    put_u32_le(bytes, uint32_t(local.fn));
    bytes.reserve(bytes.size() + size_t(local.fn) * kFacetBytes);
    for (int i = 0; i < local.fn; ++i) {
        const Face& f = local.face[size_t(i)];
        const Eigen::Vector3f n = facet_normal(f.P(0), f.P(1), f.P(2));
        for (int c = 0; c < 3; ++c)
            put_float_le(bytes, n[c]);
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                put_float_le(bytes, f.P(k)[c]);
        bytes.append(2, '\0');
    }
    return write_whole_file(path, bytes);
}

} // namespace bv
