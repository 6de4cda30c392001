/*
 * Runs the file and folder choosers as real dialogs in a temporary tree and checks what they
 * return and which folder is remembered afterwards. The chooser calls block while their dialog is
 * open, so a test first registers the user's part with atDialog and then makes the call. The
 * callback notes how the dialog opened in m_opened, then chooses and closes it. The remembered
 * folder lives in the shared LastSettings instance, so tests put it back to "start" before trying
 * a further outcome.
 */
#include "ui/kit/FileDialogs.h"

#include "ModalWaiter.h"
#include "foundation/UiSettings.h"
#include "ui/kit/WindowHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace kit_test;

namespace {

// The dialog's own accept, as its accept button calls it (checks included).
void accept(QFileDialog* dialog)
{
    // QFileDialog declares accept() as protected, while QDialog has it public and virtual. Calling
    // through the base compiles and still runs the QFileDialog override.
    static_cast<QDialog*>(dialog)->accept();
}

// What the dialog showed when it opened.
struct Opened {
    // Tells a dialog without a parent from no dialog at all; both leave parent null.
    bool shown = false;
    QString folder;
    QStringList filters;
    QWidget* parent = nullptr;
};

// Real dialogs in a temporary tree: "start" is the remembered folder, "picked" holds the files.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char* folder : {"start", "picked", "picked/sub folder"})
            ASSERT_TRUE(QDir().mkpath(path(folder)));
        for (const char* file : {"picked/a.stl", "picked/b.stl"}) {
            QFile f(path(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The settings object outlives a single test, so the folder is set anew for each one.
        LastSettings::instance().dir = path("start");
        gf_setMainWindow(&m_mainWindow);
    }
    // The registered pointer refers to a fixture member, so it is cleared before that window is
    // destroyed.
    void TearDown() override { gf_setMainWindow(nullptr); }

    QString path(const char* relative) const { return m_root.path() + QLatin1Char('/') + QLatin1String(relative); }

    // Plays the user's part at the next file dialog: act chooses and closes it.
    void atDialog(std::function<void(QFileDialog*)> act)
    {
        // Clears the previous record, so that an earlier dialog cannot satisfy the checks for the
        // next one.
        m_opened = Opened();
        // The callback runs after atDialog has returned, hence act is captured by copy. The state
        // is noted before act runs, because act may change the folder or close the dialog.
        whenModal<QFileDialog>([this, act](QFileDialog* dialog) {
            m_opened.shown = true;
            m_opened.folder = dialog->directory().absolutePath();
            m_opened.filters = dialog->nameFilters();
            m_opened.parent = dialog->parentWidget();
            act(dialog);
        });
    }
    // Types names into the file name field, as the user does, then accepts.
    static void typeAndAccept(QFileDialog* dialog, const QString& names)
    {
        // This is the object name Qt gives the name field in its own, non-native file dialog.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(names);
        accept(dialog);
    }
    void expectOpenedAtStart(const QString& filter)
    {
        EXPECT_TRUE(m_opened.shown);
        EXPECT_EQ(m_opened.folder, path("start"));
        // Qt separates filters by ";;", so kFilter must arrive as two entries, "Parts (*.stl)" and
        // "Layouts (*.lyf)".
        EXPECT_EQ(m_opened.filters, filter.split(QStringLiteral(";;")));
        EXPECT_EQ(m_opened.parent, &m_mainWindow);
    }
    QString remembered() const { return LastSettings::instance().dir; }

    QTemporaryDir m_root;
    QWidget m_mainWindow;
    Opened m_opened;
};

const QString kFilter = QStringLiteral("Parts (*.stl);;Layouts (*.lyf)");


TEST_F(FileDialogs, OpenRemembersTheFolderOfAnExistingChoiceOnly)
{
    atDialog([this](QFileDialog* d) {
        d->selectFile(path("picked/a.stl"));
        accept(d);
    });
    // Returns only after the callback has closed the dialog, so m_opened is filled by the next
    // line.
    EXPECT_EQ(gf_getOpenFileName(kFilter), path("picked/a.stl"));
    expectOpenedAtStart(kFilter);
    EXPECT_EQ(remembered(), path("picked"));

    // Cancelled, or the file went away between the dialog's check and ours.
    LastSettings::instance().dir = path("start");
    atDialog([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(gf_getOpenFileName(kFilter), QString());
    EXPECT_EQ(remembered(), path("start"));

    atDialog([this](QFileDialog* d) {
        d->selectFile(path("picked/b.stl"));
        accept(d);
        // The dialog has already accepted the existing file at this point. Removing it now leaves
        // the chooser's own check after the dialog as the one that can notice.
        QFile::remove(path("picked/b.stl"));
    });
    EXPECT_EQ(gf_getOpenFileName(kFilter), QString());
    // An empty result would also come from a dialog that never opened, so this has to be checked
    // separately.
    EXPECT_TRUE(m_opened.shown);
    EXPECT_EQ(remembered(), path("start"));
}

TEST_F(FileDialogs, OpenManyRemembersTheFolderOfTheFirst)
{
    atDialog([this](QFileDialog* d) {
        d->setDirectory(path("picked"));
        // Several names are typed quoted and separated by blanks. b.stl comes first on purpose:
        // the result must keep the typed order and not sort it.
        typeAndAccept(d, QStringLiteral("\"b.stl\" \"a.stl\""));
    });
    const QStringList chosen = gf_getOpenFileNames(kFilter);
    expectOpenedAtStart(kFilter);
    EXPECT_EQ(chosen, QStringList({path("picked/b.stl"), path("picked/a.stl")}));
    EXPECT_EQ(remembered(), path("picked"));

    LastSettings::instance().dir = path("start");
    atDialog([](QFileDialog* d) { d->reject(); });
    EXPECT_TRUE(gf_getOpenFileNames(kFilter).isEmpty());
    EXPECT_EQ(remembered(), path("start"));
}

TEST_F(FileDialogs, SaveRemembersTheFolderOfATypedNewName)
{
    atDialog([this](QFileDialog* d) {
        d->setDirectory(path("picked/sub folder"));
        typeAndAccept(d, QStringLiteral("new part.stl"));
    });
    // The name is returned as typed: the .stl ending stays although the filter lists only image
    // types.
    EXPECT_EQ(gf_getSaveFileName(gf_imageFileFilter()), path("picked/sub folder/new part.stl"));
    expectOpenedAtStart(QStringLiteral("Images (*.jpg *.png *.bmp)"));
    // Choosing a save name creates no file, and the folder is remembered all the same.
    EXPECT_FALSE(QFile::exists(path("picked/sub folder/new part.stl")));
    EXPECT_EQ(remembered(), path("picked/sub folder"));

    LastSettings::instance().dir = path("start");
    atDialog([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(gf_getSaveFileName(kFilter), QString());
    EXPECT_EQ(remembered(), path("start"));
}

TEST_F(FileDialogs, FolderIsRememberedOnlyWhenItExists)
{
    atDialog([this](QFileDialog* d) {
        EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
        d->selectFile(path("picked/sub folder"));
        accept(d);
    });
    EXPECT_EQ(gf_getExistingDirectory(), path("picked/sub folder"));
    // Checked one by one, since expectOpenedAtStart would also compare name filters and this call
    // is given none.
    EXPECT_EQ(m_opened.folder, path("start"));
    EXPECT_EQ(m_opened.parent, &m_mainWindow);
    EXPECT_EQ(remembered(), path("picked/sub folder"));

    LastSettings::instance().dir = path("start");
    atDialog([this](QFileDialog* d) {
        d->selectFile(path("picked/sub folder"));
        accept(d);
        // Removed after the accept, as with the file above: a folder that is gone gives an empty
        // result and is not remembered.
        QDir(path("picked/sub folder")).removeRecursively();
    });
    EXPECT_EQ(gf_getExistingDirectory(), QString());
    EXPECT_EQ(remembered(), path("start"));

    atDialog([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(gf_getExistingDirectory(), QString());
    EXPECT_EQ(remembered(), path("start"));
}

TEST_F(FileDialogs, BeforeTheMainWindowTheDialogHasNoParent)
{
    // Undoes the registration made in SetUp, to stand for the time before a main window exists.
    gf_setMainWindow(nullptr);
    atDialog([](QFileDialog* d) { d->reject(); });
    gf_getOpenFileName(kFilter);
    EXPECT_TRUE(m_opened.shown);
    EXPECT_EQ(m_opened.parent, nullptr);
}

} // namespace
