/*
 * Gives each test a temporary folder with an app subfolder and points the shared settings object
 * at it. SetUp builds the paths that app(), config() and root() return, so these hold only once it
 * has run. The folder is deleted with the fixture object.
 */
#pragma once

// A fresh application directory for tests of the settings files.

#include "foundation/UiSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TempAppDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_app = m_root.path() + QStringLiteral("/app");
        ASSERT_TRUE(QDir().mkpath(m_app));
        UiSettings::instance().appDir = m_app;
        UiSettings::instance().configDir.clear();
        LastSettings::instance() = LastSettings();
    }

    void TearDown() override { UiSettings::instance().configDir.clear(); }

    QString app() const { return m_app; }
    QString config(const char* name) const { return m_app + QStringLiteral("/config/") + QLatin1String(name); }
    QString root() const { return m_root.path(); }

public:
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeAll(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // ASSERT macros need a void function and leave only this one, so the calling test runs on
        // after a failed write.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

protected:
private:
    QTemporaryDir m_root;
    QString m_app;
};
