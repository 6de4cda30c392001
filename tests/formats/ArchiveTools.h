#pragma once

// Reading zip archives in the tests through the 7-Zip console program.

#include "foundation/Zip7z.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

inline QByteArray run7z(const QStringList& arguments)
{
    QProcess p;
    p.start(bvk::Zip7z::programPath(), arguments);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

// Entry names in the order the archive stores them (7-Zip keeps zip entries sorted by name).
inline QStringList archiveNames(const QString& archive)
{
    QStringList names;
    for (const QByteArray& line : run7z({"l", "-ba", archive}).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            names.append(QString(trimmed.split(' ').last()));
    }
    return names;
}

inline QByteArray archiveEntry(const QString& archive, const QString& name)
{
    return run7z({"e", "-so", archive, name});
}

// File names listed by 7-Zip, folders included and blanks kept.
inline QStringList zipEntryNames(const QString& archive)
{
    QStringList names;
    bool pastHeader = false;
    for (const QByteArray& line : run7z({"l", "-slt", archive}).split('\n')) {
        if (line.startsWith("----------"))
            pastHeader = true;
        else if (pastHeader && line.startsWith("Path = "))
            names << QString::fromUtf8(line.mid(7)).trimmed();
    }
    return names;
}
