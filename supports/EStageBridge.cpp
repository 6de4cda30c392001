/*
 * Sends a mesh to an outside program through files in one exchange folder and reads back either
 * the result mesh or the reason for its absence. runEStage drives the exchange: it asks
 * gf_eStageFolder for the folder, removes old files, saves the part, writes the command file, runs
 * the program and loads the result. If that is empty, the log bytes are turned into UTF-8,
 * unescaped and searched for error entries. The file names are fixed, so two exchanges must not
 * run at once in the same folder.
 */
#include "supports/EStageBridge.h"

#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"
#include "foundation/WorkSettings.h"
#include "foundation/XmlStream.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <cstring>
#include <string>
#include <vector>

namespace bvk {

namespace {

QString partPath(const QString& folder) { return gf_joinPath(folder, QStringLiteral("part.stl")); }
QString resultPath(const QString& folder) { return gf_joinPath(folder, QStringLiteral("s_part.stl")); }
QString commandPath(const QString& folder) { return gf_joinPath(folder, QStringLiteral("eStage_cmd.tmp")); }
QString logPath(const QString& folder) { return gf_joinPath(folder, QStringLiteral("eStage_log.xml")); }

QString quoted(const QString& path) { return QLatin1Char('"') + gf_toBackslashes(path) + QLatin1Char('"'); }

void writeCommandFile(const QString& folder, const QString& paramFile)
{
    QFile file(commandPath(folder));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return;
    // Declared after file, the stream is destroyed first and flushes its buffer while the file is
    // still open, so the command is complete on return.
    QTextStream out(&file);
    out.setCodec("UTF-8");
    // The order is parameter file, part, result, log; the /l: switch shares the quotes of its
    // path, so spaces do not split it.
    out << quoted(paramFile) << ' ' << quoted(partPath(folder)) << ' ' << quoted(resultPath(folder)) << ' '
        << "\"/l:" << gf_toBackslashes(logPath(folder)) << "\" /c ";
}

// Log bytes as UTF-8 text: unchanged with "<?xml", else UTF-16 (host order unless a byte-order
// mark says otherwise) up to the first zero unit; an odd last byte is no unit.
std::string logUtf8(const QByteArray& bytes)
{
    // UTF-16 puts a zero byte between these letters, so the 8-bit pattern does not match there.
    if (bytes.contains("<?xml"))
        return bytes.toStdString();
    std::vector<ushort> units(size_t(bytes.size()) / 2);
    if (!units.empty())
        std::memcpy(units.data(), bytes.constData(), units.size() * sizeof(ushort));
    size_t n = 0;
    while (n < units.size() && units[n] != 0)
        ++n;
    // The length is passed because units need not end in a zero.
    return QString::fromUtf16(units.data(), int(n)).toUtf8().toStdString();
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // The search resumes behind the inserted text, so a replacement is not replaced again. An
    // empty what would match forever.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The text between the start and end tags of name inside [from, to); empty when either is missing.
std::string elementText(const std::string& text, size_t from, size_t to, const std::string& name)
{
    const std::string open = gf_xmlOpenTag(name);
    const size_t start = text.find(open, from);
    // find looks past the range; a tag beyond to belongs to a later entry and must not be
    // borrowed.
    if (start == std::string::npos || start + open.size() > to)
        return std::string();
    const size_t first = start + open.size();
    const std::string close = gf_xmlCloseTag(name);
    const size_t stop = text.find(close, first);
    if (stop == std::string::npos || stop + close.size() > to)
        return std::string();
    return text.substr(first, stop - first);
}

} // namespace

QString eStageParamName()
{
    return QStringLiteral("estage_par");
}

QString gf_eStageFolder()
{
    const QString dir = BufferSettings::instance().dir;
    if (dir.trimmed().isEmpty())
        return QString();
    // Emptying the exchange folder deletes recursively: never under a buffer folder that is the
    // root or the home folder, however the setting spells it.
    const QFileInfo info(dir);
    // canonicalFilePath follows links but is empty for a missing path, so that case is cleaned as
    // text.
    const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    if (real.isEmpty() || QDir(real).isRoot() || real == QDir(QDir::homePath()).canonicalPath())
        return QString();
    const QString folder = BufferSettings::instance().buffDir();
    return gf_dirExists(folder) ? folder : QString();
}

bool runEStage(Mesh3D& mesh, QString& message, const QString& paramFile, const QString& partName)
{
    message.clear();
    if (mesh.vertices.empty() || mesh.faces.empty())
        return false;
    // Set ahead of the folder check and the save, so both early returns carry this reason.
    message = QCoreApplication::translate("Support3D", "无法保存缓存零件数据");
    const QString folder = gf_eStageFolder();
    if (folder.isEmpty())
        return false;
    // A result left by an earlier run would otherwise be loaded below and pass for success.
    gf_removeFile(partPath(folder));
    gf_removeFile(resultPath(folder));

    MeshFileData record;
    // The input is moved out here: on a later failure the caller does not get its mesh back.
    record.mesh = std::move(mesh);
    mesh = Mesh3D();
    if (!record.saveMeshFile(partPath(folder), 2))
        return false;
    writeCommandFile(folder, paramFile);

    // An argument list, never a shell; a missing or crashing program leaves no result and the
    // log speaks for it.
    QProcess::execute(SprtSettings::instance().estg_cmd,
                      {QStringLiteral("/cmd_file"), gf_toBackslashes(commandPath(folder))});
    QThread::msleep(200);

    MeshFileData back;
    back.loadMeshFile(resultPath(folder));
    mesh = std::move(back.mesh);
    if (!mesh.vertices.empty() && !mesh.faces.empty()) {
        message.clear();
        return true;
    }
    message = parseEStageLog(logPath(folder));
    // The path is searched with backslashes, as the command file spells it, and the operator reads
    // partName instead.
    message.replace(gf_toBackslashes(partPath(folder)), partName, Qt::CaseSensitive);
    return false;
}

QString parseEStageLog(const QString& path)
{
    QByteArray bytes;
    gf_readTextFile(bytes, path);
    return gf_eStageLogText(bytes);
}

QString gf_eStageLogText(const QByteArray& bytes)
{
    std::string text = logUtf8(bytes);
    // Done before the tag search; decoding &lt; here too would let message text pass for a tag.
    replaceAll(text, "&apos;", "'");
    replaceAll(text, "&quot;", "\"");
    XmlStream(&text).normalizeQuotes();

    const std::string errorsOpen = gf_xmlOpenTag("Errors");
    const size_t errors = text.find(errorsOpen);
    if (errors == std::string::npos)
        return QString();
    size_t end = text.find(gf_xmlCloseTag("Errors"), errors + errorsOpen.size());
    // A log cut off before the closing tag is read to its end.
    if (end == std::string::npos)
        end = text.size();

    const std::string open = gf_xmlOpenTag("Error");
    const std::string close = gf_xmlCloseTag("Error");
    std::string out;
    for (size_t at = text.find(open); at != std::string::npos && at + open.size() <= end;
         at = text.find(open, at)) {
        size_t stop = text.find(close, at + open.size());
        // An entry with no closing tag before end stops at end.
        stop = stop == std::string::npos || stop > end ? end : stop;
        const std::string description = elementText(text, at, stop, "Description");
        const std::string subInfo = elementText(text, at, stop, "SubInfo");
        // "Thin wall" with SubInfo "7" gives "Thin wall[7]"; an entry without a description is
        // dropped, SubInfo included.
        if (!description.empty()) {
            out += description;
            if (!subInfo.empty())
                out += '[' + subInfo + ']';
            out += '\n';
        }
        at = stop == end ? end : stop + close.size();
        if (at >= end)
            break;
    }
    return QString::fromStdString(out);
}

} // namespace bvk
