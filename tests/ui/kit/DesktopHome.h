#pragma once

// Per-user desktop folders (data, config, etc-xdg) under a temporary root, made this process's
// XDG data and config homes while alive, and the desktop tools run against them with no desktop
// environment to defer to. The real home is never touched.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kit_test {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

class DesktopHome {
public:
    explicit DesktopHome(const QString& root) : m_root(root)
    {
        for (const char* folder : {"data", "config", "etc-xdg"})
            QDir().mkpath(path(folder));
        m_saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME")};
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
    }
    ~DesktopHome()
    {
        // A test may have made the config folder read-only.
        QFile::setPermissions(path("config"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_DATA_HOME", m_saved.first);
        qputenv("XDG_CONFIG_HOME", m_saved.second);
    }
    DesktopHome(const DesktopHome&) = delete;
    DesktopHome& operator=(const DesktopHome&) = delete;

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    ToolRun tool(const QString& name, const QStringList& arguments) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), path("etc-xdg"));
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
        env.insert(QStringLiteral("HOME"), m_root);
        for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                     "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX", "DISPLAY"})
            env.remove(QLatin1String(variable));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(name, arguments);
        ToolRun run;
        if (process.waitForStarted(60000) && process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
            run.exitCode = process.exitCode();
        run.output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return run;
    }
    // The desktop entry xdg-mime names as the type's default opener.
    QString defaultFor(const char* mimeType) const
    {
        return tool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(mimeType)})
            .output;
    }

private:
    QString m_root;
    QPair<QByteArray, QByteArray> m_saved;
};

} // namespace kit_test
