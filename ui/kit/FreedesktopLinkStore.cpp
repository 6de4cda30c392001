/*
 * Keeps the association of a file kind in per-user desktop files: a MIME package, an icon, a
 * desktop entry and mimeapps.list. open settles the MIME type of the extension and loads the entry
 * and the association lists; the setters then change those copies in memory and mark the files
 * concerned as dirty. commit writes the dirty files and runs the tools that rebuild the caches,
 * and close commits what is left and resets the state. When open refuses a name, m_usable stays
 * false: reads give empty results, setters do nothing and commit returns false.
 */
#include "ui/kit/FreedesktopLinkStore.h"

#include "foundation/PathHelpers.h"
#include "ui/kit/KitIcons.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

const QString kEntryGroup = QStringLiteral("Desktop Entry");
// These three are group names in mimeapps.list; each maps a MIME type to a list of desktop entry
// names.
const QString kDefaults = QStringLiteral("Default Applications");
const QString kAdded = QStringLiteral("Added Associations");
const QString kRemoved = QStringLiteral("Removed Associations");
const QString kMimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// The desktop tools rebuild small per-user caches; a minute covers a heavily loaded machine.
const int kToolMs = 60000;

// A type the program defines for a kind the system does not know.
struct OwnType {
    QString type;
    QString comment;
    QStringList globs;
};

// A missing package reads as empty.
QVector<OwnType> readPackage(const QString& path)
{
    // Elements other than the expected ones are skipped whole, and so are types without a name.
    // Since commit rewrites the package from this result, only the type, the first comment and the
    // globs of a type survive a rewrite.
    QVector<OwnType> types;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return types;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("mime-info")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("mime-type")) {
                xml.skipCurrentElement();
                continue;
            }
            OwnType own;
            own.type = xml.attributes().value(QLatin1String("type")).toString();
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("comment") && own.comment.isEmpty())
                    own.comment = xml.readElementText();
                else if (xml.name() == QLatin1String("glob"))
                    own.globs << xml.attributes().value(QLatin1String("pattern")).toString();
                // readElementText already leaves the reader on the comment's end tag, where
                // another skip would swallow the rest of the type. A glob or an unknown element is
                // still at its start tag and has to be skipped.
                if (!xml.isEndElement())
                    xml.skipCurrentElement();
            }
            if (!own.type.isEmpty())
                types << own;
        }
    }
    return types;
}

QByteArray packageText(const QVector<OwnType>& types)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    // Called before the root element is started, so that the namespace is declared on mime-info
    // itself.
    xml.writeDefaultNamespace(kMimeNamespace);
    xml.writeStartElement(QStringLiteral("mime-info"));
    for (const OwnType& own : types) {
        xml.writeStartElement(QStringLiteral("mime-type"));
        xml.writeAttribute(QStringLiteral("type"), own.type);
        xml.writeTextElement(QStringLiteral("comment"), own.comment);
        for (const QString& glob : own.globs) {
            xml.writeEmptyElement(QStringLiteral("glob"));
            xml.writeAttribute(QStringLiteral("pattern"), glob);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Ignores case, so "*.STL" and "*.stl" count as the same pattern.
bool hasGlob(const QStringList& globs, const QString& glob)
{
    return globs.contains(glob, Qt::CaseInsensitive);
}

// A value of type string: backslashes and control characters escaped, a leading blank kept.
QString desktopString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    // Works on single characters, so a backslash added by one escape is never escaped again. Only
    // a blank in first place needs "\s", because blanks after the "=" of an entry are ignored: "
    // a\b" becomes "\sa\\b".
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char(' ') && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Blocks the calling thread until the tool ends. Each wait has its own limit of kToolMs, so a tool
// that hangs is killed and counts as failed.
bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error output is merged into standard output, so the readAll in the failure message below
    // shows both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolMs) || !process.waitForFinished(kToolMs)) {
        qDebug().noquote() << QStringLiteral("%1 did not run: %2").arg(program, process.errorString());
        process.kill();
        process.waitForFinished(kToolMs);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qDebug().noquote() << QStringLiteral("%1 failed (%2): %3")
                                  .arg(program)
                                  .arg(process.exitCode())
                                  .arg(QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

} // namespace

// An empty home stands for the user's standard location; passing folders keeps all files of the
// store below those instead.
FreedesktopLinkStore::FreedesktopLinkStore(const QString& programTag, const QString& dataHome,
                                           const QString& configHome)
    : m_tag(programTag)
    , m_dataHome(dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : dataHome)
    , m_configHome(configHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                        : configHome)
{
}

QString FreedesktopLinkStore::desktopEntryPath(const QString& progId) const
{
    return m_dataHome + QStringLiteral("/applications/") + listedName(progId);
}

QString FreedesktopLinkStore::packagePath() const
{
    // One package per program tag, shared by all kinds of that program.
    return m_dataHome + QStringLiteral("/mime/packages/brenvik-%1.xml").arg(m_tag);
}

QString FreedesktopLinkStore::mimeAppsPath() const
{
    return m_configHome + QStringLiteral("/mimeapps.list");
}

QString FreedesktopLinkStore::listedName(const QString& progId) const
{
    return progId + QStringLiteral(".desktop");
}

QString FreedesktopLinkStore::kindIconName(int index)
{
    // The order of the icons in the program file of the original platform.
    static const char* const names[] = {"laminora", "file_3d", "file_slc", "file_doc"};
    // An index outside 0 to 3 falls back to the first name, so there is always a picture to look
    // up.
    return QLatin1String(index >= 0 && index < 4 ? names[index] : names[0]);
}

QString FreedesktopLinkStore::execValue(const QString& programPath)
{
    // One of these characters anywhere in the path is enough to have the whole path quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : programPath)
        quote = quote || reserved.contains(c);
    QString argument;
    if (quote) {
        // Inside quotes '"', '`', '$' and '\' take a backslash.
        argument = QStringLiteral("\"");
        for (const QChar c : programPath) {
            // A backslash is doubled here and doubled again by desktopString, so one in the path
            // ends up as four in the file. The reader undoes the two layers in the reverse order.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        // A plain path stays bare: xdg-utils reads the first word of Exec without unquoting it.
        argument = programPath;
    }
    // "%" starts a field code, so a literal one is doubled; the string escapes apply last.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // "%f" is added after the doubling of "%", so it remains a field code, which the desktop
    // replaces with the opened file. The path "/opt/my app/50%" gives "\"/opt/my app/50%%\" %f"
    // with plain quotes around the path.
    return desktopString(argument) + QStringLiteral(" %f");
}

void FreedesktopLinkStore::open(const QString& extension, const QString& progId)
{
    // Commits and clears a kind that is still open, so that its pending changes are not written
    // under the new names.
    close();
    m_extension = extension;
    m_progId = progId;
    // Both end up in file names and globs: plain words only, so every path stays in its folder.
    static const QRegularExpression plainExtension(QStringLiteral("^[A-Za-z0-9_+-]+$"));
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_+-][A-Za-z0-9_.+-]*$"));
    // The tag is checked as well, because it becomes part of the package path, the icon path and
    // the type name.
    m_usable = plainExtension.match(extension).hasMatch() && plainExtension.match(m_tag).hasMatch()
        && plainId.match(progId).hasMatch();
    if (!m_usable)
        return;
    resolveType();
    // Both results are kept for commit, which refuses to write a file whose reading failed and so
    // does not lose its content.
    m_appsReadable = m_apps.read(mimeAppsPath());
    m_entryReadable = m_entry.read(desktopEntryPath(progId));
}

// Looks for the type in three places: the program's own package, then the system's MIME database,
// and last a name made up for the kind. The package comes first so that a type defined by an
// earlier run is found again as the program's own, although the system database may list it by
// then too.
void FreedesktopLinkStore::resolveType()
{
    const QString glob = QStringLiteral("*.") + m_extension;
    for (const OwnType& own : readPackage(packagePath())) {
        if (hasGlob(own.globs, glob)) {
            m_type = own.type;
            m_ownType = true;
            m_ownTypeListed = true;
            m_ownComment = own.comment;
            return;
        }
    }
    // 3D formats sit under model/, and 3D Studio under image/ for historic reasons; a shared
    // glob (ROM images, drawings) must not win over them.
    QString system;
    // Ranks run from 0 for model/ over 1 for image/ to 2 for the rest, so 3 lets any type win at
    // first. The strict comparison below keeps the earlier of two types with equal rank.
    int rank = 3;
    for (const QMimeType& type : QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + m_extension)) {
        // Only a type that lists exactly "*.<extension>" counts; one that matched the sample name
        // through another pattern is passed over.
        if (!hasGlob(type.globPatterns(), glob))
            continue;
        const QString name = type.name();
        const int r = name.startsWith(QLatin1String("model/")) ? 0 : name.startsWith(QLatin1String("image/")) ? 1 : 2;
        if (r < rank) {
            rank = r;
            system = name;
        }
    }
    if (!system.isEmpty()) {
        m_type = system;
        m_ownType = false;
        return;
    }
    // Tag "Laminora" and extension "LYF" give "application/x-laminora-lyf".
    m_type = QStringLiteral("application/x-%1-%2").arg(m_tag.toLower(), m_extension.toLower());
    // Not in the package yet: written with the kind's description.
    m_ownType = true;
    m_ownTypeListed = false;
    m_ownComment.clear();
}

QString FreedesktopLinkStore::extensionDefault() const
{
    // The first entry of the list is the default; value(0) gives an empty text when the list is
    // empty.
    return m_usable ? m_apps.list(kDefaults, m_type).value(0) : QString();
}

void FreedesktopLinkStore::setExtensionDefault(const QString& name)
{
    if (!m_usable)
        return;
    // Only the first place changes hands. From "a;b", the name "c" gives "c;b", and an empty name
    // gives "b", so the next entry moves up. The name "b" is first taken out of its old place and
    // then replaces "a", which leaves just "b".
    QStringList defaults = m_apps.list(kDefaults, m_type);
    if (name.isEmpty()) {
        if (defaults.isEmpty())
            return;
        defaults.removeFirst();
    } else {
        if (defaults.value(0) == name)
            return;
        defaults.removeAll(name);
        if (defaults.isEmpty())
            defaults << name;
        else
            defaults[0] = name;
    }
    // The flag is combined with "|=", so a later call that changes nothing cannot clear an earlier
    // change.
    m_appsDirty |= m_apps.setList(kDefaults, m_type, defaults);
}

QStringList FreedesktopLinkStore::openWithNames() const
{
    return m_usable ? m_apps.list(kAdded, m_type) : QStringList();
}

void FreedesktopLinkStore::addOpenWith(const QString& name)
{
    if (!m_usable || name.isEmpty())
        return;
    // The list is in order of preference: the latest owner first, so that a withdrawn link
    // hands the kind back to the program that had it before.
    QStringList added = m_apps.list(kAdded, m_type);
    // Taking the name out first avoids duplicates and moves a known opener to the front. The
    // linker adds the former owner and then its own entry, so the list starts with its own entry
    // followed by the former owner, the first one found when the kind is handed back.
    added.removeAll(name);
    added.prepend(name);
    m_appsDirty |= m_apps.setList(kAdded, m_type, added);
    // A removed association would hide the opener from the desktop's choice.
    QStringList removed = m_apps.list(kRemoved, m_type);
    if (removed.removeAll(name) > 0)
        m_appsDirty |= m_apps.setList(kRemoved, m_type, removed);
}

// Fills in what the entry needs whichever setter runs, so an entry that did not exist before is
// complete in these keys too. The kind's type is added to the types already listed, not put in
// their place.
void FreedesktopLinkStore::touchEntry()
{
    m_entryDirty |= m_entry.setValue(kEntryGroup, QStringLiteral("Type"), QStringLiteral("Application"));
    QStringList types = m_entry.list(kEntryGroup, QStringLiteral("MimeType"));
    if (!types.contains(m_type)) {
        types << m_type;
        m_entryDirty |= m_entry.setList(kEntryGroup, QStringLiteral("MimeType"), types);
    }
    // Hidden from menus: the entry only opens files.
    m_entryDirty |= m_entry.setValue(kEntryGroup, QStringLiteral("NoDisplay"), QStringLiteral("true"));
}

void FreedesktopLinkStore::setDescription(const QString& text)
{
    if (!m_usable)
        return;
    m_entryDirty |= m_entry.setValue(kEntryGroup, QStringLiteral("Name"), desktopString(text));
    touchEntry();
    // A type known to the system needs no package. An own type is written when it is not in the
    // package yet or when its description has changed.
    if (m_ownType && (!m_ownTypeListed || m_ownComment != text)) {
        m_ownComment = text;
        m_packageDirty = true;
    }
}

void FreedesktopLinkStore::setIcon(const QString& programPath, int index)
{
    Q_UNUSED(programPath)
    if (!m_usable)
        return;
    const QString name = kindIconName(index);
    QFile picture(gf_iconResource(name));
    // A picture that cannot be read leaves empty bytes, which commit treats as a failure instead
    // of writing an empty icon.
    m_iconBytes = picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
    m_iconPath = m_dataHome + QStringLiteral("/icons/brenvik.%1.%2.png").arg(m_tag, name);
    QByteArray present;
    // The icon is compared with the file on disk, so an unchanged one is not written again.
    m_iconDirty = !gf_readBinaryFile(present, m_iconPath) || present != m_iconBytes;
    m_entryDirty |= m_entry.setValue(kEntryGroup, QStringLiteral("Icon"), desktopString(m_iconPath));
    touchEntry();
}

void FreedesktopLinkStore::setCommand(const QString& programPath)
{
    if (!m_usable)
        return;
    m_entryDirty |= m_entry.setValue(kEntryGroup, QStringLiteral("Exec"), execValue(programPath));
    touchEntry();
}

// Each step ends in "&& ok", with ok last: a failed step makes the result false but does not keep
// the later steps from running. Within a step the order matters, since the folder must exist
// before the file and the file before the tool that reads it. Each dirty flag is cleared even
// after a failure, so the commit inside close does not repeat a write that already failed.
bool FreedesktopLinkStore::commit()
{
    if (!m_usable)
        return false;
    bool ok = true;
    if (m_packageDirty) {
        // The package is read afresh and only this kind's type is changed or added, so the types
        // of the program's other kinds are kept.
        QVector<OwnType> types = readPackage(packagePath());
        const QString glob = QStringLiteral("*.") + m_extension;
        auto it = std::find_if(types.begin(), types.end(), [&](const OwnType& t) { return t.type == m_type; });
        if (it == types.end())
            it = types.insert(types.end(), OwnType{m_type, QString(), {}});
        it->comment = m_ownComment;
        if (!hasGlob(it->globs, glob))
            it->globs << glob;
        const bool written = QDir().mkpath(QFileInfo(packagePath()).absolutePath())
            && gf_writeBinaryFile(packageText(types), packagePath());
        // Depends on the file alone: once the type is in the package it counts as listed, even if
        // the tool fails afterwards.
        m_ownTypeListed = m_ownTypeListed || written;
        ok = written && runTool(QStringLiteral("update-mime-database"), {m_dataHome + QStringLiteral("/mime")}) && ok;
        m_packageDirty = false;
    }
    if (m_iconDirty) {
        ok = !m_iconBytes.isEmpty() && QDir().mkpath(QFileInfo(m_iconPath).absolutePath())
            && gf_writeBinaryFile(m_iconBytes, m_iconPath) && ok;
        m_iconDirty = false;
    }
    if (m_entryDirty) {
        // An entry that could not be read is not replaced by a partial one.
        const QString path = desktopEntryPath(m_progId);
        // The tool is given the folder, not the entry, because it rebuilds the type cache for all
        // entries in it.
        ok = m_entryReadable && m_entry.write(path)
            && runTool(QStringLiteral("update-desktop-database"), {QFileInfo(path).absolutePath()}) && ok;
        m_entryDirty = false;
    }
    if (m_appsDirty) {
        // Written last, after the desktop entry that its lists refer to by name.
        ok = m_appsReadable && m_apps.write(mimeAppsPath()) && ok;
        m_appsDirty = false;
    }
    return ok;
}

void FreedesktopLinkStore::close()
{
    // The result is dropped here, so a caller who needs to know whether the writes landed has to
    // call commit before close.
    if (m_usable)
        commit();
    m_usable = false;
    m_ownType = m_ownTypeListed = false;
    m_packageDirty = m_appsDirty = m_entryDirty = m_iconDirty = false;
    m_extension.clear();
    m_progId.clear();
    m_type.clear();
    m_ownComment.clear();
    m_iconPath.clear();
    m_iconBytes.clear();
    // Fresh objects, so that no group or list of this kind reaches the next one, even if the next
    // open stops before reading its files.
    m_apps = DesktopKeyFile();
    m_entry = DesktopKeyFile();
}
