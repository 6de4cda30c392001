// The whole program under a real X server: it shows its maximised window with live GL views,
// a picture of it is kept, and it closes through its exit question without a leak. Without a
// window manager the maximised state does not change the size.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

TEST(ProgramWindow, ShowsMaximisedAndClosesCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR)));
    const QString shot = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(QStringLiteral("main_window.png"));
    QFile::remove(shot);
    const QString title = QStringLiteral("LamGlTest ") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    QProcess program;
    program.start(QStringLiteral(LAM_START_PROBE), {dir.path(), title, QStringLiteral("shot=") + shot});
    ASSERT_TRUE(program.waitForFinished(300000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("SHOT 1 1 "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("ASK 1 确定要退出"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("EXIT 0")));
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 905);
    EXPECT_FALSE(err.contains(QLatin1String("LeakSanitizer"))) << err.toStdString();
}
