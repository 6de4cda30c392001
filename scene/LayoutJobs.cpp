// The layout document's background operations: opening, saving and exporting, repair, booleans,
// rebuilding, shelling, orienting, undo and redo, and the collision check. Every job walks and
// changes the stores under sceneLock() and emits its signals after the unlock; the heavy
// geometry runs outside the lock on copies.

#include "scene/Layout3D.h"

#include "external/cgal/CgalMesh3D.h"
#include "external/cgal/CgalMeshDistance.h"
#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/Math3D.h"
#include "geometry/VoxelGrid3D.h"
#include "params/ParamNames.h"
#include "scene/CollidePart3D.h"
#include "scene/FacePick3D.h"
#include "scene/PartGeometry.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace bvk {

namespace {

using SceneGuard = std::lock_guard<std::recursive_mutex>;

constexpr int kWaitPollMs = 5;
constexpr int kShowFilter = FilterTopMesh | FilterVisible | FilterSelected;
constexpr int kCollideFilter = kShowFilter | Filter3DOnly;

std::function<void(int)>& jobHook()
{
    static std::function<void(int)> hook;
    return hook;
}

void setBusy()
{
    GlSettings::instance().sceneBusy = true;
}

// finished is sent just before the job's thread ends; the next starter needs the thread free.
void waitForJobEnd()
{
    if (!gf_backgroundJobRunning())
        return;
    if (QCoreApplication::instance()) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(SynchMP::instance(), &SynchMP::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
            if (!gf_backgroundJobRunning())
                loop.quit();
        });
        poll.start(kWaitPollMs);
        // The user must not change the scene under the job, as behind the modal progress.
        if (gf_backgroundJobRunning())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    while (gf_backgroundJobRunning())
        QThread::msleep(1);
}

Part3D* partById(int id)
{
    return id > 0 && id <= 0xFFFF ? PartsManager::findPart(uint16_t(id)) : nullptr;
}

// The files an import refused, each with its reason, on one message line; past the first few
// the rest are only counted, so that the line stays readable.
void reportImportFailures(const QStringList& failures)
{
    constexpr int kNamed = 3;
    if (failures.isEmpty())
        return;
    QStringList shown = failures.mid(0, kNamed);
    if (failures.size() > kNamed)
        shown << QObject::tr("另有%1个文件导入失败").arg(failures.size() - kNamed);
    QString line = shown.front();
    for (int i = 1; i < shown.size(); ++i)
        line = QObject::tr("%1；%2").arg(line, shown[i]);
    emit SynchMP::instance()->sendMessage(line, true);
}

// Free space below which a failed save is put down to a full disk.
constexpr qint64 kLowSpaceBytes = qint64(64) << 20;

void reportSaveFailure(const QString& path, SaveFault fault = SaveFault::Failed)
{
    QString text;
    switch (fault) {
    case SaveFault::NameTooLong:
        text = QObject::tr("%1的文件名太长，未保存；请换一个短些的名称").arg(gf_bracketed(path));
        break;
    case SaveFault::InUse:
        text = QObject::tr("%1正被另一次保存写入，本次未保存").arg(gf_bracketed(path));
        break;
    case SaveFault::Overtaken:
        text = QObject::tr("%1已被另一次保存写入，本次未保存").arg(gf_bracketed(path));
        break;
    default: {
        // The causes that waiting does not mend are named.
        const QString folder = gf_fileDir(path);
        QString root;
        qint64 available = -1;
        if (!gf_dirExists(folder))
            text = QObject::tr("%1保存失败：文件夹不存在").arg(gf_bracketed(path));
        else if (!QFileInfo(folder).isWritable())
            text = QObject::tr("%1保存失败：文件夹不可写入").arg(gf_bracketed(path));
        else if (gf_volumeSpace(folder, root, available) && available >= 0 && available < kLowSpaceBytes)
            text = QObject::tr("%1保存失败：磁盘空间不足").arg(gf_bracketed(path));
        else
            text = QObject::tr("%1保存失败，请稍后重试").arg(gf_bracketed(path));
        break;
    }
    }
    emit SynchMP::instance()->sendMessage(text, true);
}

// The name of a part made from a tool boolean: prefix "_" before the base name, once.
QString prefixedName(const QString& namePrefix, const QString& base)
{
    const QString p = namePrefix + QLatin1Char('_');
    if (p.endsWith(base))
        return p;
    if (base.startsWith(p))
        return base;
    return p + base;
}

QString booleanSymbol(int op)
{
    return op == 0 ? QStringLiteral("⊕") : op == 1 ? QStringLiteral("◷") : QStringLiteral("⊖");
}

QString partLabel(const Part3D* part)
{
    return Layout3D::tr("零件%1").arg(gf_bracketed(part->displayName(part->copyNo)));
}

// Why a boolean gave no solid, from the wrapper's fault, for the message line: an operand that
// is no closed solid (named by its label), an empty result, bodies that only touch, or a result
// that rounding broke.
QString booleanFailure(const QString& opText, CgalMesh3D::Fault fault, const QString& aLabel, const QString& bLabel)
{
    switch (fault) {
    case CgalMesh3D::Fault::FirstOperand:
    case CgalMesh3D::Fault::SecondOperand:
        return Layout3D::tr("%1失败：%2不是封闭的实体（有开口或自相交），零件保持不变")
            .arg(opText, fault == CgalMesh3D::Fault::FirstOperand ? aLabel : bLabel);
    case CgalMesh3D::Fault::Empty:
        return Layout3D::tr("%1的结果为空，零件保持不变").arg(opText);
    case CgalMesh3D::Fault::Slivers:
        return Layout3D::tr("%1的结果有相当一部分是薄于 0.001 mm 的碎片（两个零件的面几乎重合），存为实体会丢掉这部分体积，零件保持不变")
            .arg(opText);
    case CgalMesh3D::Fault::Touching:
        return Layout3D::tr("%1失败：两个实体只在点或边上相接，结果不是流形实体，零件保持不变").arg(opText);
    case CgalMesh3D::Fault::Rounding:
        // Made, but not kept: rounded to the float positions a part stores, it was no sound solid.
        return Layout3D::tr("%1的结果存为单精度后不再是封闭、无自相交的实体，零件保持不变").arg(opText);
    default:
        return Layout3D::tr("%1失败，零件保持不变").arg(opText);
    }
}

// A job that changed nothing: no undo snapshot, the reason on the message line.
void endUnchanged(Layout3D* layout, const QString& why)
{
    emit SynchMP::instance()->sendMessage(why, true);
    GlSettings::instance().sceneBusy = false;
    emit layout->updateGL();
}

// A cancelled job that changed nothing: the progress window says it was cancelled.
void endCancelled(Layout3D* layout)
{
    GlSettings::instance().sceneBusy = false;
    emit layout->updateGL();
}

// Whether every point of the wall's faces lies inside the part and off its surface: every
// vertex inside, and on each face a vertex farther from the surface than the face's longest
// edge (no point of the face lies farther than that from the vertex, and the distance to the
// surface changes no faster than the way). Such a wall crosses no face of the part.
bool wallInsidePart(const Mesh3D& part, const Mesh3D& wall)
{
    CgalMesh3D solid;
    CgalMeshDistance surface;
    if (wall.faces.empty() || !gf_meshToCgalMesh(part, solid, nullptr) || !surface.build(solid))
        return false;
    const size_t n = wall.vertices.size();
    // The depth of each vertex inside the part; -1 outside or on its surface.
    std::vector<double> depth(n, -1.0);
    gf_runRanges(n, 2048, [&](size_t a, size_t b) {
        for (size_t i = a; i < b; ++i) {
            const Point<3, float>& p = wall.vertices[i].position;
            if (surface.inside(p.x, p.y, p.z))
                depth[i] = surface.distance(p.x, p.y, p.z);
        }
    });
    for (const Mesh3D::Face& f : wall.faces) {
        double deepest = -1.0, longest = 0.0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = f.corners[k], b = f.corners[(k + 1) % 3];
            if (a >= n || b >= n || depth[a] < 0.0)
                return false;
            deepest = std::max(deepest, depth[a]);
            const Point<3, float>& p = wall.vertices[a].position;
            const Point<3, float>& q = wall.vertices[b].position;
            const double dx = double(q.x) - p.x, dy = double(q.y) - p.y, dz = double(q.z) - p.z;
            longest = std::max(longest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        if (!(deepest > longest))
            return false;
    }
    return true;
}

// The shell job's progress steps.
constexpr int32_t kShellSteps = 100;

QString shellMemoryRefusal(uint64_t need, uint64_t have, float step, float within)
{
    const QString head = Layout3D::shellMemoryText(need, have, step);
    if (within > 0.0f)
        return Layout3D::tr("%1；体素误差不小于 %2 mm 时可以执行，零件保持不变")
            .arg(head, QString::number(double(within), 'f', 2));
    return Layout3D::tr("%1；任何体素误差都放不下，零件保持不变").arg(head);
}

} // namespace

void Layout3D::setJobHook(std::function<void(int)> hook)
{
    jobHook() = std::move(hook);
}

void Layout3D::jobItemDone(int item)
{
    if (jobHook())
        jobHook()(item);
}

void Layout3D::endWithoutSnapshot(bool isDel)
{
    boxesDirty = true;
    syncRefresh();
    GlSettings::instance().sceneBusy = false;
    emit updateGL();
    emit partsChanged(isDel);
}

void Layout3D::runJob(const std::function<void()>& job, const QString& title, int total)
{
    // A cancel left over from the last job must not stop this one before its progress starts.
    if (!gf_backgroundJobRunning())
        synch->cancelled = false;
    // Refused while an earlier job runs: the wait below then waits for that one, whose end
    // clears the flags this starter set.
    gf_startBackgroundJob(job);
    setProgressText(title, total);
    waitForJobEnd();
}

void Layout3D::openPartFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    setBusy();
    FacePick3D::instance().clear();
    const QStringList files = paths;
    runJob(
        [this, files] {
            {
                SceneGuard scene(sceneLock());
                setSelected(0, false);
            }
            updateSelectionBox(true);
            QStringList failures;
            for (int i = 0; i < files.size(); ++i) {
                if (synch->cancelled)
                    break;
                {
                    SceneGuard scene(sceneLock());
                    QString reason;
                    if (Part3D* part = loadPartFile(files[i], &reason)) {
                        setSelected(part->id, true);
                        part->computeBox(part->box, part->trfm);
                    } else {
                        failures << gf_importFailureText(files[i], reason);
                    }
                }
                synch->advanceProgress();
                jobItemDone(i);
            }
            commitChange(false, true);
            emit partsChanged(false);
            reportImportFailures(failures);
        },
        partFileText(true), int(files.size()));
}

bool Layout3D::openLayout(const QString& path, bool asProject)
{
    setBusy();
    UiSettings::instance().jobRunning = true;
    runJob(
        [this, path, asProject] {
            {
                SceneGuard scene(sceneLock());
                const bool wasEmpty = parts().empty();
                if (mergeLayout(path)) {
                    if (asProject) {
                        for (auto& p : parts())
                            p.second.param = gf_projectParamName(p.second.param);
                    }
                    // Opened into an empty layout, the layout is the file's.
                    if (wasEmpty)
                        m_savedDigest = layoutDigest();
                }
            }
            boxesDirty = true;
            commitChange(false, true);
            emit partsChanged(false);
        },
        partFileText(true), 0);
    return true;
}

void Layout3D::restoreLayout(const QString& path)
{
    setBusy();
    runJob(
        [this, path] {
            {
                SceneGuard scene(sceneLock());
                mergeLayout(path);
            }
            endWithoutSnapshot(false);
        },
        partFileText(true), 0);
}

bool Layout3D::saveLayout(const QString& path)
{
    return saveProject(path, nullptr);
}

bool Layout3D::saveProject(const QString& path, const std::function<bool(const QString& temporary)>& first)
{
    // Set by the job, read once the job has ended (runJob waits for it).
    auto saved = std::make_shared<std::atomic<bool>>(false);
    runJob(
        [this, path, first, saved] {
            SaveFault fault;
            {
                SceneGuard scene(sceneLock());
                // A layout saved over another database keeps that one's other tables.
                fault = PartsManager::saveLayoutFile(path, !first, first);
                if (fault == SaveFault::None)
                    m_savedDigest = layoutDigest();
            }
            if (fault != SaveFault::None)
                reportSaveFailure(path, fault);
            *saved = fault == SaveFault::None;
        },
        partFileText(false), 0);
    return saved->load();
}

void Layout3D::exportPartsMerged(const QString& path, const std::vector<int>& ids, int saveMode)
{
    if (path.isEmpty() || ids.empty())
        return;
    runJob(
        [this, path, ids, saveMode] {
            MeshFileData data;
            for (int id : ids) {
                // A cancelled export writes nothing.
                if (synch->cancelled)
                    return;
                {
                    SceneGuard scene(sceneLock());
                    if (const Part3D* part = partById(id))
                        part->worldMesh(data.mesh, false);
                }
                synch->advanceProgress();
            }
            if (!data.saveMeshFile(path, saveMode))
                reportSaveFailure(path);
        },
        partFileText(false), int(ids.size()));
}

void Layout3D::exportPartsEach(const QString& dir, const std::vector<int>& ids, int format, int saveMode)
{
    if (dir.isEmpty() || ids.empty())
        return;
    runJob(
        [this, dir, ids, format, saveMode] {
            MeshFileData data;
            for (int id : ids) {
                // Cancelling keeps the files already written and starts no further one.
                if (synch->cancelled)
                    break;
                QString name;
                bool found = false;
                {
                    SceneGuard scene(sceneLock());
                    if (const Part3D* part = partById(id)) {
                        found = true;
                        part->worldMesh(data.mesh, true);
                        name = part->displayName(part->copyNo);
                    }
                }
                if (found) {
                    // Names come from layout files: they must not lead out of the folder.
                    const QString file =
                        gf_joinPath(dir, gf_safeFileBaseName(gf_baseName(name)), gf_formatSuffix(format));
                    if (!data.saveMeshFile(file, saveMode))
                        reportSaveFailure(file);
                }
                synch->advanceProgress();
            }
        },
        partFileText(false), int(ids.size()));
}

void Layout3D::repairParts(Part3D* part)
{
    if (!part)
        return;
    setBusy();
    runJob(
        [this, part] {
            {
                SceneGuard scene(sceneLock());
                repairPartMesh(part);
            }
            GlSettings::instance().sceneBusy = false;
            emit updateGL();
        },
        tr("正在执行零件错误修复"), 0);
}

void Layout3D::booleanPartWithMesh(const QString& opText, const QString& namePrefix, Part3D* part, Mesh3D* tool,
                                   int op, bool keepSource)
{
    if (!part || !tool || !tool->isPresent())
        return;
    setBusy();
    runJob(
        [this, opText, namePrefix, part, tool, op, keepSource] {
            Mesh3D world;
            uint16_t id;
            QString base;
            QString label;
            {
                SceneGuard scene(sceneLock());
                part->worldMesh(world, true);
                id = part->id;
                base = gf_baseName(part->name);
                label = partLabel(part);
            }
            QString why;
            bool stored = false;
            CgalMesh3D::Fault fault = CgalMesh3D::Fault::None;
            if (gf_booleanMeshWith(world, *tool, op, &fault)) {
                SceneGuard scene(sceneLock());
                if (keepSource)
                    stored = addPartForMesh(std::move(world), prefixedName(namePrefix, base)) != nullptr;
                else
                    stored = replaceMesh(id, world, true) != nullptr;
            } else {
                why = booleanFailure(opText, fault, label, tr("工具体"));
            }
            // The tool stays with its owner when nothing was made of it.
            if (!stored) {
                endUnchanged(this, why.isEmpty() ? tr("%1失败，零件保持不变").arg(opText) : why);
                return;
            }
            boxesDirty = true;
            if (keepSource)
                emit partsChanged(false);
            tool->reset();
            tool->faces.clear();
            commitChange(!keepSource, true);
        },
        tr("正在对三维零件进行%1").arg(opText), 0);
}

void Layout3D::booleanParts(const QString& opText, Part3D* first, Part3D* second, int op, bool keepSource)
{
    if (!first || !second || first == second)
        return;
    setBusy();
    runJob(
        [this, opText, first, second, op, keepSource] {
            CgalMesh3D a;
            CgalMesh3D b;
            bool ready;
            uint16_t firstId;
            uint16_t secondId;
            QString name;
            QString firstLabel;
            QString secondLabel;
            {
                SceneGuard scene(sceneLock());
                const MeshData3D* ea = first->dim == DimMesh ? first->meshEntry(false) : nullptr;
                const MeshData3D* eb = second->dim == DimMesh ? second->meshEntry(false) : nullptr;
                // A mesh that does not convert is judged by the failure below as no solid.
                ready = ea && eb;
                if (ready) {
                    gf_meshToCgalMesh(ea->mesh, a, first->trfm);
                    gf_meshToCgalMesh(eb->mesh, b, second->trfm);
                }
                firstId = first->id;
                secondId = second->id;
                name = gf_baseName(first->name) + booleanSymbol(op) + gf_baseName(second->name);
                firstLabel = partLabel(first);
                secondLabel = partLabel(second);
            }
            Mesh3D result;
            CgalMesh3D::Fault fault = CgalMesh3D::Fault::Error;
            const bool done = ready && gf_cgalBooleanSolid(a, b, op, result, fault);
            if (!done) {
                endUnchanged(this, ready ? booleanFailure(opText, fault, firstLabel, secondLabel)
                                         : tr("%1失败：两个零件都须是三维网格零件，零件保持不变").arg(opText));
                return;
            }
            {
                SceneGuard scene(sceneLock());
                if (!keepSource) {
                    removePart(firstId);
                    removePart(secondId);
                    removeEmptyGroups();
                }
                addPartForMesh(std::move(result), name);
                boxesDirty = true;
            }
            emit partsChanged(!keepSource);
            commitChange(!keepSource, true);
        },
        tr("正在对三维零件进行%1").arg(opText), 0);
}

void Layout3D::rebuildPart(int partId, float edge)
{
    {
        SceneGuard scene(sceneLock());
        Part3D* part = partById(partId);
        const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
        if (!entry || !(edge >= entry->layers.thickness))
            return;
    }
    setBusy();
    runJob(
        [this, partId, edge] {
            TriangleSoup soup;
            float m[16];
            QString base;
            {
                SceneGuard scene(sceneLock());
                Part3D* part = partById(partId);
                const MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
                if (entry) {
                    gf_voxelRemeshLayers(entry->layers.layers, soup, edge);
                    std::copy(part->trfm, part->trfm + 16, m);
                    base = gf_baseName(part->name);
                }
            }
            if (soup.empty()) {
                endUnchanged(this, tr("三维重建没有结果，零件保持不变"));
                return;
            }
            Mesh3D mesh;
            mesh.fromTriangleSoup(soup);
            CgalMesh3D wrapper;
            if (gf_meshToCgalMesh(mesh, wrapper, nullptr) && wrapper.isotropicRemesh(edge))
                gf_cgalMeshOutput(wrapper, mesh);
            // Skips the identity; the box is recomputed either way below.
            mesh.applyMatrix(m);
            mesh.updateBox();
            {
                SceneGuard scene(sceneLock());
                addPartForMesh(std::move(mesh), base + QStringLiteral("_RB3d"));
                boxesDirty = true;
            }
            emit partsChanged(true);
            commitChange(false, true);
        },
        tr("正在执行零件三维重建"), 0);
}

QString Layout3D::shellMemoryText(uint64_t need, uint64_t have, float step)
{
    return tr("抽壳在体素误差 %1 mm 下约需 %2 内存，本机可用 %3")
        .arg(QString::number(double(step), 'g', 3), gf_byteSizeText(need, 1), gf_byteSizeText(have, 1));
}

void Layout3D::shellPart(Part3D* part, Mesh3D* lattice, float thickness, float error, float simplify, int innerMode,
                         bool removeBottom, bool keepSource)
{
    if (!part)
        return;
    setBusy();
    runJob(
        [this, part, lattice, thickness, error, simplify, innerMode, removeBottom, keepSource] {
            TriangleSoup soup;
            Mesh3D shell;
            bool isMesh;
            uint16_t id;
            QString base;
            {
                SceneGuard scene(sceneLock());
                isMesh = part->worldMesh(shell, true);
                id = part->id;
                base = gf_baseName(part->name);
            }
            // A grid that would not fit in memory is refused before anything is built, with the
            // figure and the finest voxel that would fit.
            // The ratio of edges kept: 1 keeps them all.
            const bool simplifies = simplify > 0.001f && simplify < 1.0f;
            if (isMesh) {
                uint64_t need = 0;
                float within = 0.0f;
                const uint64_t have = gf_shellAvailableMemory();
                {
                    SceneGuard scene(sceneLock());
                    need = part->shellMemoryBytes(error, simplifies);
                    if (need > have)
                        within = part->shellStepWithin(have, error, simplifies);
                }
                if (need > have) {
                    endUnchanged(this, shellMemoryRefusal(need, have, error, within));
                    return;
                }
            }
            // Only a solid has an inside to hollow, and only a solid's shell is one.
            if (isMesh && !gf_meshBoundsVolume(shell, nullptr)) {
                endUnchanged(this, tr("抽壳失败：零件不是封闭的实体（有开口或自相交），零件保持不变"));
                return;
            }
            synch->progress = kShellSteps / 20;
            // The walk of the grid is most of the work: it moves the bar to three fifths.
            const auto walked = [this](double share) {
                synch->progress = int32_t(kShellSteps / 20 + share * (kShellSteps * 3 / 5 - kShellSteps / 20));
            };
            bool ready;
            {
                SceneGuard scene(sceneLock());
                ready = isMesh && part->shellSurface(soup, thickness, error, removeBottom, walked);
            }
            if (synch->cancelled) {
                endCancelled(this);
                return;
            }
            if (!ready) {
                endUnchanged(this, tr("抽壳没有结果：零件须是三维网格零件，且比壁厚的两倍厚，零件保持不变"));
                return;
            }
            synch->progress = kShellSteps * 13 / 20;
            Mesh3D inner;
            inner.fromTriangleSoup(soup);
            TriangleSoup().swap(soup);
            CgalMesh3D cavity;
            bool sound = gf_meshToCgalMesh(inner, cavity, nullptr);
            bool faithful = true;
            if (sound && simplifies) {
                // A collapse that turned a face over would fold the wall into itself.
                CgalMesh3D voxelled;
                sound = gf_meshToCgalMesh(inner, voxelled, nullptr) && cavity.simplify(simplify, true) &&
                        gf_cgalMeshOutput(cavity, inner);
                // Collapses may also cut the cavity's corners off: the wall stays within a voxel
                // of the thickness asked only while the simplified wall keeps within half a
                // voxel of the voxelled one.
                faithful = !sound || CgalMeshDistance::closeTo(cavity, voxelled, 0.5 * double(error));
            }
            synch->progress = kShellSteps * 7 / 10;
            if (synch->cancelled) {
                endCancelled(this);
                return;
            }
            // The cavity's own surface must bound it: the core is made of it, and the shell of
            // its reverse.
            if (!sound || !cavity.boundsVolume()) {
                endUnchanged(this, simplifies
                                       ? tr("抽壳失败：简化后的内壁有开口或自相交，请减小简化程度，零件保持不变")
                                       : tr("抽壳失败：内壁有开口或自相交，零件保持不变"));
                return;
            }
            if (!faithful) {
                endUnchanged(this, tr("抽壳失败：简化使内壁偏离超过半个体素，壁厚不再准确，请减小简化程度，零件保持不变"));
                return;
            }
            synch->progress = kShellSteps * 4 / 5;
            if (synch->cancelled) {
                endCancelled(this);
                return;
            }
            Mesh3D core;
            if (innerMode == 1) {
                Mesh3D::copyAssign(core, inner);
            } else if (innerMode == 2 && lattice && lattice->isPresent()) {
                CgalMesh3D b;
                CgalMesh3D out;
                if (gf_meshToCgalMesh(*lattice, b, nullptr) && cavity.execIntersection(out, b))
                    gf_cgalSolidOutput(out, core);
            }
            if (removeBottom) {
                // The cavity leaves through the bottom: cut out of the part, which opens it.
                CgalMesh3D solid;
                CgalMesh3D opened;
                if (!gf_meshToCgalMesh(shell, solid, nullptr) || !solid.execDifference(opened, cavity) ||
                    !gf_cgalSolidOutput(opened, shell)) {
                    endUnchanged(this, tr("抽壳失败：无法打开零件底部，零件保持不变"));
                    return;
                }
            } else {
                // The inner surface bounds the cavity; the whole must still be one sound solid
                // (no inner wall through the outer one). Both are sound apart; a wall that lies
                // inside the part, off its surface, needs no check of the whole.
                const bool apart = wallInsidePart(shell, inner);
                inner.flipFaces();
                shell.append(inner);
                if (!apart && !gf_meshBoundsVolume(shell, nullptr)) {
                    endUnchanged(this, tr("抽壳失败：内壁与外壁相交，零件保持不变"));
                    return;
                }
            }
            // Past here the shell is stored: a cancel comes too late to leave the part as it was.
            if (synch->cancelled) {
                endCancelled(this);
                return;
            }
            synch->progress = kShellSteps;
            bool notify = false;
            {
                SceneGuard scene(sceneLock());
                uint16_t owner = id;
                if (keepSource) {
                    if (Part3D* added = addPartForMesh(std::move(shell), base + QStringLiteral("_SH3d"))) {
                        owner = added->id;
                        notify = true;
                    }
                } else {
                    replaceMesh(id, shell, true);
                }
                if (core.isPresent() && addSubPart(std::move(core), owner, innerMode == 2 ? 1 : 7))
                    notify = true;
                boxesDirty = true;
            }
            if (notify)
                emit partsChanged(false);
            commitChange(!keepSource, true);
        },
        tr("正在执行零件抽壳"), kShellSteps);
}

void Layout3D::rotateAdjust(bool flip, bool minHeight, bool maxHeight, bool minArea)
{
    {
        SceneGuard scene(sceneLock());
        if (!firstPart(kShowFilter))
            return;
    }
    if (!minHeight && !maxHeight && !minArea) {
        if (flip)
            rotateSelected(0, 3.1415926536);
        return;
    }
    setBusy();
    runJob(
        [this, flip, minHeight, maxHeight, minArea] {
            std::vector<uint16_t> ids;
            {
                SceneGuard scene(sceneLock());
                std::vector<Part3D*> list;
                listParts(list, kShowFilter);
                for (const Part3D* part : list)
                    ids.push_back(part->id);
            }
            std::vector<int> items(ids.size());
            std::iota(items.begin(), items.end(), 0);
            std::atomic<bool> turned{false};
            MultiTaskMP task;
            if (task.setItems(items)) {
                task.job = [this, &ids, &turned, flip, minHeight, maxHeight, minArea](int32_t item) {
                    // Each item touches only its own part's subtree; the matrix comes from a copy,
                    // so the search runs outside the lock.
                    Part3D copy;
                    {
                        SceneGuard scene(sceneLock());
                        const Part3D* part = findPart(ids[size_t(item)]);
                        if (!part)
                            return;
                        copy = *part;
                    }
                    float m[16];
                    if (flip)
                        copy.footprintMatrix(m, false);
                    else
                        copy.orientMatrix(m, minHeight, maxHeight, minArea);
                    if (!gf_isIdentity4(m)) {
                        SceneGuard scene(sceneLock());
                        transformPart(copy.id, m);
                        turned = true;
                    }
                    synch->advanceProgress();
                    jobItemDone(item);
                };
                gf_runParallel(&task);
            }
            if (!turned) {
                endUnchanged(this, tr("零件已经处于所选的摆放方式，没有旋转"));
                return;
            }
            commitChange(false, true);
        },
        tr("正在旋转调整零件"), 0);
}

bool Layout3D::hasUnsavedChanges() const
{
    SceneGuard scene(sceneLock());
    return !parts().empty() && layoutDigest() != m_savedDigest;
}

bool Layout3D::undoRedo(const QString& text, bool undo)
{
    const int step = undo ? -1 : 1;
    {
        SceneGuard scene(sceneLock());
        if (!canStep(step))
            return false;
    }
    setBusy();
    runJob(
        [this, step] {
            {
                SceneGuard scene(sceneLock());
                stepHistory(step);
            }
            endWithoutSnapshot(true);
        },
        tr("正在执行%1").arg(text), 0);
    return true;
}

bool Layout3D::detectCollisions(QString& message, float step)
{
    std::vector<Part3D*> candidates;
    {
        SceneGuard scene(sceneLock());
        listParts(candidates, kCollideFilter);
        if (candidates.size() < 2)
            return false;
        setColorMode(0);
    }
    bool found = false;
    setBusy();
    runJob(
        [this, &message, &found, candidates, step] {
            CollidePart3D checker;
            bool prepared;
            {
                SceneGuard scene(sceneLock());
                prepared = checker.prepare(candidates, step);
            }
            if (prepared) {
                const std::pair<int, int> hit = checker.firstCollidingPair();
                SceneGuard scene(sceneLock());
                Part3D* a = partById(hit.first);
                Part3D* b = partById(hit.second);
                if (a && b && a != b) {
                    message = tr("检测到零件 [%1] 和 [%2] 发生碰撞。注意：可能还有其他零件发生碰撞")
                                  .arg(a->displayName(a->copyNo), b->displayName(b->copyNo));
                    found = true;
                    a->colorMode = 3;
                    b->colorMode = 3;
                }
            }
            GlSettings::instance().sceneBusy = false;
            emit updateGL();
        },
        tr("正在执行零件碰撞检测"), 0);
    return found;
}

} // namespace bvk
