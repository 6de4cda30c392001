/*
 * Links file kinds on a Linux desktop and checks the files written for it, partly by asking the
 * desktop's own command line tools. A DesktopHome in a temporary folder supplies per-user data and
 * config folders; link() applies a check box there through FileTypeLinker. A link leaves a
 * .desktop entry in the data folder and the default choice in mimeapps.list in the config folder.
 * Withdrawing changes the second and keeps the first, so the tests examine the two places
 * separately.
 */
#include "ui/kit/FreedesktopLinkStore.h"

#include "DesktopHome.h"
#include "KitTestApp.h"
#include "PermissionGuard.h"
#include "ui/kit/FileTypeLinker.h"
#include "ui/kit/KitIcons.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing file reads as "<missing>", so a comparison with an empty file cannot pass by
    // mistake.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes, QFile::Permissions extra = {})
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    if (extra)
        f.setPermissions(f.permissions() | extra);
}

// Per-user desktop folders in a temporary home; the real home is never touched.
class FreedesktopLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_home = std::make_unique<kit_test::DesktopHome>(m_root.path());
        ASSERT_TRUE(QDir().mkpath(path("bin")));
        // xdg-utils looks the program up before it names an entry as the default.
        writeAll(program(), "#!/bin/sh\n", QFile::ExeOwner | QFile::ExeUser);
    }
    // The home is given up while the temporary folder still exists; m_root removes the tree when
    // the fixture is destroyed.
    void TearDown() override { m_home.reset(); }

    QString path(const QString& relative) const { return m_root.path() + QLatin1Char('/') + relative; }
    QString program() const { return path("bin/Laminora6"); }
    // The id becomes the file name, so brenvik.laminora.stl is found as
    // data/applications/brenvik.laminora.stl.desktop.
    QString entry(const char* progId) const { return path("data/applications/%1.desktop").arg(QLatin1String(progId)); }
    QString mimeApps() const { return path("config/mimeapps.list"); }

    bool link(const char* extension, bool checked, const char* description, int index,
              const QString& programPath = QString(), const QString& dataHome = QString())
    {
        QCheckBox box{QString::fromLatin1(extension)};
        box.setToolTip(QLatin1String(description));
        box.setProperty("index", index);
        box.setChecked(checked);
        // Left null, the linker falls back to a store of its own, which works in the per-user
        // folders of the test home. A dataHome puts the entries elsewhere but still shares the
        // config folder.
        std::unique_ptr<FileLinkStore> store;
        if (!dataHome.isEmpty())
            store = std::make_unique<FreedesktopLinkStore>(QStringLiteral("laminora"), dataHome, path("config"));
        FileTypeLinker linker(QStringLiteral("laminora"), std::move(store));
        return linker.applyLink(&box, programPath.isEmpty() ? program() : programPath);
    }

    kit_test::ToolRun tool(const QString& name, const QStringList& arguments) const { return m_home->tool(name, arguments); }
    QString defaultFor(const char* mimeType) const { return m_home->defaultFor(mimeType); }
    void expectValid(const QString& entryPath) const
    {
        const kit_test::ToolRun run = tool(QStringLiteral("desktop-file-validate"), {entryPath});
        // The exit code alone is not relied on: the word "error" in the tool's output fails the
        // check too.
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_FALSE(run.output.contains(QLatin1String("error"))) << run.output.toStdString();
    }

    QTemporaryDir m_root;
    std::unique_ptr<kit_test::DesktopHome> m_home;
};

TEST_F(FreedesktopLinks, LinkedKindsOpenWithTheProgram)
{
    // Another program claims STL files; before the link it is the one the desktop picks.
    writeAll(path("data/applications/aaa.viewer.desktop"),
             "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true %f\nMimeType=model/stl;\n");
    // Rebuilds the cache that maps MIME types to entries. Without it the viewer's claim on
    // model/stl would not be found by that lookup.
    ASSERT_EQ(tool(QStringLiteral("update-desktop-database"), {path("data/applications")}).exitCode, 0);
    // Confirms the starting point. If the viewer were not the default here, the change after
    // linking would prove little.
    ASSERT_EQ(defaultFor("model/stl"), QStringLiteral("aaa.viewer.desktop"));

    EXPECT_TRUE(link("stl", true, "STL mesh", 1));
    EXPECT_TRUE(link("lyf", true, "Layout", 3));

    EXPECT_EQ(defaultFor("model/stl"), QStringLiteral("brenvik.laminora.stl.desktop"));
    // The system knows no *.lyf: the program's own type, registered for this user.
    EXPECT_EQ(defaultFor("application/x-laminora-lyf"), QStringLiteral("brenvik.laminora.lyf.desktop"));
    // A globs2 line reads weight:type:pattern. Only the end is compared, so the weight may be
    // anything.
    const QList<QByteArray> globs = readAll(path("data/mime/globs2")).split('\n');
    EXPECT_TRUE(std::any_of(globs.begin(), globs.end(),
                            [](const QByteArray& line) { return line.endsWith(":application/x-laminora-lyf:*.lyf"); }))
        << readAll(path("data/mime/globs2")).toStdString();

    // The icon follows from the index passed to link(): 1 gave file_3d and 3 gave file_doc. The
    // type follows from the extension: stl has a standard MIME type, lyf gets one made for the
    // program.
    struct Expected {
        const char* progId;
        const char* name;
        const char* type;
        const char* icon;
    } const kinds[] = {
        {"brenvik.laminora.stl", "STL mesh", "model/stl", "file_3d"},
        {"brenvik.laminora.lyf", "Layout", "application/x-laminora-lyf", "file_doc"},
    };
    for (const Expected& k : kinds) {
        SCOPED_TRACE(k.progId);
        DesktopKeyFile file;
        ASSERT_TRUE(file.read(entry(k.progId)));
        const QString group = QStringLiteral("Desktop Entry");
        EXPECT_EQ(file.value(group, "Name"), QLatin1String(k.name));
        EXPECT_EQ(file.value(group, "Exec"), program() + QStringLiteral(" %f"));
        EXPECT_EQ(file.list(group, "MimeType"), QStringList{QLatin1String(k.type)});
        // Keeps the entry out of application menus, while it can still be used to open files.
        EXPECT_EQ(file.value(group, "NoDisplay"), QStringLiteral("true"));
        QFile picture(gf_iconResource(QLatin1String(k.icon)));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        // Icon holds the path of a real file, whose bytes must equal the picture in the program's
        // resources.
        EXPECT_EQ(readAll(file.value(group, "Icon")), picture.readAll());
        expectValid(entry(k.progId));
    }

    // Withdrawing a kind that was never linked writes nothing.
    QDir().rename(mimeApps(), mimeApps() + QStringLiteral(".kept"));
    EXPECT_TRUE(link("pjf", false, "Project", 3));
    // The list written by the links above was renamed away, so a file found under this name could
    // only come from the withdrawal.
    EXPECT_FALSE(QFile::exists(mimeApps()));
    EXPECT_FALSE(QFile::exists(entry("brenvik.laminora.pjf")));
}

TEST_F(FreedesktopLinks, ExecQuotesAndEscapesTheProgramPath)
{
    struct Case {
        const char* program;
        const char* exec;
    } const cases[] = {
        {"/opt/lam/Laminora6", R"(/opt/lam/Laminora6 %f)"},
        {"/opt/my apps/Laminora6", R"("/opt/my apps/Laminora6" %f)"},
        {"/opt/100%/Laminora6", R"(/opt/100%%/Laminora6 %f)"},
        {"/opt/$HOME/Laminora6", R"("/opt/\\$HOME/Laminora6" %f)"},
        {"/opt/my apps/100% $x/Laminora6", R"("/opt/my apps/100%% \\$x/Laminora6" %f)"},
        {R"(/opt/a "b" `c` \d/Laminora6)", R"("/opt/a \\"b\\" \\`c\\` \\\\d/Laminora6" %f)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString programPath = QString::fromUtf8(c.program);
        EXPECT_EQ(FreedesktopLinkStore::execValue(programPath), QString::fromUtf8(c.exec));
        // A separate data folder per case, so an entry left by the case before cannot pass for the
        // new one.
        const QString data = path(QStringLiteral("exec%1").arg(n++));
        EXPECT_TRUE(link("stl", true, "STL mesh", 1, programPath, data));
        DesktopKeyFile file;
        ASSERT_TRUE(file.read(data + QStringLiteral("/applications/brenvik.laminora.stl.desktop")));
        // The value read back equals the escaped text, so DesktopKeyFile does not undo the
        // escaping here.
        EXPECT_EQ(file.value(QStringLiteral("Desktop Entry"), "Exec"), QString::fromUtf8(c.exec));
        expectValid(data + QStringLiteral("/applications/brenvik.laminora.stl.desktop"));
    }
}

TEST_F(FreedesktopLinks, AnotherProgramsDefaultStepsAsideAndReturns)
{
    // The type has two defaults, of which only viewer.desktop is also an added association, and
    // the program's own entry is listed as removed. The comment, the text/plain lines and the
    // foreign group are there to show that they survive.
    const QByteArray before = "# kept by hand\n"
                              "[Default Applications]\n"
                              "text/plain=gedit.desktop;\n"
                              "model/stl=other.desktop;viewer.desktop;\n"
                              "\n"
                              "[Added Associations]\n"
                              "model/stl=viewer.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "model/stl=brenvik.laminora.stl.desktop;\n"
                              "text/plain=vim.desktop;\n"
                              "\n"
                              "[Other Group]\n"
                              "key = value\n";
    writeAll(mimeApps(), before);

    // Only the type's own lines change; the removed association of the program goes.
    const auto after = [](const char* stlDefaults) {
        // Linking and withdrawing leave the same file apart from the default line. other.desktop
        // appears among the added associations because linking moved it there; viewer.desktop was
        // listed already and is not repeated.
        return QByteArray("# kept by hand\n"
                          "[Default Applications]\n"
                          "text/plain=gedit.desktop;\n"
                          "model/stl=")
            + stlDefaults
            + "\n"
              "\n"
              "[Added Associations]\n"
              "model/stl=brenvik.laminora.stl.desktop;other.desktop;viewer.desktop;\n"
              "\n"
              "[Removed Associations]\n"
              "text/plain=vim.desktop;\n"
              "\n"
              "[Other Group]\n"
              "key = value\n";
    };
    EXPECT_TRUE(link("stl", true, "STL mesh", 1));
    // The program takes the first place from other.desktop; the second default, viewer.desktop,
    // stays where it was.
    EXPECT_EQ(readAll(mimeApps()), after("brenvik.laminora.stl.desktop;viewer.desktop;"));

    const QByteArray entryBefore = readAll(entry("brenvik.laminora.stl"));
    EXPECT_TRUE(link("stl", false, "STL mesh", 1));
    // other.desktop returns to the front as the first added association that is not the program's
    // own. The default line is then what it was before the link.
    EXPECT_EQ(readAll(mimeApps()), after("other.desktop;viewer.desktop;"));
    // Withdrawing keeps the program's own entry.
    EXPECT_EQ(readAll(entry("brenvik.laminora.stl")), entryBefore);
}

TEST_F(FreedesktopLinks, ReadOnlyConfigFolderFailsTheLink)
{
    // Read and execute still allow the folder to be entered and listed; only creating or replacing
    // files in it is refused.
    ASSERT_TRUE(QFile::setPermissions(path("config"), QFile::ReadOwner | QFile::ExeOwner));
    {
        kit_test::WithoutPermissionOverride guard;
        // A privileged user may write regardless of the permission bits, so the failure expected
        // below would not occur. The test goes on only if that override is switched off.
        ASSERT_TRUE(guard.active());
        EXPECT_FALSE(link("stl", true, "STL mesh", 1));
    }
    EXPECT_FALSE(QFile::exists(mimeApps()));
    // The per-user data folder took its part; the next attempt with a writable folder completes.
    EXPECT_TRUE(QFile::exists(entry("brenvik.laminora.stl")));
    // Write permission is needed for the second attempt, and also to let the temporary tree be
    // removed at the end.
    ASSERT_TRUE(QFile::setPermissions(path("config"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The entry left by the failed attempt must not get in the way of the repeated one.
    EXPECT_TRUE(link("stl", true, "STL mesh", 1));
    EXPECT_TRUE(readAll(mimeApps()).contains("model/stl=brenvik.laminora.stl.desktop;"));
}

} // namespace
