/*
 * Checks the about and contact pages of the kit: the texts, pictures and sizes of their labels,
 * the date worked out from a version text, how both run inside the host dialog, and how they
 * follow a change of language. Labels are looked up by object name, so the names here must match
 * those the pages set. The host test expects the page on show to be the one instance(nullptr)
 * returns, so state one test leaves on a page can reach the next.
 */
#include "ui/kit/AboutDialogUI.h"

#include "HostDriver.h"
#include "KitTestApp.h"
#include "foundation/ProductInfo.h"
#include "ui/kit/ContactDialogUI.h"
#include "ui/kit/KitIcons.h"

#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>

#include <functional>

using namespace kit_test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Searches the whole child tree and gives null when no label has that name.
QLabel* label(QWidget* page, const char* name)
{
    return page->findChild<QLabel*>(QLatin1String(name));
}

TEST(AboutPage, ReleaseDateComesFromTheVersionText)
{
    const int thisYear = QDate::currentDate().year();
    // Parts two to four are year, month and day, the year counted from 2000, and a fifth part is
    // ignored. With fewer than four parts the date falls back to 16 January of the current year.
    // Four parts that name no real day, such as month 13 and day 40, give an invalid date instead
    // of the fallback.
    const struct {
        const char* version;
        QDate date;
    } cases[] = {
        {"6.25.12.13", QDate(2025, 12, 13)},
        {"6.26.1.16", QDate(2026, 1, 16)},
        {"6.25.12.13.7", QDate(2025, 12, 13)},
        {"6.25.12", QDate(thisYear, 1, 16)},
        {"6", QDate(thisYear, 1, 16)},
        {"", QDate(thisYear, 1, 16)},
        {"6.25.13.40", QDate()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutDialogUI::releaseDate(QLatin1String(c.version)), c.date) << c.version;
}

TEST(AboutPage, ShowsTheBuildsVersionItsDateAndTheSixFeatures)
{
    AboutDialogUI* page = AboutDialogUI::instance(nullptr);
    const QString version = gf_versionText();
    // Requires all four parts, so the date checked below comes from the version and not from the
    // fallback.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d\\.\\d{1,2}\\.\\d{1,2}$")).match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(label(page, "lbl_version")->text(), version);
    const QDate date = AboutDialogUI::releaseDate(version);
    EXPECT_TRUE(date.isValid());
    EXPECT_EQ(label(page, "lbl_date")->text(), date.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(label(page, "lbl_descrption")->text(),
              utf8("1. 复杂模型布局管理与切片处理\n"
                   "2. 丰富的切片参数设置\n"
                   "3. 智能多核加速，支持任意复杂的超大模型\n"
                   "4. 切片错误自修复，显著提升打印质量\n"
                   "5. 支持单平台多激光与多平台多激光拼接\n"
                   "6. 核心算法完全自主知识产权"));
    // ReturnByValue selects the overload that returns a pixmap instead of a pointer. The
    // comparison goes through QImage because QPixmap has no equality operator.
    const QPixmap logo = label(page, "lbl_logo")->pixmap(Qt::ReturnByValue);
    EXPECT_EQ(logo.toImage(), QPixmap(gf_iconResource(QStringLiteral("laminora"))).toImage());
    EXPECT_EQ(label(page, "lbl_logo")->size(), QSize(80, 80));
    for (const char* name : {"lbl_author", "lbl_company", "lbl_copyright"})
        EXPECT_FALSE(label(page, name)->text().isEmpty()) << name;
    // Six lines of features under fixed row heights would be cut to one.
    EXPECT_GT(label(page, "lbl_descrption")->maximumHeight(), 24);
}

TEST(ContactPage, ShowsTheMakersDataAndItsLogoInProportion)
{
    ContactDialogUI* page = ContactDialogUI::instance(nullptr);
    EXPECT_EQ(page->windowTitle(), utf8("联系我们"));
    for (const char* name : {"lbl_addr", "lbl_web", "lbl_tel", "lbl_email"}) {
        EXPECT_FALSE(label(page, name)->text().isEmpty()) << name;
        EXPECT_EQ(label(page, name)->toolTip(), label(page, name)->text()) << name;
    }
    const QPixmap picture(gf_iconResource(QStringLiteral("brenvik")));
    // A null pixmap has height 0, so the test must stop here before the division below.
    ASSERT_FALSE(picture.isNull());
    // The height is fixed at 40 and the width follows in whole pixels. Multiplying first keeps the
    // ratio: 250 x 100 gives 250 * 40 / 100 = 100, while dividing first would give 80.
    EXPECT_EQ(label(page, "lbl_logo")->size(), QSize(picture.width() * 40 / picture.height(), 40));
}

TEST(InfoPages, RunInTheHostWithOneCountingButtonThatClosesThem)
{
    const struct {
        const char* what;
        std::function<bool()> show;
        std::function<QWidget*()> page;
        const char* title;
    } cases[] = {
        {"about", [] { return AboutDialogUI::showModal(); }, [] { return AboutDialogUI::instance(nullptr); },
         "关于软件"},
        {"contact", [] { return ContactDialogUI::showModal(); }, [] { return ContactDialogUI::instance(nullptr); },
         "联系我们"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must exist before show() runs, since it supplies the cancel press that ends the showing.
        HostDriver driver({pressCancel});
        EXPECT_FALSE(c.show());
        ASSERT_EQ(driver.showings().size(), 1u);
        const HostShowing& shown = driver.showings()[0];
        EXPECT_EQ(shown.page, c.page());
        EXPECT_EQ(shown.title, utf8(c.title));
        // The one visible button is the host's cancel button under a confirming caption, which is
        // why show() returns false above.
        EXPECT_EQ(shown.cancelText, utf8("确定(9)"));
        EXPECT_FALSE(shown.okVisible);
        EXPECT_TRUE(shown.countdownActive);
        EXPECT_FALSE(GlobalDialogUI::instance()->isVisible());
    }
}

TEST(InfoPages, LanguageChangeRetranslatesCaptionsAndTexts)
{
    AboutDialogUI* about = AboutDialogUI::instance(nullptr);
    ContactDialogUI* contact = ContactDialogUI::instance(nullptr);
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Widgets get the language change as a posted event, and no event loop runs here, so it has to
    // be delivered by hand before the texts are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(label(about, "label_5")->text(), utf8("T:软件简介"));
    EXPECT_EQ(label(about, "label_3")->text(), utf8("T:当前版本"));
    // The number stands before the mark, so each feature is translated without its numbering.
    EXPECT_TRUE(label(about, "lbl_descrption")->text().startsWith(utf8("1. T:复杂模型布局管理与切片处理\n")));
    EXPECT_EQ(label(contact, "label")->text(), utf8("T:公司地址"));
    EXPECT_EQ(contact->windowTitle(), utf8("T:联系我们"));
    // Restores the source texts for later tests, and shows that retranslation starts from the
    // source and not from the text on display.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(label(about, "label_5")->text(), utf8("软件简介"));
    EXPECT_EQ(contact->windowTitle(), utf8("联系我们"));
}

} // namespace
