#pragma once

// Zip and gzip files written byte by byte, so that their headers can list sizes their data does
// not have (archives as a hostile author makes them).

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zip_bytes {

inline uint32_t crc32(const QByteArray& data)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char b : data)
        c = table[(c ^ uint8_t(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The deflate stream inside qCompress's zlib frame (4-byte length, 2-byte header, 4-byte sum).
inline QByteArray rawDeflate(const QByteArray& data)
{
    const QByteArray framed = qCompress(data, 9);
    return framed.mid(6, framed.size() - 10);
}

template <class T>
void put(QByteArray& out, T v)
{
    const T le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), int(sizeof(T)));
}

// A zip of one deflated entry whose headers list `listed` bytes (zip64 fields, so any size).
inline QByteArray zipWithEntry(const QByteArray& name, const QByteArray& data, quint64 listed)
{
    const QByteArray packed = rawDeflate(data);
    const uint32_t crc = crc32(data);
    QByteArray extra;
    put<uint16_t>(extra, 1);
    put<uint16_t>(extra, 16);
    put<uint64_t>(extra, listed);
    put<uint64_t>(extra, quint64(packed.size()));
    QByteArray zip;
    put<uint32_t>(zip, 0x04034b50);
    for (uint16_t v : {uint16_t(45), uint16_t(0), uint16_t(8), uint16_t(0), uint16_t(0)})
        put<uint16_t>(zip, v);
    put<uint32_t>(zip, crc);
    put<uint32_t>(zip, 0xFFFFFFFFu);
    put<uint32_t>(zip, 0xFFFFFFFFu);
    put<uint16_t>(zip, uint16_t(name.size()));
    put<uint16_t>(zip, uint16_t(extra.size()));
    zip += name + extra + packed;
    const uint32_t directoryAt = uint32_t(zip.size());
    QByteArray directory;
    put<uint32_t>(directory, 0x02014b50);
    for (uint16_t v : {uint16_t(45), uint16_t(45), uint16_t(0), uint16_t(8), uint16_t(0), uint16_t(0)})
        put<uint16_t>(directory, v);
    put<uint32_t>(directory, crc);
    put<uint32_t>(directory, 0xFFFFFFFFu);
    put<uint32_t>(directory, 0xFFFFFFFFu);
    for (uint16_t v : {uint16_t(name.size()), uint16_t(extra.size()), uint16_t(0), uint16_t(0), uint16_t(0)})
        put<uint16_t>(directory, v);
    put<uint32_t>(directory, 0);
    put<uint32_t>(directory, 0);
    directory += name + extra;
    zip += directory;
    put<uint32_t>(zip, 0x06054b50);
    for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(1), uint16_t(1)})
        put<uint16_t>(zip, v);
    put<uint32_t>(zip, uint32_t(directory.size()));
    put<uint32_t>(zip, directoryAt);
    put<uint16_t>(zip, 0);
    return zip;
}

// A zip of stored entries in the given order, with their true sizes (below 4 GB in all).
inline QByteArray zipWithEntries(const std::vector<std::pair<QByteArray, QByteArray>>& entries)
{
    QByteArray zip, directory;
    for (const auto& [name, data] : entries) {
        const uint32_t at = uint32_t(zip.size());
        const uint32_t crc = crc32(data);
        put<uint32_t>(zip, 0x04034b50);
        for (uint16_t v : {uint16_t(20), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0)})
            put<uint16_t>(zip, v);
        put<uint32_t>(zip, crc);
        put<uint32_t>(zip, uint32_t(data.size()));
        put<uint32_t>(zip, uint32_t(data.size()));
        put<uint16_t>(zip, uint16_t(name.size()));
        put<uint16_t>(zip, 0);
        zip += name + data;
        put<uint32_t>(directory, 0x02014b50);
        for (uint16_t v : {uint16_t(20), uint16_t(20), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0)})
            put<uint16_t>(directory, v);
        put<uint32_t>(directory, crc);
        put<uint32_t>(directory, uint32_t(data.size()));
        put<uint32_t>(directory, uint32_t(data.size()));
        for (uint16_t v : {uint16_t(name.size()), uint16_t(0), uint16_t(0), uint16_t(0), uint16_t(0)})
            put<uint16_t>(directory, v);
        put<uint32_t>(directory, 0);
        put<uint32_t>(directory, at);
        directory += name;
    }
    const uint32_t directoryAt = uint32_t(zip.size());
    zip += directory;
    // Past 65,535 entries the count is in a zip64 end record, found through its locator.
    const bool wide = entries.size() > 0xFFFF;
    if (wide) {
        const quint64 recordAt = quint64(zip.size());
        put<uint32_t>(zip, 0x06064b50);
        put<uint64_t>(zip, 44);
        put<uint16_t>(zip, 45);
        put<uint16_t>(zip, 45);
        put<uint32_t>(zip, 0);
        put<uint32_t>(zip, 0);
        put<uint64_t>(zip, quint64(entries.size()));
        put<uint64_t>(zip, quint64(entries.size()));
        put<uint64_t>(zip, quint64(directory.size()));
        put<uint64_t>(zip, directoryAt);
        put<uint32_t>(zip, 0x07064b50);
        put<uint32_t>(zip, 0);
        put<uint64_t>(zip, recordAt);
        put<uint32_t>(zip, 1);
    }
    const uint16_t count = wide ? uint16_t(0xFFFF) : uint16_t(entries.size());
    put<uint32_t>(zip, 0x06054b50);
    for (uint16_t v : {uint16_t(0), uint16_t(0), count, count})
        put<uint16_t>(zip, v);
    put<uint32_t>(zip, uint32_t(directory.size()));
    put<uint32_t>(zip, directoryAt);
    put<uint16_t>(zip, 0);
    return zip;
}

// A gzip file of data whose trailer lists `listed` bytes: 7-Zip lists that size, and writes
// every byte of the data on extraction.
inline QByteArray gzipWithSize(const QByteArray& name, const QByteArray& data, uint32_t listed)
{
    QByteArray gz("\x1f\x8b\x08\x08\0\0\0\0\0\x03", 10);
    gz += name + '\0';
    gz += rawDeflate(data);
    put<uint32_t>(gz, crc32(data));
    put<uint32_t>(gz, listed);
    return gz;
}

} // namespace zip_bytes
