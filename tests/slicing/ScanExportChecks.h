#pragma once

// Checks of an exported scan folder against the layer store: the file set, and every layer file
// read back (test decoder) to the store's paths in scan order, as far as its format keeps them.

#include "foundation/PathHelpers.h"
#include "foundation/Zip7z.h"
#include "slicing/SliceLayer.h"
#include "tests/slicing/ScanRecordDecoder.h"
#include "tests/slicing/SlicingFixtures.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace scan_check {

// Record-type code of a tag by the tables of the file format, written out again for the tests.
inline uint8_t code(int32_t version, uint64_t tag)
{
    const int region = ScanTag::region(tag);
    const int kind = ScanTag::kind(tag);
    if (version == 20180516) {
        if (region == 0 || region == 1 || region == 5)
            return 5;
        return kind == 6 ? 1 : kind == 10 ? 2 : 4;
    }
    switch (region) {
    case 0: return 3;
    case 1: return kind == 0 ? 7 : 5;
    case 2: return kind == 0 ? 11 : kind == 6 ? 9 : 10;
    case 3: return kind == 0 ? 15 : 13;
    case 4: return kind == 0 ? 19 : 17;
    case 5: return 1;
    default: return 11;
    }
}

inline char format(int32_t v)
{
    return v == 20180516 ? 'A' : v < 20210702 ? 'B' : v == 20210702 ? 'C' : 'D';
}

// The layer files of the folder by height (each checked against its digest name); rest gets
// the other names, "name.*" for a name that ends in the digest of its content.
inline std::map<int32_t, std::string> layerFiles(const QString& folder, QStringList& rest)
{
    std::map<int32_t, std::string> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const QString base = name.section(QLatin1Char('.'), 0, 0);
        const QString suffix = name.section(QLatin1Char('.'), 1);
        const std::string bytes = slicing_test::fileBytes(folder + QLatin1Char('/') + name);
        const bool digest = suffix == QString::fromLatin1(gf_md5Hex(bytes.data(), bytes.size()));
        bool number = false;
        const int z = base.toInt(&number);
        if (number) {
            EXPECT_TRUE(digest) << name.toStdString();
            out[z] = bytes;
        } else {
            rest << (digest ? base + QStringLiteral(".*") : name);
        }
    }
    return out;
}

// The other files of each version.
inline QStringList jobFiles(int32_t v)
{
    if (v >= 20220610)
        return {QStringLiteral("scan_info.db")};
    if (v == 20180516)
        return {QStringLiteral("scan_head.*"), QStringLiteral("scan_length.*")};
    return {QStringLiteral("scan_head.*"), QStringLiteral("scan_laser.db"), QStringLiteral("scan_length.*"),
            QStringLiteral("version.txt")};
}

// One layer file against the layer's paths in scan order; remap: sub-part id -> root id.
inline void expectReadsBack(int32_t v, const std::string& bytes, std::vector<LayerScanPath*> scan,
                            const std::map<uint16_t, uint16_t>& remap, int32_t z, float powder)
{
    const char f = format(v);
    if (f == 'A' || f == 'B') {
        // Stable grouping of the scan order by raw id (A) or by raw id and record code (B).
        std::vector<std::pair<int32_t, std::vector<LayerScanPath*>>> groups;
        for (LayerScanPath* p : scan) {
            int32_t key = ScanTag::part(p->tag);
            if (f == 'B')
                key = key << 8 ^ code(v, p->tag);
            auto g = std::find_if(groups.begin(), groups.end(), [key](const auto& x) { return x.first == key; });
            if (g == groups.end())
                g = groups.insert(groups.end(), std::make_pair(key, std::vector<LayerScanPath*>()));
            g->second.push_back(p);
        }
        scan.clear();
        for (const auto& g : groups)
            scan.insert(scan.end(), g.second.begin(), g.second.end());
    }
    const scan_decode::Layer got = scan_decode::decodeLayer(f, bytes);
    ASSERT_TRUE(got.ok);
    ASSERT_EQ(got.paths.size(), scan.size());
    EXPECT_EQ(got.tail, std::string(f == 'D' ? 0 : 4 * scan.size(), '\0'));
    if (f == 'A' || f == 'B') {
        EXPECT_EQ(got.z, z);
    }
    if (f == 'B' || f == 'C') {
        EXPECT_EQ(got.powder, powder);
    }
    for (size_t i = 0; i < scan.size(); ++i) {
        SCOPED_TRACE(i);
        const LayerScanPath& want = *scan[i];
        const scan_decode::Path& path = got.paths[i];
        const auto mapped = remap.find(ScanTag::part(want.tag));
        const uint16_t part = mapped == remap.end() ? ScanTag::part(want.tag) : mapped->second;
        if (f == 'D') {
            uint64_t tag = (want.tag & ~uint64_t(0xFFFF)) | part;
            if (v < 20250227 && ScanTag::region(tag) == 0)
                tag &= ~(uint64_t(0xFF) << 56);
            EXPECT_EQ(path.tag, tag);
        } else {
            EXPECT_EQ(path.part, part);
            EXPECT_EQ(path.field, uint8_t(ScanTag::field(want.tag) + (v == 20200902 ? '0' : 0)));
            EXPECT_EQ(path.code, code(v, want.tag));
        }
        ASSERT_EQ(path.points.size(), want.points.size());
        for (size_t k = 0; k < want.points.size(); ++k) {
            const LayerScanPoint& p = want.points[k];
            const uint8_t flag = f != 'D' && p.flag == 2 ? 0 : p.flag;
            EXPECT_EQ(path.points[k], (scan_decode::Point{p.x, p.y, flag})) << k;
        }
    }
}

// The files of the scan folder as an archive names them ("scan/<name>").
inline std::set<QString> scanFolderEntries(const QString& folder)
{
    std::set<QString> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        out.insert(QStringLiteral("scan/") + name);
    return out;
}

// The file entries the 7-Zip listing of archive shows, with "/" separators; ok is false when
// the listing failed.
inline std::set<QString> archiveEntries(const QString& archive, bool& ok)
{
    bvk::Zip7z zip;
    zip.open(archive, true);
    ok = zip.exitCode() == 0;
    std::set<QString> out;
    for (const bvk::Zip7zEntry& e : zip.entries) {
        const QString name = QString(e.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (name != QLatin1String("scan"))
            out.insert(name);
    }
    return out;
}

} // namespace scan_check
