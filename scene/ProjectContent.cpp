/*
 * Reads a project file into a record of its own and writes the same pieces back: the header and
 * three parameter tables. A read starts from an empty record and ends either filled or emptied
 * again, with the refusal sent as a message. The tables go through a function pointer shared by
 * the whole process and changed without a lock.
 */
#include "scene/ProjectContent.h"

#include "formats/FileXD_Interface.h"
#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "scene/PartsManager.h"

#include <QDebug>
#include <QFileInfo>
#include <QObject>

#include <exception>

namespace {

bool readTable(ParamKeyList& sets, int type, const QString& path)
{
    return sets.loadFromDatabase(type, path);
}

ProjectTableReader g_tableReader = &readTable;

bool hasPartTable(const QString& path)
{
    SqliteTable table;
    bvk::PartsManager::describeTable(table);
    return table.open(path) && table.isPlainTable();
}

} // namespace

void gf_setProjectTableReader(ProjectTableReader reader)
{
    g_tableReader = reader ? reader : &readTable;
}

namespace bvk {

bool ProjectContent::read(const QString& path)
{
    *this = ProjectContent();
    const QFileInfo file(path);
    // The refusal reason is chosen beforehand; a file that exists and has content is presumed
    // foreign until header and part table prove otherwise.
    int32_t fault = !file.isFile() ? LoadUnreadable : file.size() == 0 ? LoadEmptyFile : LoadNotThisFormat;
    try {
        // A header without the layout tables is no whole project (a save that broke off).
        if (fault == LoadNotThisFormat && info.load(path) && hasPartTable(path)) {
            for (const QString& note : info.replaced) {
                const QString line = QObject::tr("工程文件%1中%2").arg(gf_bracketed(gf_fileName(path)), note).trimmed();
                qDebug().noquote() << line;
                emit SynchMP::instance()->sendMessage(line, true);
            }
            g_tableReader(benches, WorkBench, path);
            g_tableReader(plans, SlicePlan, path);
            g_tableReader(materials, Material, path);
            return true;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("The project read broke off [%1]: %2").arg(path, QString::fromUtf8(e.what()));
        // Replaces the presumed reason by the one behind the exception. Tables filled before the
        // throw are dropped by the reset below.
        fault = gf_faultOfException(e);
    }
    *this = ProjectContent();
    emit SynchMP::instance()->sendMessage(gf_readRefusalText(path, fault), true);
    return false;
}

bool ProjectContent::writeTables(const QString& path) const
{
    // Stops at the first failed write; what was written before it stays in the file.
    return info.save(path) && benches.saveToDatabase(WorkBench, path) && materials.saveToDatabase(Material, path) &&
           plans.saveToDatabase(SlicePlan, path);
}

} // namespace bvk
