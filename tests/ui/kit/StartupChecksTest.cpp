/*
 * Tests the disk-space check and the opening of a file's folder without depending on the machine.
 * checkDiskSpace gets its figures from a query made by volumes(), and its message box is read and
 * closed by a handler that has to be armed before the call, since the modal box blocks until it is
 * dismissed. gf_showInExplorer is observed through a URL handler that stands in for the file
 * manager.
 */
#include "ui/kit/StartupChecks.h"

#include "ModalWaiter.h"
#include "foundation/UiSettings.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

using namespace kit_test;

namespace {

// Widened before the shift so that products such as 5 * kGiB (5368709120) are computed in 64 bits.
const qint64 kGiB = qint64(1) << 30;

// Free bytes of the application's volume and of the system volume "/"; -1: cannot be asked.
VolumeSpaceQuery volumes(qint64 appFree, qint64 systemFree)
{
    // Only the exact path "/" counts as the system volume. Any other path reports the
    // application's volume, whose root is a parent of appDir, so the tests can tell the two apart
    // in the message.
    return [=](const QString& path, QString& root, qint64& available) {
        const bool system = path == QLatin1String("/");
        available = system ? systemFree : appFree;
        root = system ? QStringLiteral("/") : QStringLiteral("/srv/laminora data");
        return available >= 0;
    };
}

// Copied while the box is open; the checks run after it has closed.
struct Shown {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool hadDefault = false;
    bool hadParent = false;
};

TEST(CheckDiskSpace, ShortVolumeRefusesTheStartWithACriticalBox)
{
    UiSettings::instance().appDir = QStringLiteral("/srv/laminora data/app");
    struct Case {
        qint64 appFree, systemFree;
        const char* root;
    } const cases[] = {
        {kGiB * 3 / 2, 5 * kGiB, "/srv/laminora data"},
        // The program's own volume is roomy, the system volume is not.
        {5 * kGiB, kGiB * 3 / 2, "/"},
    };
    for (const Case& c : cases) {
        Shown shown;
        whenModal<QMessageBox>([&shown](QMessageBox* box) {
            shown.title = box->windowTitle();
            shown.text = box->text();
            shown.icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                shown.buttons << b->text();
            // Only a default button other than OK counts, so a box that makes OK its default
            // passes too.
            shown.hadDefault = box->defaultButton() != nullptr && box->defaultButton() != box->button(QMessageBox::Ok);
            shown.hadParent = box->parentWidget() != nullptr;
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_TRUE(checkDiskSpace(volumes(c.appFree, c.systemFree)));
        EXPECT_EQ(shown.title, QString::fromUtf8("错误"));
        EXPECT_EQ(shown.text, QString::fromUtf8("检测到磁盘 [ %1 ] 空间不足，软件已禁止启动，以防系统或软件运行异常。"
                                                "请清理磁盘空间后重试，如需帮助请联系技术支持")
                                  .arg(QLatin1String(c.root)));
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons.size(), 1);
        EXPECT_FALSE(shown.hadDefault);
        EXPECT_FALSE(shown.hadParent);
    }
}

TEST(CheckDiskSpace, RoomyOrUnknownVolumesStartWithoutABox)
{
    UiSettings::instance().appDir = QStringLiteral("/srv/laminora data/app");
    ModalCloser closer;
    EXPECT_FALSE(checkDiskSpace(volumes(3 * kGiB, 3 * kGiB)));
    // A failed query must not block the start.
    EXPECT_FALSE(checkDiskSpace(volumes(-1, -1)));
    EXPECT_EQ(closer.closed(), 0);
}

// Receives what QDesktopServices would hand to the file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Looked up by the name "open" at run time, so it has to stay a slot of a Q_OBJECT class.
    void open(const QUrl& url) { urls << url; }
};

TEST(ShowInExplorer, OpensTheExactFolderOfTheFile)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // The space, '#' and '%' would be misread as a fragment or an escape if the path were parsed
    // as URL text.
    const QString folder = QStringLiteral("/tmp/my parts #2/100% done");
    gf_showInExplorer(folder + QStringLiteral("/gear #1.stl"));
    gf_showInExplorer(QString());
    // Done before the ASSERT below, which leaves the test on failure and would skip it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    ASSERT_EQ(catcher.urls.size(), 1);
    const QUrl& url = catcher.urls.first();
    EXPECT_EQ(url, QUrl::fromLocalFile(folder));
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(), folder);
    EXPECT_FALSE(url.hasFragment());
    EXPECT_FALSE(url.hasQuery());
}

} // namespace

#include "StartupChecksTest.moc"
