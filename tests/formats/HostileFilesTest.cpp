// Crafted files against every mesh reader, through the load dispatcher as an import runs it:
// each either loads or is refused with its reason, nothing escapes, and none stalls or takes
// memory out of proportion to its size. The time and memory bounds are generous guards against
// a hang or a blow-up, not measurements (bench/format_bench.cpp measures the cases ten times as
// large); the memory bound is judged only without AddressSanitizer, whose shadow and quarantine
// would be most of the figure.

#include "MeshFormatFixtures.h"

#include "formats/FileXD_Interface.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasureMemory = false;
#else
constexpr bool kMeasureMemory = true;
#endif

double statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    }
    return 0.0;
}

// Every read refused for memory, as on a machine with little free.
quint64 littleMemory()
{
    return quint64(1) << 20;
}

struct Hostile {
    const char* name;
    const char* file; // name with the suffix that picks the reader
    std::function<QByteArray()> bytes;
    int result;            // what loadMeshFile answers: 3 loaded, 0 refused
    bvk::LoadFault fault;  // the reason of a refusal
    int faces = -1;        // faces of a load, when fixed
    bool lowMemory = false; // read while the machine has 1 MB free
};

QByteArray repeated(const QByteArray& piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A polygon that passes through its first corner at every second corner: no corner is an ear.
QByteArray fanPolygonCorners(int corners, int base, const char* separator)
{
    QByteArray out;
    for (int i = 0; i < corners; ++i) {
        out += QByteArray::number(i % 2 == 0 ? base : base + 1 + i / 2);
        out += separator;
    }
    return out;
}

QByteArray circlePoints(int count, const char* prefix, const char* separator, const char* end)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        out += prefix + QByteArray::number(10 * std::cos(a), 'g', 9) + separator +
               QByteArray::number(10 * std::sin(a), 'g', 9) + separator + "0" + end;
    }
    return out;
}

QByteArray chunk3ds(uint16_t id, const QByteArray& body)
{
    QByteArray out(6, '\0');
    const uint32_t length = uint32_t(body.size() + 6);
    std::memcpy(out.data(), &id, 2);
    std::memcpy(out.data() + 2, &length, 4);
    return out + body;
}

} // namespace

class HostileFiles : public FormatTest
{
protected:
    void TearDown() override
    {
        gf_setLoadMemorySource(nullptr);
        FormatTest::TearDown();
    }

    void run(const std::vector<Hostile>& cases)
    {
        for (const Hostile& c : cases) {
            SCOPED_TRACE(c.name);
            clearCache();
            const QByteArray bytes = c.bytes();
            const QString file = path(c.file);
            writeAll(file, bytes);
            gf_setLoadMemorySource(c.lowMemory ? &littleMemory : nullptr);
            const double before = statusMb("VmRSS:");
            // Resets the high-water mark to the present size.
            std::ofstream("/proc/self/clear_refs") << "5";
            const auto start = std::chrono::steady_clock::now();
            MeshFileData record;
            int result = -1;
            EXPECT_NO_THROW(result = record.loadMeshFile(file));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double grown = statusMb("VmHWM:") - before;
            gf_setLoadMemorySource(nullptr);
            EXPECT_LT(seconds, 60.0);
            if (kMeasureMemory) {
                EXPECT_LT(grown, 64.0 + 8.0 * bytes.size() / 1048576.0) << "MB over " << bytes.size() << " bytes";
            }
            EXPECT_EQ(result, c.result);
            if (c.result == 0) {
                EXPECT_EQ(record.fault, c.fault);
                // Every refusal reaches the user with its reason.
                EXPECT_FALSE(record.faultText(file).isEmpty());
                EXPECT_TRUE(record.mesh.faces.empty());
            } else if (c.faces >= 0) {
                EXPECT_EQ(record.fault, bvk::LoadFine);
                EXPECT_EQ(int(record.mesh.faces.size()), c.faces);
            } else {
                EXPECT_GT(record.mesh.faces.size(), 0u);
            }
            QFile::remove(file);
        }
    }
};

TEST_F(HostileFiles, Stl)
{
    const Tri one{0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<Hostile> cases = {
        // Every copy shares its three edges with all the others (minutes once, for 100k copies).
        {"a hundred thousand copies of one facet", "copies.stl",
         [&] { return binaryStl(std::vector<Tri>(100000, one), 100000); }, 3, bvk::LoadFine, 100000},
        {"text copies of one facet", "copies_text.stl", [&] { return textStl(std::vector<Tri>(20000, one)); }, 3,
         bvk::LoadFine, 20000},
        {"a count beyond the data", "lying.stl", [&] { return binaryStl({one}, 67000000); }, 0, bvk::LoadDamaged},
        {"a file larger than the free memory", "large.stl",
         [&] { return binaryStl(std::vector<Tri>(20000, one), 20000); }, 0, bvk::LoadOutOfMemory, -1, true},
        {"coordinates that are not numbers", "nan.stl",
         [&] { return binaryStl({{0, 0, 0, NAN, 0, 0, 0, 1, 0}}, 1); }, 0, bvk::LoadNonFinite},
    };
    run(cases);
}

TEST_F(HostileFiles, ObjOffAndX3dPolygons)
{
    const int corners = 4000;
    const std::vector<Hostile> cases = {
        // Ear clipping looked at every corner at every step: 86 s for this 67 KB file.
        {"an OBJ polygon through one point at every second corner", "fan.obj",
         [&] {
             return "v 0 0 0\n" + circlePoints(corners / 2 + 1, "v ", " ", "\n") + "f " +
                    fanPolygonCorners(corners, 1, " ") + "\n";
         },
         3, bvk::LoadFine},
        {"an X3D polygon through one point at every second corner", "fan.x3d",
         [&] {
             return "<?xml version=\"1.0\"?>\n<X3D version=\"3.3\">\n<Scene>\n<Shape><IndexedFaceSet coordIndex='" +
                    fanPolygonCorners(corners, 0, " ") + "-1'>\n<Coordinate point='0 0 0 " +
                    circlePoints(corners / 2 + 1, "", " ", " ") + "'/></IndexedFaceSet></Shape>\n</Scene>\n</X3D>\n";
         },
         3, bvk::LoadFine},
        {"an OFF polygon of corners beyond the line", "corners.off",
         [&] { return QByteArray("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2000000000 0 1 2\n"); }, 0, bvk::LoadOversizePolygon},
        {"OFF counts far beyond the data", "counts.off",
         [&] { return QByteArray("OFF 4000000000 4000000000 0\n0 0 0\n"); }, 0, bvk::LoadDamaged},
        {"an OBJ face of a hundred thousand corners of three points", "long.obj",
         [&] { return "v 0 0 0\nv 1 0 0\nv 0 1 0\nf " + repeated("1 2 3 ", 33334) + "\n"; }, 3, bvk::LoadFine},
    };
    run(cases);
}

TEST_F(HostileFiles, ThreeDs)
{
    QByteArray vertices(2, '\0');
    vertices[0] = 3;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        vertices.append(reinterpret_cast<const char*>(&v), 4);
    QByteArray faces(2, '\0');
    faces[0] = 1;
    for (uint16_t v : {0, 1, 2, 0})
        faces.append(reinterpret_cast<const char*>(&v), 2);
    const QByteArray triangle = chunk3ds(0x4000, QByteArray(1, '\0') + chunk3ds(0x4100, chunk3ds(0x4110, vertices) +
                                                                                      chunk3ds(0x4120, faces)));
    const std::vector<Hostile> cases = {
        // A million named objects without data took 14 times the file in memory.
        {"a million empty objects", "empty.3ds",
         [&] { return chunk3ds(0x4D4D, chunk3ds(0x3D3D, repeated(chunk3ds(0x4000, QByteArray(1, '\0')), 1000000) + triangle)); },
         3, bvk::LoadFine, 1},
        {"a hundred thousand objects of one triangle", "many.3ds",
         [&] { return chunk3ds(0x4D4D, chunk3ds(0x3D3D, repeated(triangle, 100000))); }, 3, bvk::LoadFine, 100000},
    };
    run(cases);
}

TEST_F(HostileFiles, VtkCounts)
{
    const QByteArray head = "# vtk DataFile Version 5.1\nx\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n";
    const std::vector<Hostile> cases = {
        {"offsets announced beyond the data", "offsets.vtk",
         [&] { return head + "POLYGONS 4000000000 3\nOFFSETS vtktypeint64\n0 3\nCONNECTIVITY vtktypeint64\n0 1 2\n"; }, 0,
         bvk::LoadDamaged},
        {"a connectivity beyond the data", "connectivity.vtk",
         [&] { return head + "POLYGONS 2 4000000000\nOFFSETS vtktypeint64\n0 4000000000\nCONNECTIVITY vtktypeint64\n0 1 2\n"; },
         0, bvk::LoadDamaged},
        {"offsets that fall", "falling.vtk",
         [&] { return head + "POLYGONS 3 3\nOFFSETS vtktypeint64\n0 3 1\nCONNECTIVITY vtktypeint64\n0 1 2\n"; }, 0,
         bvk::LoadDamaged},
        {"more cell types than cells", "types.vtk",
         [&] {
             return "# vtk DataFile Version 4.2\nx\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 3 float\n0 0 0 1 0 0 0 1 0\n"
                    "CELLS 1 4\n3 0 1 2\nCELL_TYPES 900000000\n5\n";
         },
         0, bvk::LoadDamaged},
    };
    run(cases);
}
