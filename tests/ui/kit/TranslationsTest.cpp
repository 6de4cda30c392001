#include "ui/kit/Translations.h"

#include "KitTestApp.h"
#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"
#include "ui/kit/DilgUI_Interface.h"
#include "ui/kit/WindowHelpers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

namespace {

QString translated(const char* source)
{
    return QCoreApplication::translate("Probe", source);
}

// Which translator answers: each file translates the source named after its prefix into its own
// marker, e.g. "bvk" -> "bvk_de".
struct Active {
    QString bvk, qt, qtBase;
};

Active active()
{
    return {translated("bvk"), translated("qt"), translated("qtbase")};
}

void expectActive(const Active& expected)
{
    const Active now = active();
    EXPECT_EQ(now.bvk, expected.bvk);
    EXPECT_EQ(now.qt, expected.qt);
    EXPECT_EQ(now.qtBase, expected.qtBase);
}

// A program folder whose translations folder holds .qm files made by lrelease.
class Translations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        UiSettings::instance().appDir = m_root.path();
        ASSERT_TRUE(QDir().mkpath(folder()));
        // Deliberately missing: bvk_ko and qtbase_ko.
        for (const char* name : {"bvk_de", "bvk_zh_TW", "bvk_en", "bvk_th", "qt_de", "qt_zh_TW", "qt_zh_CN", "qt_ko",
                                 "qtbase_de", "qtbase_zh_TW", "qtbase_zh_CN"})
            makeQm(name, name);
    }

    QString folder() const { return m_root.path() + QStringLiteral("/translations"); }

    // <folder>/<name>.qm translating the source "<prefix>" (the name up to its first "_") into
    // marker. The file is replaced by a rename: a loaded translator maps the old one.
    void makeQm(const QString& name, const QString& marker)
    {
        const QString prefix = name.section(QLatin1Char('_'), 0, 0);
        const QString ts = m_root.path() + QStringLiteral("/probe.ts");
        QFile source(ts);
        ASSERT_TRUE(source.open(QIODevice::WriteOnly | QIODevice::Truncate));
        source.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                                    "<context><name>Probe</name><message><source>%1</source>"
                                    "<translation>%2</translation></message></context>\n</TS>\n")
                         .arg(prefix, marker)
                         .toUtf8());
        source.close();
        const QString target = folder() + QLatin1Char('/') + name + QStringLiteral(".qm");
        const QString fresh = target + QStringLiteral(".new");
        ASSERT_EQ(QProcess::execute(QStringLiteral(LAM_LRELEASE), {QStringLiteral("-silent"), ts, QStringLiteral("-qm"), fresh}), 0);
        QFile::remove(target);
        ASSERT_TRUE(QFile::rename(fresh, target));
    }

    // The state that start-up with the setting at index gives.
    static void enter(int index)
    {
        UiSettings::instance().tr_lang = index;
        loadTranslations(-1);
    }

    QTemporaryDir m_root;
};

TEST_F(Translations, ReloadWithMinusOneAndNothingForTheCurrentIndex)
{
    enter(5);
    expectActive({"bvk_de", "qt_de", "qtbase_de"});

    for (const char* name : {"bvk_de", "qt_de", "qtbase_de"})
        makeQm(name, QLatin1String(name) + QStringLiteral(" again"));
    loadTranslations(-1);
    expectActive({"bvk_de again", "qt_de again", "qtbase_de again"});
    EXPECT_EQ(UiSettings::instance().tr_lang, 5);

    for (const char* name : {"bvk_de", "qt_de", "qtbase_de"})
        makeQm(name, QLatin1String(name) + QStringLiteral(" third"));
    loadTranslations(5);
    expectActive({"bvk_de again", "qt_de again", "qtbase_de again"});
}

TEST_F(Translations, SwitchingLanguagesLoadsTheirFiles)
{
    struct Switch {
        int from, to;
        Active expected;
    } const switches[] = {
        // Chinese is the program's source language; Qt still needs its Chinese texts.
        {2, 0, {"bvk", "qt_zh_CN", "qtbase_zh_CN"}},
        {0, 2, {"bvk_zh_TW", "qt_zh_TW", "qtbase_zh_TW"}},
        // English needs no Qt translation; Qt has none above 16.
        {5, 1, {"bvk_en", "qt", "qtbase"}},
        {5, 17, {"bvk_th", "qt", "qtbase"}},
        // No language 40: every text stays in its source language.
        {5, 40, {"bvk", "qt", "qtbase"}},
        // Missing files leave their translators out.
        {5, 3, {"bvk", "qt_ko", "qtbase"}},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(testing::Message() << s.from << " -> " << s.to);
        enter(s.from);
        loadTranslations(s.to);
        expectActive(s.expected);
        EXPECT_EQ(UiSettings::instance().tr_lang, s.to);
    }
}

// A page whose form shows a text of the kit.
class TitlePage : public DilgUI_Interface {
public:
    TitlePage() : DilgUI_Interface("TranslationsTitlePage", nullptr)
    {
        label = new QLabel(this);
        retranslateForm();
        finishSetup();
    }
    QLabel* label;

protected:
    void retranslateForm() override { label->setText(gf_messageTitle(2)); }
};

TEST_F(Translations, KitPageFollowsTheLanguage)
{
    const QString built = QStringLiteral(LAM_PROGRAM_DIR "/translations/bvk_en.qm");
    QFile::remove(folder() + QStringLiteral("/bvk_en.qm"));
    ASSERT_TRUE(QFile::copy(built, folder() + QStringLiteral("/bvk_en.qm")));
    enter(0);
    TitlePage page;
    EXPECT_EQ(page.label->text(), QString::fromUtf8("错误"));

    loadTranslations(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page.label->text(), QStringLiteral("Error"));

    loadTranslations(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(page.label->text(), QString::fromUtf8("错误"));
}

// Texts given once, outside a form's text pass, follow the language; a text that a pass of the
// widget's own has replaced meanwhile is left to that pass.
TEST(KeptTexts, FollowTheLanguageUntilAnotherPassTakesThemOver)
{
    QWidget parent;
    QPushButton kept(QString::fromUtf8("关闭"), &parent);
    gf_keepTranslated(&kept, KeptText::Text, "QObject", "关闭");
    kept.setToolTip(kept.text());
    QPushButton tip(&parent);
    tip.setToolTip(QString::fromUtf8("点击更改颜色"));
    gf_keepTranslated(&tip, KeptText::ToolTip, "QObject", "点击更改颜色");
    QLabel taken(QString::fromUtf8("层厚"), &parent);
    gf_keepTranslated(&taken, KeptText::Text, "QObject", "层厚");
    taken.setText(QStringLiteral("own"));

    kit_test::MarkingTranslator marking;
    QCoreApplication::installTranslator(&marking);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(kept.text(), QString::fromUtf8("T:关闭"));
    // A tooltip copied from the text goes along.
    EXPECT_EQ(kept.toolTip(), QString::fromUtf8("T:关闭"));
    EXPECT_EQ(tip.toolTip(), QString::fromUtf8("T:点击更改颜色"));
    EXPECT_EQ(taken.text(), QStringLiteral("own"));

    QCoreApplication::removeTranslator(&marking);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(kept.text(), QString::fromUtf8("关闭"));
    EXPECT_EQ(tip.toolTip(), QString::fromUtf8("点击更改颜色"));
    EXPECT_EQ(taken.text(), QStringLiteral("own"));
}

// The translations folder the build puts beside the program.
TEST(TranslationFolder, HoldsTheProgramTextsAndQtTextsThatLoad)
{
    const QString dir = QStringLiteral(LAM_PROGRAM_DIR "/translations/");
    QTranslator english;
    EXPECT_TRUE(english.load(dir + QStringLiteral("bvk_en.qm")));
    for (int index = 0; index <= 16; ++index) {
        if (index == 1)
            continue;
        const QString code = gf_languageCode(index);
        QTranslator qt, qtBase;
        // qt_<code>.qm loads only together with the module files it names.
        EXPECT_TRUE(qt.load(dir + QStringLiteral("qt_%1.qm").arg(code))) << code.toStdString();
        EXPECT_TRUE(qtBase.load(dir + QStringLiteral("qtbase_%1.qm").arg(code))) << code.toStdString();
    }

    UiSettings::instance().appDir = QStringLiteral(LAM_PROGRAM_DIR);
    UiSettings::instance().tr_lang = 5;
    loadTranslations(-1);
    EXPECT_EQ(QCoreApplication::translate("QProgressDialog", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(gf_messageTitle(2), QString::fromUtf8("错误"));
    loadTranslations(1);
    EXPECT_EQ(QCoreApplication::translate("QProgressDialog", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(gf_messageTitle(2), QStringLiteral("Error"));
    EXPECT_EQ(gf_menuTitle(0), QStringLiteral("File(&F)"));
    loadTranslations(0);
}

} // namespace
