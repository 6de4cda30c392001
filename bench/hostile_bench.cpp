// Crafted inputs ten times as large as the ones that stalled or aborted imports, layout reads and
// archive imports, each timed whole with the peak of the process's resident memory over the
// run ("peak MB": the high-water mark reset just before it; "peak / file": the ratio to the
// input's size). Every input is generated here into a scratch folder.
//
//   copies STL     1,000,000 copies of one binary STL facet (50 MB) imported through the mesh
//                  store (read, weld, edge links): quadratic before, 90 s at 100,000 copies
//   fan OBJ        one polygon of 10,000, 30,000 and 100,000 corners through one point at
//                  every second corner (ear clipping: 86 s at 4,000 corners before)
//   round OBJ      one convex polygon of as many corners on a circle (a cylinder's cap)
//   empty 3DS      10,000,000 object chunks without data (70 MB; 14 times the file in memory)
//   layout rows    a layout of 1,000,000 mesh rows (a whole-table look-up per row before)
//   layout blob    a layout whose one mesh row is a 40 MB and a 400 MB blob: 3,333,333 and
//                  33,333,333 copies of one facet (still loading after 4 minutes at 2.5 GB
//                  once; then 127-188 s at 9.1 times the file, the edge links of the three
//                  vertices of all faces); "cached" with the cache file of the row's id holding
//                  the same mesh (a second mesh built from it beside the row's: 9-10 times)
//   wide parts     a part table of 2,000 columns (30 times the file in memory before)
//   zip entries    archives of 12,500 and 55,535 tiny entries (as many as a layout has part ids)
//                  listed, extracted and their folders removed; one of 1,000,000 listed and
//                  refused for its count (the 100,000 entries of the issue took 4 minutes before)
//   many parts     12,500 and 55,535 parts (as many as a layout has part ids, the most an archive
//                  import brings) added one by one, selected and boxed as the import job does,
//                  all of one small mesh: each part's id was a scan of every id before
//   part files     folders of 2,000 and 55,535 one-facet binary STL files imported as parts the
//                  same way (each file's mesh also goes to the mesh cache: a synced write once,
//                  now a write and a rename)
//   huge STL       (only with LAM_BENCH_HUGE=1) a binary STL of 3.36 GB, 67,200,000 distinct
//                  facets of a height field (the file is written and removed again): loaded, or
//                  refused when the free memory is short, named by its size
//
// Threads: 8 (the core setting and the oneTBB limit, BenchThreads). Notes quote the "Time" column
// (wall time) beside the printed load average.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "formats/FileXD_Interface.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "foundation/Zip7z.h"
#include "geometry/MeshBlob.h"
#include "scene/MeshesManager.h"
#include "scene/PartsManager.h"
#include "tests/foundation/ZipBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

QTemporaryDir& scratchDir()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        BufferSettings::instance().setDir(dir.path());
        BufferSettings::instance().makeDirs(false);
        return true;
    }();
    (void)ready;
    return dir;
}

QString scratchPath(const char* name)
{
    return scratchDir().path() + QLatin1Char('/') + QLatin1String(name);
}

void writeFile(const QString& path, const std::string& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes.data(), qint64(bytes.size()));
}

void emptyCache()
{
    const QString mesh = scratchDir().path() + QStringLiteral("/mesh");
    QDir(mesh).removeRecursively();
    QDir().mkpath(mesh);
}

// Runs work once a round with the memory high-water mark reset before it; reports its peak.
// prepare runs untimed after the mesh cache is emptied.
void measure(benchmark::State& state, const QString& input, const std::function<bool()>& work,
             const std::function<void()>& prepare = {})
{
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        emptyCache();
        if (prepare)
            prepare();
        const double before = gf_statusMb("VmRSS:");
        gf_resetPeakMemory();
        state.ResumeTiming();
        const bool ok = work();
        state.PauseTiming();
        peak = std::max(peak, gf_statusMb("VmHWM:") - before);
        state.ResumeTiming();
        if (!ok)
            state.SkipWithError("the run did not end as expected");
    }
    const double inputMb = double(std::max<qint64>(gf_fileSize(input), 1)) / 1048576.0;
    state.counters["input MB"] = inputMb;
    state.counters["peak MB"] = peak;
    state.counters["peak / file"] = peak / inputMb;
}

std::string stlCopies(uint32_t count)
{
    std::string bytes(80, ' ');
    bytes.resize(84 + 50 * size_t(count), '\0');
    std::memcpy(&bytes[80], &count, 4);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(&bytes[84 + 50 * size_t(i) + 12], corners, 36);
    return bytes;
}

void BM_ImportCopiesOfOneFacet(benchmark::State& state)
{
    const QString file = scratchPath("copies.stl");
    writeFile(file, stlCopies(1000000));
    measure(state, file, [&] {
        bvk::MeshData3D* entry = bvk::MeshesManager::loadMeshFile(file);
        const bool ok = entry && entry->mesh.faces.size() == 1000000;
        bvk::MeshesManager::purgeUnused({});
        return ok;
    });
}
BENCHMARK(BM_ImportCopiesOfOneFacet)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadObjFanPolygon(benchmark::State& state)
{
    const int corners = int(state.range(0));
    std::string text = "v 0 0 0\n";
    for (int i = 0; i <= corners / 2; ++i) {
        const double a = 2 * M_PI * i / (corners / 2 + 1);
        text += "v " + std::to_string(10 * std::cos(a)) + " " + std::to_string(10 * std::sin(a)) + " 0\n";
    }
    text += "f";
    for (int i = 0; i < corners; ++i)
        text += " " + std::to_string(i % 2 == 0 ? 1 : 2 + i / 2);
    text += "\n";
    const QString file = scratchPath("fan.obj");
    writeFile(file, text);
    measure(state, file, [&] {
        MeshFileData record;
        return record.loadMeshFile(file) == 3;
    });
}
BENCHMARK(BM_LoadObjFanPolygon)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadObjRoundPolygon(benchmark::State& state)
{
    const int corners = int(state.range(0));
    std::string text;
    for (int i = 0; i < corners; ++i) {
        const double a = 2 * M_PI * i / corners;
        text += "v " + std::to_string(10 * std::cos(a)) + " " + std::to_string(10 * std::sin(a)) + " 0\n";
    }
    text += "f";
    for (int i = 0; i < corners; ++i)
        text += " " + std::to_string(i + 1);
    text += "\n";
    const QString file = scratchPath("round.obj");
    writeFile(file, text);
    measure(state, file, [&] {
        MeshFileData record;
        return record.loadMeshFile(file) == 3 && record.mesh.faces.size() == size_t(corners - 2);
    });
}
BENCHMARK(BM_LoadObjRoundPolygon)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

std::string chunk3ds(uint16_t id, const std::string& body)
{
    std::string out(6, '\0');
    const uint32_t length = uint32_t(body.size() + 6);
    std::memcpy(&out[0], &id, 2);
    std::memcpy(&out[2], &length, 4);
    return out + body;
}

void BM_LoadEmpty3dsObjects(benchmark::State& state)
{
    std::string vertices(2, '\0'), faces(2, '\0');
    vertices[0] = 3;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        vertices.append(reinterpret_cast<const char*>(&v), 4);
    faces[0] = 1;
    for (uint16_t v : {0, 1, 2, 0})
        faces.append(reinterpret_cast<const char*>(&v), 2);
    const std::string empty = chunk3ds(0x4000, std::string(1, '\0'));
    std::string objects;
    objects.reserve(empty.size() * 10000000 + 100);
    for (int i = 0; i < 10000000; ++i)
        objects += empty;
    objects += chunk3ds(0x4000, std::string(1, '\0') + chunk3ds(0x4100, chunk3ds(0x4110, vertices) + chunk3ds(0x4120, faces)));
    const QString file = scratchPath("empty.3ds");
    writeFile(file, chunk3ds(0x4D4D, chunk3ds(0x3D3D, objects)));
    measure(state, file, [&] {
        MeshFileData record;
        return record.loadMeshFile(file) == 3 && record.mesh.faces.size() == 1;
    });
}
BENCHMARK(BM_LoadEmpty3dsObjects)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadLayoutMeshRows(benchmark::State& state)
{
    const QString file = scratchPath("rows.lyf");
    {
        SqliteTable table;
        bvk::MeshesManager::describeTable(table);
        table.open(file);
        for (int i = 0; i < 1000000; ++i) {
            char id[33];
            std::snprintf(id, sizeof(id), "%032x", i);
            SqliteRow& row = table.appendRow();
            row[0] = id;
            row[1] = "name=x";
            row[2] = "not a mesh blob";
        }
        table.writeRows(true);
    }
    measure(state, file, [&] {
        const bool ok = bvk::MeshesManager::loadMeshes(file);
        bvk::MeshesManager::purgeUnused({});
        return ok;
    });
}
BENCHMARK(BM_LoadLayoutMeshRows)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The mesh blob of faces copies of one facet.
std::string copiesBlob(uint32_t faces)
{
    std::string blob;
    const auto put = [&blob](const void* p, size_t n) { blob.append(static_cast<const char*>(p), n); };
    blob.reserve(33 + 36 + 12 * size_t(faces));
    blob += char(3);
    const float box[6] = {0, 0, 0, 1, 1, 0};
    put(box, sizeof(box));
    const uint32_t vertices = 3;
    put(&vertices, 4);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    put(corners, sizeof(corners));
    put(&faces, 4);
    const uint32_t face[3] = {0, 1, 2};
    for (uint32_t i = 0; i < faces; ++i)
        put(face, sizeof(face));
    return blob;
}

// The id of the layout blob's row: a file digest, not the digest of the mesh.
const char* const kBlobRowId = "0123456789abcdef0123456789abcdef";

// range(0): faces; range(1): 1 when the cache file of the row's id holds the same mesh, as when
// the program reopens a layout it saved of an imported file.
void BM_LoadLayoutBlob(benchmark::State& state)
{
    const uint32_t faces = uint32_t(state.range(0));
    const bool cached = state.range(1) != 0;
    const QString file = scratchPath("blob.lyf");
    {
        SqliteTable table;
        bvk::MeshesManager::describeTable(table);
        table.open(file);
        SqliteRow& row = table.appendRow();
        row[0] = kBlobRowId;
        row[1] = "name=blob.stl";
        row[2] = copiesBlob(faces);
        table.writeRows(true);
    }
    const auto prepare = [&] {
        if (!cached)
            return;
        const std::string blob = copiesBlob(faces);
        gf_saveBlobFile(kBlobRowId, blob.size(), true, [&blob](const BlobPieceFn& take) {
            return take(blob.data(), blob.size());
        });
    };
    measure(
        state, file,
        [&] {
            const bool ok = bvk::MeshesManager::loadMeshes(file) && bvk::MeshesManager::meshes().size() == 1 &&
                            bvk::MeshesManager::meshes().front().mesh.faces.size() == faces &&
                            (bvk::MeshesManager::meshes().front().id == kBlobRowId) == cached;
            bvk::MeshesManager::purgeUnused({});
            return ok;
        },
        prepare);
    QFile::remove(file);
}
BENCHMARK(BM_LoadLayoutBlob)
    ->ArgsProduct({{3333333, 33333333}, {0, 1}})
    ->ArgNames({"faces", "cached"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_LoadWidePartTable(benchmark::State& state)
{
    const QString file = scratchPath("wide.lyf");
    {
        SqliteTable table;
        table.tableName = bvk::PartsManager::kPartTableName;
        for (int c = 0; c < 2000; ++c)
            table.addColumn(c == 0 ? 0 : 1, "c" + std::to_string(c));
        table.open(file);
        for (int i = 0; i < 30000; ++i) {
            SqliteRow& row = table.appendRow();
            row[0] = std::to_string(i + 1);
            for (size_t c = 1; c < row.size(); ++c)
                row[c] = "1";
        }
        table.writeRows(true);
    }
    measure(state, file, [&] {
        bvk::PartMap map;
        // Refused: a part table has two columns.
        return !bvk::PartsManager::loadLayoutInto(map, file, false, false);
    });
}
BENCHMARK(BM_LoadWidePartTable)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExtractManyEntries(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    const QString archive = scratchPath("entries.zip");
    {
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        entries.reserve(count);
        for (size_t i = 0; i < count; ++i)
            entries.emplace_back("e" + QByteArray::number(qulonglong(i)) + ".stl", "solid x\nendsolid\n");
        const QByteArray bytes = zip_bytes::zipWithEntries(entries);
        writeFile(archive, std::string(bytes.constData(), size_t(bytes.size())));
    }
    // Up to the limit extracted, past it refused with nothing written.
    const bool refused = count > bvk::Zip7z::kMaxExtractEntries;
    measure(state, archive, [&] {
        bvk::Zip7z zip;
        zip.open(archive, true);
        QTemporaryDir folder(scratchPath("unzip-XXXXXX"));
        const bool ok = zip.extractAll(folder.path(), 3600000);
        const int files = QDir(folder.path()).entryList(QDir::Files).size();
        if (refused)
            return !ok && zip.refusalKind == bvk::Zip7zRefusal::TooManyEntries && files == 0 && zip.entries.size() == count;
        return ok && size_t(files) == count;
    });
    QFile::remove(archive);
}
BENCHMARK(BM_ExtractManyEntries)
    ->Arg(100000 / 8)
    ->Arg(bvk::Zip7z::kMaxExtractEntries)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Ids as before: 10001 on, in the order of adding; the map and the stores emptied again.
bool madeInOrder(int made, int count)
{
    const bvk::PartMap& parts = bvk::PartsManager::parts();
    const bool ok = made == count && !parts.empty() && parts.begin()->first == bvk::PartsManager::kFirstPartId &&
                    parts.rbegin()->first == bvk::PartsManager::kFirstPartId + count - 1;
    bvk::PartsManager::parts().clear();
    bvk::PartsManager::resetFreeIdSearch();
    bvk::MeshesManager::purgeUnused({});
    return ok;
}

void addedPart(bvk::Part3D* part, int& made)
{
    if (!part)
        return;
    bvk::PartsManager::setSelected(part->id, true);
    part->computeBox(part->box, part->trfm);
    ++made;
}

void BM_AddManyParts(benchmark::State& state)
{
    const int count = int(state.range(0));
    const QString file = scratchPath("one.stl");
    writeFile(file, stlCopies(1));
    MeshFileData record;
    record.loadMeshFile(file);
    measure(state, file, [&] {
        int made = 0;
        for (int i = 0; i < count; ++i)
            addedPart(bvk::PartsManager::addPartForMesh(bvk::Mesh3D(record.mesh), QStringLiteral("p.stl")), made);
        return madeInOrder(made, count);
    });
    state.counters["parts"] = count;
}
BENCHMARK(BM_AddManyParts)
    ->Arg(100000 / 8)
    ->Arg(int(bvk::Zip7z::kMaxExtractEntries))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ImportPartFiles(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder(scratchPath("parts-XXXXXX"));
    QStringList files;
    files.reserve(count);
    for (int i = 0; i < count; ++i) {
        // One facet each, all different, so that every part has a mesh of its own.
        std::string bytes = stlCopies(1);
        const float corners[9] = {float(i), 0, 0, float(i) + 1, 0, 0, float(i), 1, 0};
        std::memcpy(&bytes[84 + 12], corners, 36);
        files << folder.path() + QStringLiteral("/p%1.stl").arg(i);
        writeFile(files.back(), bytes);
    }
    measure(state, folder.path() + QStringLiteral("/p0.stl"), [&] {
        int made = 0;
        for (const QString& file : files)
            addedPart(bvk::PartsManager::loadPartFile(file), made);
        return madeInOrder(made, count);
    });
    state.counters["parts"] = count;
}
BENCHMARK(BM_ImportPartFiles)
    ->Arg(2000)
    ->Arg(int(bvk::Zip7z::kMaxExtractEntries))
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_LoadHugeStl(benchmark::State& state)
{
    // A height field of 8,400 x 4,000 squares, two facets each: a scan's worth of distinct,
    // well-formed facets, the count matching the size (3.36 GB).
    const uint32_t columns = 8400, rows = 4000, count = 2 * columns * rows;
    const QString file = scratchPath("huge.stl");
    {
        std::FILE* out = std::fopen(QFile::encodeName(file).constData(), "wb");
        if (!out) {
            state.SkipWithError("the scratch file could not be written");
            return;
        }
        std::string head(84, ' ');
        std::memcpy(&head[80], &count, 4);
        std::fwrite(head.data(), 1, head.size(), out);
        const auto z = [](uint32_t i, uint32_t j) { return 0.5f * std::sin(0.01f * float(i)) * std::cos(0.013f * float(j)); };
        std::string facets(size_t(2 * columns) * 50, '\0');
        for (uint32_t j = 0; j < rows; ++j) {
            for (uint32_t i = 0; i < columns; ++i) {
                const float x0 = 0.1f * float(i), x1 = 0.1f * float(i + 1), y0 = 0.1f * float(j), y1 = 0.1f * float(j + 1);
                const float corners[2][9] = {{x0, y0, z(i, j), x1, y0, z(i + 1, j), x1, y1, z(i + 1, j + 1)},
                                             {x0, y0, z(i, j), x1, y1, z(i + 1, j + 1), x0, y1, z(i, j + 1)}};
                for (int k = 0; k < 2; ++k)
                    std::memcpy(&facets[size_t(2 * i + k) * 50 + 12], corners[k], 36);
            }
            std::fwrite(facets.data(), 1, facets.size(), out);
        }
        std::fclose(out);
    }
    state.counters["free MB"] = double(gf_availableMemory()) / 1048576.0;
    measure(state, file, [&] {
        MeshFileData record;
        const int result = record.loadMeshFile(file);
        const QString text = record.faultText(file);
        std::printf("huge STL: result %d, %zu faces, %s\n", result, record.mesh.faces.size(), qPrintable(text));
        // Loaded whole, or refused with the file's size named.
        return (result == 3 && record.mesh.faces.size() == count) ||
               (result == 0 && record.fault == bvk::LoadOutOfMemory && !text.isEmpty());
    });
    QFile::remove(file);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchThreads threads(8);
    scratchDir();
    if (qEnvironmentVariableIntValue("LAM_BENCH_HUGE") == 1)
        benchmark::RegisterBenchmark("BM_LoadHugeStl", BM_LoadHugeStl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
    gf_printLoad();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
