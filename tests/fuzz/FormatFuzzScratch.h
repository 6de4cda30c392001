#pragma once

// A buffer folder for the format fuzz targets: every load writes its input file and the
// cache file of its content, so both live in memory when the machine has /dev/shm.

#include "foundation/WorkSettings.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

struct FormatFuzzScratch {
    QTemporaryDir dir;
    QString file;

    explicit FormatFuzzScratch(const char* fileName)
        : dir(templatePath())
    {
        qInstallMessageHandler(quiet);
        BufferSettings::instance().setDir(dir.path());
        BufferSettings::instance().makeDirs(false);
        file = dir.path() + QLatin1Char('/') + QLatin1String(fileName);
    }

private:
    static void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

    static QString templatePath()
    {
        const QString shm = QStringLiteral("/dev/shm");
        return (QDir(shm).exists() ? shm : QDir::tempPath()) + QStringLiteral("/format-fuzz-XXXXXX");
    }
};
