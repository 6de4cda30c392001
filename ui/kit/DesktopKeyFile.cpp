/*
 * Holds the file as a list of raw lines and scans it anew for each query, so no index has to be
 * kept in step with the edits. A lookup goes from groupLine, which finds the header, to keyLine,
 * which searches up to the next header. Edits replace, insert or remove single lines in memory,
 * and write() is what brings them to the disk.
 */
#include "ui/kit/DesktopKeyFile.h"

#include "foundation/PathHelpers.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isHeader(const QString& line)
{
    // Trimmed, so that an indented header or one followed by a carriage return still counts.
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

QString headerName(const QString& line)
{
    const QString t = line.trimmed();
    return t.mid(1, t.size() - 2);
}

bool isEntry(const QString& line)
{
    // Comments and lines without "=" are no entries: lookups pass over them and they stay in the
    // file.
    const QString t = line.trimmed();
    return !t.isEmpty() && !t.startsWith(QLatin1Char('#')) && t.contains(QLatin1Char('='));
}

// Blanks around "=" are not part of the key or the value.
QString entryKey(const QString& line)
{
    return line.left(line.indexOf(QLatin1Char('='))).trimmed();
}

QString entryValue(const QString& line)
{
    // Split at the first "=", so later ones belong to the value: "Exec=a=b" gives "a=b".
    QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
    int start = 0;
    while (start < value.size() && (value[start] == QLatin1Char(' ') || value[start] == QLatin1Char('\t')))
        ++start;
    value.remove(0, start);
    // Blanks at the end belong to the value, but the carriage return of a CRLF line does not:
    // "Name= My App \r" gives "My App " with its last blank.
    if (value.endsWith(QLatin1Char('\r')))
        value.chop(1);
    return value;
}

} // namespace

bool DesktopKeyFile::read(const QString& path)
{
    // Emptied first, so that a failed read leaves no lines of an earlier file behind.
    m_lines.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    QByteArray bytes;
    // An empty file reads as false from the helper, but is a readable file.
    if (!gf_readBinaryFile(bytes, path) && !(info.isFile() && info.isReadable() && info.size() == 0))
        return false;
    parse(bytes);
    return true;
}

void DesktopKeyFile::parse(const QByteArray& text)
{
    // A final LF leaves an empty last piece: "a\nb\n" splits into "a", "b" and "". It is dropped
    // because text() adds the final LF back; otherwise each round trip would add a blank line.
    m_lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
}

QByteArray DesktopKeyFile::text() const
{
    if (m_lines.isEmpty())
        return QByteArray();
    return m_lines.join(QLatin1Char('\n')).toUtf8() + '\n';
}

bool DesktopKeyFile::write(const QString& path) const
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return gf_writeBinaryFile(text(), path);
}

int DesktopKeyFile::groupLine(const QString& group) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isHeader(m_lines[i]) && headerName(m_lines[i]) == group)
            return i;
    }
    return -1;
}

int DesktopKeyFile::keyLine(int header, const QString& key) const
{
    // The next header ends the search, so a key of the same name in a later group is not found.
    for (int i = header + 1; i < m_lines.size() && !isHeader(m_lines[i]); ++i) {
        if (isEntry(m_lines[i]) && entryKey(m_lines[i]) == key)
            return i;
    }
    return -1;
}

int DesktopKeyFile::groupEnd(int header) const
{
    // Blank lines before the next header stay behind the insertion point: with the header at 0, an
    // entry at 1, a blank at 2 and the next header at 3, the result is 2. A group without lines
    // gives the line after its header.
    int end = header + 1;
    for (int i = header + 1; i < m_lines.size() && !isHeader(m_lines[i]); ++i) {
        if (!m_lines[i].trimmed().isEmpty())
            end = i + 1;
    }
    return end;
}

bool DesktopKeyFile::contains(const QString& group, const QString& key) const
{
    const int header = groupLine(group);
    return header >= 0 && keyLine(header, key) >= 0;
}

QString DesktopKeyFile::value(const QString& group, const QString& key) const
{
    const int header = groupLine(group);
    const int line = header < 0 ? -1 : keyLine(header, key);
    // An absent key and an empty value both come back empty; contains() tells them apart.
    return line < 0 ? QString() : entryValue(m_lines[line]);
}

QStringList DesktopKeyFile::list(const QString& group, const QString& key) const
{
    QStringList entries;
    for (const QString& piece : value(group, key).split(QLatin1Char(';'))) {
        const QString entry = piece.trimmed();
        if (!entry.isEmpty())
            entries << entry;
    }
    return entries;
}

bool DesktopKeyFile::setValue(const QString& group, const QString& key, const QString& value)
{
    const QString line = key + QLatin1Char('=') + value;
    int header = groupLine(group);
    if (header < 0) {
        // A blank line sets the new group off, unless the file is empty or already ends with one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << QLatin1Char('[') + group + QLatin1Char(']') << line;
        return true;
    }
    const int at = keyLine(header, key);
    if (at >= 0) {
        // Compares the values, not the lines, so "Key = v" set to "v" keeps its spacing and
        // reports no change.
        if (entryValue(m_lines[at]) == value)
            return false;
        m_lines[at] = line;
        return true;
    }
    m_lines.insert(groupEnd(header), line);
    return true;
}

bool DesktopKeyFile::setList(const QString& group, const QString& key, const QStringList& entries)
{
    if (entries.isEmpty())
        return remove(group, key);
    // The entries "a" and "b" become "a;b;"; list() drops the empty piece after the last ";".
    return setValue(group, key, entries.join(QLatin1Char(';')) + QLatin1Char(';'));
}

bool DesktopKeyFile::remove(const QString& group, const QString& key)
{
    const int header = groupLine(group);
    const int line = header < 0 ? -1 : keyLine(header, key);
    if (line < 0)
        return false;
    m_lines.removeAt(line);
    return true;
}
