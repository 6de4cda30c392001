#pragma once

// A reader of the layer record files (formats A to D) and of "scan_length", written from the
// file tables alone so that it shares nothing with the writers it checks.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scan_decode {

class Cursor {
public:
    explicit Cursor(const std::string& bytes) : m_bytes(bytes) {}

    template <typename T>
    T get()
    {
        T value{};
        if (m_pos + sizeof(T) > m_bytes.size()) {
            m_ok = false;
            m_pos = m_bytes.size();
            return value;
        }
        uint64_t bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= uint64_t(uint8_t(m_bytes[m_pos + i])) << (8 * i);
        std::memcpy(&value, &bits, sizeof(T)); // the test hosts are little-endian
        m_pos += sizeof(T);
        return value;
    }
    bool ok() const { return m_ok; }
    std::string rest() const { return m_bytes.substr(m_pos); }

private:
    const std::string& m_bytes;
    size_t m_pos = 0;
    bool m_ok = true;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t flag = 0;
    bool operator==(const Point& o) const { return x == o.x && y == o.y && flag == o.flag; }
};

struct Path {
    int32_t group = 0;  // A: the group's part id; B: the group's key
    uint16_t part = 0;  // A to C
    uint8_t field = 0;  // A to C
    uint8_t code = 0;   // A to C
    uint64_t tag = 0;   // D
    std::vector<Point> points;
};

struct Layer {
    bool ok = false;
    int32_t z = 0;
    float powder = 0.f;
    int32_t groups = 0;
    std::vector<Path> paths;
    std::string tail; // bytes after the last record
};

inline bool readPoints(Cursor& in, Path& path)
{
    const int32_t n = in.get<int32_t>();
    if (!in.ok() || n < 0)
        return false;
    for (int32_t i = 0; i < n && in.ok(); ++i) {
        Point p;
        p.x = in.get<int32_t>();
        p.y = in.get<int32_t>();
        p.flag = in.get<uint8_t>();
        path.points.push_back(p);
    }
    return in.ok();
}

inline bool readCompact(Cursor& in, Path& path)
{
    path.part = in.get<uint16_t>();
    path.field = in.get<uint8_t>();
    path.code = in.get<uint8_t>();
    return readPoints(in, path);
}

// format: 'A', 'B', 'C' or 'D'.
inline Layer decodeLayer(char format, const std::string& bytes)
{
    Layer out;
    Cursor in(bytes);
    if (format == 'A' || format == 'B') {
        out.z = in.get<int32_t>();
        if (format == 'B')
            out.powder = in.get<float>();
        out.groups = in.get<int32_t>();
        for (int32_t g = 0; g < out.groups && in.ok(); ++g) {
            const int32_t key = format == 'A' ? int32_t(in.get<uint16_t>()) : in.get<int32_t>();
            const int32_t count = in.get<int32_t>();
            for (int32_t i = 0; i < count && in.ok(); ++i) {
                Path path;
                path.group = key;
                if (!readCompact(in, path))
                    return out;
                out.paths.push_back(path);
            }
        }
    } else {
        if (format == 'C')
            out.powder = in.get<float>();
        const int32_t count = in.get<int32_t>();
        for (int32_t i = 0; i < count && in.ok(); ++i) {
            Path path;
            if (format == 'D')
                path.tag = in.get<uint64_t>();
            const bool read = format == 'D' ? readPoints(in, path) : readCompact(in, path);
            if (!read)
                return out;
            out.paths.push_back(path);
        }
    }
    out.ok = in.ok();
    out.tail = in.rest();
    return out;
}

struct LengthEntry {
    int32_t z = 0;
    double mark = 0.0;
    double jump = 0.0;
    double pad[2] = {-1.0, -1.0}; // the two zeros of the oldest format
};

// wide: the 32-byte entries of 20180516. ok is false for a short or long file.
inline std::vector<LengthEntry> decodeScanLength(const std::string& bytes, bool wide, bool& ok)
{
    std::vector<LengthEntry> out;
    Cursor in(bytes);
    const int32_t count = in.get<int32_t>();
    for (int32_t i = 0; i < count && in.ok(); ++i) {
        LengthEntry e;
        e.z = in.get<int32_t>();
        e.mark = in.get<double>();
        if (wide) {
            e.pad[0] = in.get<double>();
            e.pad[1] = in.get<double>();
        }
        e.jump = in.get<double>();
        out.push_back(e);
    }
    ok = in.ok() && in.rest().empty();
    return out;
}

} // namespace scan_decode
