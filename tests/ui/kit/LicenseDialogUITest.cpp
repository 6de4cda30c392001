/*
 * Checks the licence notices as data from gf_noticeRows() and as the dialog built to show them.
 * Labels are read through cell(), which finds the grid by object name, and are compared with the
 * rows or with tables written out here. The tests work on the dialog from
 * LicenseDialogUI::instance(nullptr), so one that opens it or changes its language also closes it
 * or restores the texts before ending. The link test runs the real modal loop, with a timer acting
 * as the user and an object receiving the opened addresses.
 */
#include "ui/kit/LicenseDialogUI.h"

#include "KitTestApp.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/LibraryNotices.h"
#include "ui/kit/WindowHelpers.h"

#include <CGAL/version_macros.h>
#include <Eigen/Core>
#include <FreeImage.h>
#include <boost/version.hpp>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gmp.h>
#include <mpfr.h>
#include <polyclipping/clipper.hpp>
#include <sqlite3.h>

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>

using namespace kit_test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString dotted(int major, int minor, int patch)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// What the SQLite library itself reports, asked through SQL.
QString sqliteVersionBySql()
{
    // Both sqlite3_close and sqlite3_finalize accept null, so each path below can run straight
    // through to the close. If a step fails, version stays empty, and the version test rejects an
    // empty text.
    sqlite3* db = nullptr;
    QString version;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT sqlite_version();", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            version = QString::fromLatin1(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The column text belongs to the statement, so it has to be copied into version before
        // this call. The statement in turn has to go before the close, because sqlite3_close
        // refuses a connection that still has statements.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return version;
}

// Gives null when the grid is missing, the position is empty or outside the grid, or the widget
// there is not a QLabel. Callers check this before using a cell whose presence is in question.
QLabel* cell(LicenseDialogUI* dialog, int row, int column)
{
    auto* grid = dialog->findChild<QGridLayout*>(QStringLiteral("glyt_items"));
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

// Receives addresses in place of the desktop. The slot is invoked by its name as a string, so
// renaming it means changing the setUrlHandler call too. Q_OBJECT in a source file is also why the
// moc output is included at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls.append(url.toString()); }
};

TEST(Notices, LinkTextIsTheStyledUnderlinedAnchor)
{
    EXPECT_EQ(LicenseDialogUI::setLinkText(QStringLiteral("https://www.qt.io"), QStringLiteral("5.15.8")),
              QStringLiteral("<a style='color:blue;font-size:18px;' href=https://www.qt.io><u>5.15.8</u>"));
    // Empty arguments still give the whole anchor with nothing filled in, not an empty string.
    EXPECT_EQ(LicenseDialogUI::setLinkText(QString(), QString()),
              QStringLiteral("<a style='color:blue;font-size:18px;' href=><u></u>"));
}

TEST(Notices, FileWithoutSuffixGetsTheSharedLibrarySuffix)
{
    // The suffix counts even when it is not at the end: libfreetype.so.6 stays as it is, while
    // libQt5* has none and becomes libQt5*.so with its wildcard kept. An empty name gives the bare
    // suffix.
    const struct {
        const char* file;
        const char* shown;
    } cases[] = {
        {"libbv_mix.so", "libbv_mix.so"}, {"libQt5*", "libQt5*.so"},
        {"libgmp", "libgmp.so"},           {"libfreetype.so.6", "libfreetype.so.6"},
        {"sqlite", "sqlite.so"},           {"", ".so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LicenseDialogUI::libraryFileText(QLatin1String(c.file)), QLatin1String(c.shown)) << c.file;
}

TEST(Notices, ElevenRowsInOrderWithFileLogoVersionAndLicenceLinks)
{
    const struct {
        const char* file;
        const char* logo;
        const char* title;
        const char* licence;
    } expected[] = {
        {"libbv_mix.so", "boost", "The Boost C++ Library", "Boost Software License"},
        {"libbv_mix.so", "cgal", "The Computational Geometry Algorithms Library", "GNU LGPL v3"},
        {"libbv_mix.so", "eigen", "The Eigen Library", "MPL v2"},
        {"libpolyclipping.so", "clipper", "The Polygon Clipping and Offsetting Library", "Boost Software License"},
        {"libfreeimage.so", "freeimage", "The FreeImage Project", "FreeImage Public License"},
        {"libfreetype.so", "freetype", "The FreeType Project", "FreeType License"},
        {"libgmp.so", "gmp", "The GNU Multiple Precision Library", "GNU LGPL v3"},
        {"libmpfr.so", "mpfr", "The GNU MPFR Library", "GNU LGPL v3"},
        {"libQt5*.so", "qt", "The Qt Group", "GNU LGPL v3"},
        {"libsqlite3.so", "sqlite", "The SQLite Library", "Public Domain"},
        {"libbv_offset.so", "offset", "The Mesh Thickening Code of the Offset Library", "GNU LGPL v3"},
    };
    const std::vector<NoticeRow> rows = gf_noticeRows();
    // Has to stop the test on a mismatch, since the loop uses one index for both rows and
    // expected.
    ASSERT_EQ(rows.size(), std::size(expected));
    LicenseDialogUI* dialog = LicenseDialogUI::instance(nullptr);
    EXPECT_EQ(dialog->findChild<QGridLayout*>(QStringLiteral("glyt_items"))->rowCount(), int(std::size(expected)));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].logo);
        const int r = int(i);
        const NoticeRow& row = rows[i];
        EXPECT_EQ(row.logoKey, QLatin1String(expected[i].logo));
        EXPECT_EQ(row.title, QLatin1String(expected[i].title));
        EXPECT_EQ(row.licence, QLatin1String(expected[i].licence));
        EXPECT_TRUE(row.homeLink.startsWith(QLatin1String("https://")));
        EXPECT_TRUE(row.licenceLink.startsWith(QLatin1String("https://")));
        // Fatal because the lines below dereference all four cells of the row.
        ASSERT_TRUE(cell(dialog, r, 0) && cell(dialog, r, 1) && cell(dialog, r, 2) && cell(dialog, r, 3));
        EXPECT_EQ(cell(dialog, r, 0)->text(), QLatin1String(expected[i].file));
        EXPECT_EQ(cell(dialog, r, 2)->text(), LicenseDialogUI::setLinkText(row.homeLink, row.version));
        EXPECT_EQ(cell(dialog, r, 3)->text(), LicenseDialogUI::setLinkText(row.licenceLink, row.licence));
        // Column 1 is left out: it holds the logo, whose size depends on its picture and is
        // checked separately below.
        for (int column : {0, 2, 3})
            EXPECT_EQ(cell(dialog, r, column)->height(), 48) << column;

        QLabel* logo = cell(dialog, r, 1);
        EXPECT_EQ(logo->toolTip(), row.title);
        const QPixmap picture(gf_iconResource(row.logoKey + QStringLiteral("_logo")));
        // A null picture has height 0, which would make the division below fail.
        ASSERT_FALSE(picture.isNull());
        // The width follows the picture's proportions at height 48. Multiplying first matters in
        // whole numbers: a 100 by 40 picture gives 100 * 48 / 40 = 120, while 100 / 40 * 48 would
        // give only 96.
        EXPECT_EQ(logo->size(), QSize(picture.width() * 48 / picture.height(), 48));
    }
}

TEST(Notices, EachVersionIsTheLinkedLibrarys)
{
    // Read independently of the notices: the headers the program was built with, and what the
    // run-time libraries report about themselves.
    const std::map<QString, QString> linked = {
        {"boost", QString::fromLatin1(BOOST_LIB_VERSION).replace(QLatin1Char('_'), QLatin1Char('.'))
                      + QStringLiteral(".%1").arg(BOOST_VERSION % 100)},
        {"cgal", dotted(CGAL_VERSION_MAJOR, CGAL_VERSION_MINOR, CGAL_VERSION_PATCH)},
        {"eigen", dotted(EIGEN_WORLD_VERSION, EIGEN_MAJOR_VERSION, EIGEN_MINOR_VERSION)},
        {"clipper", QStringLiteral(CLIPPER_VERSION)},
        {"freeimage", dotted(FREEIMAGE_MAJOR_VERSION, FREEIMAGE_MINOR_VERSION, FREEIMAGE_RELEASE_SERIAL)},
        {"freetype", dotted(FREETYPE_MAJOR, FREETYPE_MINOR, FREETYPE_PATCH)},
        {"gmp", dotted(__GNU_MP_VERSION, __GNU_MP_VERSION_MINOR, __GNU_MP_VERSION_PATCHLEVEL)},
        {"mpfr", QStringLiteral(MPFR_VERSION_STRING)},
        {"qt", QStringLiteral(QT_VERSION_STR)},
        {"sqlite", sqliteVersionBySql()},
        {"offset", QStringLiteral("1.0.0")},
    };
    const std::vector<NoticeRow> rows = gf_noticeRows();
    ASSERT_EQ(rows.size(), linked.size());
    for (const NoticeRow& row : rows) {
        const auto it = linked.find(row.logoKey);
        // Fatal, as the end iterator must not be dereferenced below.
        ASSERT_NE(it, linked.end()) << row.logoKey.toStdString();
        // Without this, a failed SQL query would agree with a row whose version is empty too.
        EXPECT_FALSE(it->second.isEmpty());
        EXPECT_EQ(row.version, it->second) << row.logoKey.toStdString();
    }
}

TEST(Notices, ClickedLinkOpensThroughTheDesktopAndTheDialogStaysOpen)
{
    LicenseDialogUI* dialog = LicenseDialogUI::instance(nullptr);
    UrlCatcher catcher;
    // From here on, https addresses opened through QDesktopServices go to catcher instead of a
    // browser. The handler is global, so it is unset again once the dialog has closed.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    const std::vector<NoticeRow> rows = gf_noticeRows();
    // Positions in the row order checked above, counted from 0. One row is used for its version
    // link and the other for its licence link, so both link columns are clicked.
    const int qtRow = 8, sqliteRow = 9;

    bool stayedOpen = false;
    QSize shownSize, hint;
    // showModal() does not return until the dialog closes, so the clicks must come from a timer
    // started beforehand. Ticks that arrive before the dialog is the active modal widget do
    // nothing.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != dialog)
            return;
        // Stopped before the clicks, so that no later tick can repeat them and add further
        // addresses.
        driver.stop();
        shownSize = dialog->size();
        hint = dialog->sizeHint();
        // The version is centred, the licence starts at the left edge.
        QLabel* version = cell(dialog, qtRow, 2);
        QTest::mouseClick(version, Qt::LeftButton, {}, version->rect().center());
        QLabel* licence = cell(dialog, sqliteRow, 3);
        QTest::mouseClick(licence, Qt::LeftButton, {}, QPoint(4, licence->height() / 2));
        // Read before the close button is pressed, as this is what shows that following a link
        // does not close the dialog.
        stayedOpen = dialog->isVisible();
        // Ends the modal loop; without it showModal() would not return.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_close")), Qt::LeftButton);
    });
    driver.start(20);
    LicenseDialogUI::showModal();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    EXPECT_EQ(catcher.urls, QStringList({rows[qtRow].homeLink, rows[sqliteRow].licenceLink}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(dialog->isVisible());
    // The dialog opens 80 pixels wider than its size hint, at the hinted height.
    EXPECT_EQ(shownSize, hint + QSize(80, 0));
}

TEST(Notices, LanguageChangeRetranslatesHeadingTitleAndButton)
{
    LicenseDialogUI* dialog = LicenseDialogUI::instance(nullptr);
    EXPECT_EQ(dialog->windowTitle(), utf8("开源许可"));
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Widgets learn of the new translator through posted events. No event loop is running here, so
    // they are delivered by hand; the null receiver means those of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(dialog->windowTitle(), utf8("T:开源许可"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("label"))->text(), utf8("T:[动态链接库] / [工具软件] 开源许可"));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("btn_close"))->text(), utf8("T:关闭"));
    // The translator is a local object and the dialog is used by other tests, so it is removed and
    // the change delivered once more to bring the source texts back.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(dialog->windowTitle(), utf8("开源许可"));
}

TEST(KitIcons, LogoScaledToItsHeightOrLeftEmptyWhenThePictureIsMissing)
{
    // At height 48 a square logo becomes 48 wide and one of 5:2 becomes 120. A missing picture and
    // a height of 0 are both refused.
    const struct {
        const char* icon;
        int height;
        bool shown;
        QSize size;
    } cases[] = {
        {"brenvik", 40, true, QSize(100, 40)},
        {"cgal_logo", 48, true, QSize(48, 48)},
        {"freetype_logo", 48, true, QSize(120, 48)},
        {"no_such_picture", 48, false, QSize()},
        {"brenvik", 0, false, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        QLabel label;
        EXPECT_EQ(gf_setScaledLogo(&label, QLatin1String(c.icon), c.height), c.shown);
        // The label must hold a picture exactly when the call reports success.
        EXPECT_EQ(label.pixmap(Qt::ReturnByValue).isNull(), !c.shown);
        // The empty sizes in the table are only fillers, so a refused logo has no size to compare.
        if (c.shown) {
            EXPECT_EQ(label.size(), c.size);
        }
    }
}

} // namespace

#include "LicenseDialogUITest.moc"
