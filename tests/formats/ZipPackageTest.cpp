#include "ArchiveTools.h"
#include "FormatFixtures.h"

#include "formats/ZipPackage.h"
#include "foundation/Zip7z.h"

#include <QDir>
#include <QFile>

#include <algorithm>

class ZipPackage : public FormatTest
{
};

// Short names go in few runs and long ones in many; every name arrives either way, with its
// content, and the archive holds nothing else.
TEST_F(ZipPackage, ShortAndLongNamesAllArrive)
{
    if (bvk::Zip7z::programPath().isEmpty())
        GTEST_SKIP() << "7-Zip console program not installed";
    const QString folder = path("files");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const int length : {3, 120}) {
        SCOPED_TRACE(length);
        QStringList names;
        // 600 names of 120 characters need several runs at any sensible command-line limit.
        for (int i = 0; i < 600; ++i) {
            const QString number = QString::number(i);
            const QString name = QString(std::max(0, length - number.size()), QLatin1Char('n')) + number;
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
            names.append(name);
        }
        const QString archive = path(length == 3 ? "short.zip" : "long.zip");
        QString error;
        ASSERT_TRUE(bvk::gf_packZipEntries(archive, folder, names, error)) << error.toStdString();
        QStringList listed = zipEntryNames(archive);
        listed.sort();
        QStringList expected = names;
        expected.sort();
        EXPECT_EQ(listed, expected);
        for (const QString& name : {names.front(), names[299], names.back()})
            EXPECT_EQ(archiveEntry(archive, name), name.toUtf8());
        for (const QString& name : names)
            QFile::remove(folder + QLatin1Char('/') + name);
    }
}
