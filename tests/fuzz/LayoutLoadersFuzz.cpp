// Part rows (id and config text), mesh rows (id, config and blob) and undo index bytes from the
// fuzzer, through the layout loaders, the merge into a layout and the history reader. Whatever
// they keep has valid ids, resolved meshes and links that stay inside the layout.
#include "foundation/SqliteTable.h"
#include "scene/PartsManager.h"
#include "tests/fuzz/FormatFuzzScratch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>

#include <cstdint>
#include <cstdlib>
#include <string>

using bvk::MeshesManager;
using bvk::Part3D;
using bvk::PartMap;
using bvk::PartsManager;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Mostly a well-formed digest, so that blobs get read; sometimes anything.
std::string meshId(FuzzedDataProvider& in)
{
    if (!in.ConsumeBool())
        return in.ConsumeRandomLengthString(40);
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += digits[in.ConsumeIntegralInRange(0, 15)];
    return id;
}

bool writeDatabase(const QString& file, FuzzedDataProvider& in)
{
    SqliteTable meshes;
    MeshesManager::describeTable(meshes);
    const int meshCount = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < meshCount; ++i)
        meshes.appendRow() = {meshId(in), in.ConsumeRandomLengthString(256), in.ConsumeRandomLengthString(4096)};
    SqliteTable parts;
    PartsManager::describeTable(parts);
    const int partCount = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < partCount; ++i)
        parts.appendRow() = {in.ConsumeRandomLengthString(12), in.ConsumeRandomLengthString(512)};
    // Repeated ids break the primary key: such a file is simply not made.
    return meshes.open(file) && meshes.writeRows(true) && parts.open(file) && parts.writeRows(true);
}

void checkRecords(const PartMap& map, bool resolved)
{
    for (const auto& p : map) {
        const Part3D& part = p.second;
        check(p.first != 0 && part.id == p.first);
        check(part.mesh.empty() || gf_isMeshId(part.mesh));
        if (resolved)
            check(part.entry != nullptr && part.entry == MeshesManager::findMesh(part.mesh));
    }
}

void checkLinks(const PartMap& map)
{
    for (const auto& p : map) {
        check(p.second.root.id == 0 || map.count(p.second.root.id));
        for (uint16_t c : p.second.childs)
            check(c != p.first && map.count(c));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::Scratch scratch(QStringLiteral("lyf"));
    FuzzedDataProvider in(data, size);
    const bool keepMeshless = in.ConsumeBool();
    const uint16_t present = in.ConsumeIntegral<uint16_t>();
    const std::string history = in.ConsumeRandomLengthString(2048);

    QFile::remove(scratch.file);
    if (writeDatabase(scratch.file, in)) {
        PartMap map;
        PartsManager::loadLayoutInto(map, scratch.file, true, keepMeshless);
        checkRecords(map, !keepMeshless);

        // A layout holding one part with any id; the merge must keep it and every id unique.
        PartMap& layout = PartsManager::parts();
        layout.clear();
        if (present != 0)
            layout.emplace(present, Part3D(present));
        const size_t before = layout.size();
        if (PartsManager::mergeLayout(scratch.file)) {
            check(layout.size() >= before);
            checkRecords(layout, false);
            checkLinks(layout);
        } else {
            check(layout.size() == before);
        }
        check(present == 0 || layout.count(present));
    }

    const QString index = gf_historyIndexPath();
    QFile::remove(index);
    if (!history.empty()) {
        QFile f(index);
        check(f.open(QIODevice::WriteOnly) && f.write(history.data(), qint64(history.size())) == qint64(history.size()));
    }
    PartsManager::forgetHistory();
    QString current;
    PartsManager::loadHistory(current);
    const int n = PartsManager::historyPaths().size();
    const int at = PartsManager::historyIndex();
    check(at >= -1 && at < n && (n == 0) == (at == -1));
    check(PartsManager::canStep(0) == (n > 0));

    PartsManager::parts().clear();
    MeshesManager::purgeUnused({});
    // Cache files of one input must not answer for the next.
    QDir(scratch.dir.path() + QStringLiteral("/mesh")).removeRecursively();
    BufferSettings::instance().makeDirs(false);
    return 0;
}
