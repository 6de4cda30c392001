/*
 * Pins down how the button helpers turn a kind, an icon size and a width flag into a push button's
 * text, tooltip, width and icon. The table test gives each row a fresh button, makes one
 * gf_setupButton call and compares the result with the row. The other tests cover null buttons,
 * icons set by name, translated texts, and texts or icons shared between kinds. The last one loads
 * the named icons from the resources, because a wrong name would otherwise only show up as a
 * missing picture.
 */
#include "ui/kit/StandardButtons.h"

#include "KitTestApp.h"
#include "ui/kit/KitIcons.h"

#include <QPixmap>
#include <QPushButton>

namespace {

// Asks for a real pixmap because QIcon::isNull() can be false for an icon whose file does not
// exist.
bool shows(const QIcon& icon)
{
    return !icon.pixmap(QSize(16, 16)).isNull();
}

// One row: the call's arguments, the text the button starts with, and the state expected
// afterwards. kind is a plain int so that rows can also hold values outside the table, such as 35
// and -1.
struct SetupCase {
    int kind;
    int iconSize;
    bool wide;
    const char* textBefore;
    const char* text;
    const char* tooltip;
    int width; // 0: left as it was
    bool icon;
    int shownIconSize; // -1: left as it was
};

TEST(StandardButtons, SetupTable)
{
    // The expected width follows the text that ends up on the button: 40 when it is empty,
    // whatever the flag says, otherwise 110 when wide is set and unchanged when it is not. So
    // BtnSet at size 20 with wide set gives 40 on an empty button but 110 on one that already
    // reads "keep".
    const SetupCase cases[] = {
        {BtnOk, 0, true, "", "确定", "old", 110, false, -1},
        {BtnOk, 0, false, "", "确定", "old", 0, false, -1},
        {BtnOk, 24, true, "", "确定", "old", 110, true, 24},
        {BtnDelete, 16, false, "", "删除", "old", 0, true, 16},
        // Negative size: icon only, the text goes to the tooltip.
        {BtnOk, -24, true, "", "", "确定", 40, true, 24},
        {BtnOk, -16, true, "abc", "abc", "确定", 110, true, 16},
        {BtnOk, -16, false, "abc", "abc", "确定", 0, true, 16},
        // A kind without an icon shows none, at the size asked.
        {BtnCancel, 24, false, "", "取消", "old", 0, false, 24},
        {BtnOn, 0, true, "", "ON", "old", 110, false, -1},
        {BtnStop, 0, true, "", "停止", "old", 110, false, -1},
        // Set: icon only, no text or tooltip of its own.
        {BtnSet, 0, true, "", "", "old", 40, false, -1},
        {BtnSet, 20, true, "", "", "old", 40, true, 20},
        {BtnSet, 20, true, "keep", "keep", "old", 110, true, 20},
        {BtnSet, -20, false, "keep", "keep", "old", 0, false, -1},
        // 31: only the icon size, from the magnitude.
        {BtnIconSizeOnly, -12, true, "abc", "abc", "old", 110, false, 12},
        {BtnIconSizeOnly, 16, false, "", "", "old", 40, false, 16},
        {BtnIconSizeOnly, 0, false, "abc", "abc", "old", 0, false, 0},
        // Outside the table: empty text.
        {35, 0, true, "abc", "", "old", 40, false, -1},
        {-1, 24, false, "abc", "", "old", 40, false, 24},
    };
    for (const SetupCase& c : cases) {
        // Names the row in every failure message, since the checks sit in a loop and do not stop
        // it.
        const std::string what = "kind " + std::to_string(c.kind) + " size " + std::to_string(c.iconSize)
                                 + (c.wide ? " wide" : "") + " text '" + c.textBefore + "'";
        QPushButton button(QString::fromUtf8(c.textBefore));
        // A known tooltip tells "left alone" apart from "cleared".
        button.setToolTip(QStringLiteral("old"));
        // The defaults are read from the button itself, before the call, so the "left as it was"
        // rows do not depend on the style in use.
        const QSize sizeBefore = button.iconSize();
        const int minBefore = button.minimumWidth();
        const int maxBefore = button.maximumWidth();

        gf_setupButton(&button, ButtonKind(c.kind), c.iconSize, c.wide);

        EXPECT_EQ(button.text(), QString::fromUtf8(c.text)) << what;
        EXPECT_EQ(button.toolTip(), QString::fromUtf8(c.tooltip)) << what;
        // A set width is a fixed one: minimum and maximum must both equal it.
        if (c.width) {
            EXPECT_EQ(button.minimumWidth(), c.width) << what;
            EXPECT_EQ(button.maximumWidth(), c.width) << what;
        } else {
            EXPECT_EQ(button.minimumWidth(), minBefore) << what;
            EXPECT_EQ(button.maximumWidth(), maxBefore) << what;
        }
        EXPECT_EQ(shows(button.icon()), c.icon) << what;
        EXPECT_EQ(button.iconSize(), c.shownIconSize < 0 ? sizeBefore : QSize(c.shownIconSize, c.shownIconSize))
            << what;
    }
}

// There is nothing to compare: the test passes if the three calls return without crashing. The
// other arguments are ordinary ones, so the null pointer is the only unusual input.
TEST(StandardButtons, NullButtonIsIgnored)
{
    gf_setupButton(nullptr, BtnOk, 24, true);
    gf_setKindIcon(nullptr, BtnOk, 24);
    gf_setButtonIcon(nullptr, QStringLiteral("apply"), 24);
}

TEST(StandardButtons, IconByName)
{
    // One button serves all the steps, so each step starts from the icon and size the step before
    // left behind.
    QPushButton button;
    const QSize sizeBefore = button.iconSize();
    gf_setButtonIcon(&button, QStringLiteral("3d_move"), 0);
    EXPECT_TRUE(shows(button.icon()));
    EXPECT_EQ(button.iconSize(), sizeBefore);
    // An unknown name must take away the icon set above, not keep it, and the size asked for still
    // applies.
    gf_setButtonIcon(&button, QStringLiteral("no_such_icon"), 32);
    EXPECT_FALSE(shows(button.icon()));
    EXPECT_EQ(button.iconSize(), QSize(32, 32));
    // A kind without an icon removes the one shown before.
    gf_setButtonIcon(&button, QStringLiteral("apply"), 0);
    gf_setKindIcon(&button, BtnCancel, 0);
    EXPECT_FALSE(shows(button.icon()));
}

TEST(StandardButtons, TextsAreTranslatedButOnAndOff)
{
    kit_test::MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(gf_buttonText(BtnOk), QString::fromUtf8("T:确定"));
    // BtnSet does have a text here, although the table above shows that gf_setupButton does not
    // put it on the button.
    EXPECT_EQ(gf_buttonText(BtnSet), QString::fromUtf8("T:更新"));
    EXPECT_EQ(gf_buttonText(BtnOn), QStringLiteral("ON"));
    EXPECT_EQ(gf_buttonText(BtnOff), QStringLiteral("OFF"));
    EXPECT_TRUE(gf_buttonText(BtnIconSizeOnly).isEmpty());
    // Asking once more without the translator shows that the text is looked up on each call and
    // not kept from the first one.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(gf_buttonText(BtnOk), QString::fromUtf8("确定"));
}

TEST(StandardButtons, SetAndUpdateShareTheTextNotTheIcon)
{
    EXPECT_EQ(gf_buttonText(BtnSet), gf_buttonText(BtnUpdate));
    EXPECT_EQ(gf_buttonIconName(BtnSet), QStringLiteral("set"));
    EXPECT_EQ(gf_buttonIconName(BtnUpdate), QStringLiteral("update"));
    EXPECT_EQ(gf_buttonIconName(BtnDefault), gf_buttonIconName(BtnReset));
    // The list type is spelled out because the enumerators are mixed with the plain number 35,
    // which is outside the table.
    for (int kind : std::initializer_list<int>{BtnCancel, BtnYes, BtnNo, BtnOn, BtnOff, BtnSettings, BtnIconSizeOnly, BtnAuto, BtnRun, BtnStop, 35})
        EXPECT_TRUE(gf_buttonIconName(ButtonKind(kind)).isEmpty()) << kind;
}

TEST(KitIcons, EveryIconTheKitNamesIsInTheResources)
{
    QStringList names;
    // Walks the kinds by number up to BtnStop; a kind numbered above it would not be visited until
    // this bound is raised.
    for (int kind = 0; kind <= BtnStop; ++kind) {
        const QString name = gf_buttonIconName(ButtonKind(kind));
        if (!name.isEmpty())
            names << name;
    }
    // Added by hand, because the loop collects only names that a kind returns. The tree pictures
    // are the ones the tree widget's style sheet refers to.
    names << QStringLiteral("msg_info") << QStringLiteral("msg_warn") << QStringLiteral("msg_err")
          << QStringLiteral("tree1") << QStringLiteral("tree2") << QStringLiteral("tree3")
          << QStringLiteral("laminora") << QStringLiteral("brenvik");
    for (const QString& name : names) {
        const QString path = gf_iconResource(name);
        EXPECT_EQ(path, QStringLiteral(":/icons/%1.png").arg(name));
        const QPixmap picture(path);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_GE(picture.width(), 16) << name.toStdString();
    }
    EXPECT_TRUE(QPixmap(gf_iconResource(QString())).isNull());
}

} // namespace
