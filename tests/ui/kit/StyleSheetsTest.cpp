/*
 * Compares generated style sheets with their exact text and then lets Qt use them.
 * StyleSheetBuilder appends rules to a string, gf_cachedStyleSheet runs such a build and keeps its
 * result under a key, and the getters and applicationStyleSheet return the finished sheets. That
 * cache outlives a single call, so what a sheet contains can depend on which function was asked
 * first; tests that touch it use a fixture that empties it. The last tests paint real widgets and
 * look for Qt's parse warnings.
 */
#include "ui/kit/StyleSheets.h"

#include "KitTestApp.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleFactory>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Clears the cache on both sides, so a test neither finds entries left by earlier ones nor leaves
// its own, some of which are dummy texts such as "x" or "first".
class StyleSheets : public ::testing::Test {
protected:
    void SetUp() override { gf_clearStyleSheetCache(); }
    void TearDown() override { gf_clearStyleSheetCache(); }
};

// One row: a label for failures, the builder calls to make, and the whole text they must produce.
struct BuilderCase {
    const char* what;
    std::function<void(StyleSheetBuilder&)> write;
    const char* expected;
};

TEST(StyleSheetBuilder, EachOperationAppendsExactlyItsText)
{
    // The border rows hold the least obvious rules. Width 0 writes "border:none", and a positive
    // width writes a solid border and ignores the image argument. Width -1 means "no border of its
    // own": with radius 0 it writes whichever of colour and image is not empty, but with a radius
    // it writes the radius alone, so (-1, 2, "#1480ff", "none") gives just "border-radius:2px;".
    // addPadding takes the vertical, right and left values: (2, 20, 30) becomes "2px 20px 2px
    // 30px", in the CSS order top, right, bottom, left.
    const BuilderCase cases[] = {
        {"empty value", [](StyleSheetBuilder& b) { b.addProperty("margin", ""); }, ""},
        {"empty background", [](StyleSheetBuilder& b) { b.addBackground(""); }, ""},
        {"empty colour", [](StyleSheetBuilder& b) { b.addColor(""); }, ""},
        {"background", [](StyleSheetBuilder& b) { b.addBackground("#ffffff"); }, "background:#ffffff;"},
        {"colour", [](StyleSheetBuilder& b) { b.addColor("transparent"); }, "color:transparent;"},
        {"width 0 radius 0", [](StyleSheetBuilder& b) { b.addBorder(0, 0, "#1480ff", "none"); }, "border:none;"},
        {"width 0 radius 5", [](StyleSheetBuilder& b) { b.addBorder(0, 5, "#1480ff", "none"); },
         "border:none;border-radius:5px;"},
        {"width -1 colour only", [](StyleSheetBuilder& b) { b.addBorder(-1, 0, "#1480ff", ""); },
         "border-color:#1480ff;"},
        {"width -1 colour and image", [](StyleSheetBuilder& b) { b.addBorder(-1, 0, "#1480ff", "none"); },
         "border-color:#1480ff;border-image:none;"},
        {"width -1 image only", [](StyleSheetBuilder& b) { b.addBorder(-1, 0, "", "none"); }, "border-image:none;"},
        {"width -1 nothing", [](StyleSheetBuilder& b) { b.addBorder(-1, 0, "", ""); }, ""},
        {"width -1 radius 2", [](StyleSheetBuilder& b) { b.addBorder(-1, 2, "#1480ff", "none"); },
         "border-radius:2px;"},
        {"width 1 radius 0", [](StyleSheetBuilder& b) { b.addBorder(1, 0, "#808080", "none"); },
         "border:1px solid #808080;"},
        {"width 2 radius 3", [](StyleSheetBuilder& b) { b.addBorder(2, 3, "#808080", "none"); },
         "border:2px solid #808080;border-radius:3px;"},
        {"rgb border", [](StyleSheetBuilder& b) { b.addBorderRgb(1, 3, 160, 160, 160); },
         "border:1px solid #a0a0a0;border-radius:3px;"},
        {"rgb border width -1", [](StyleSheetBuilder& b) { b.addBorderRgb(-1, 0, 20, 128, 255); },
         "border-color:#1480ff;"},
        {"dashed", [](StyleSheetBuilder& b) { b.addDashedBorder(2, "#ff0000"); }, "border:2px dashed #ff0000;"},
        {"padding 2 5 5", [](StyleSheetBuilder& b) { b.addPadding(2, 5, 5); }, "padding:2px 5px 2px 5px;"},
        {"padding 2 20 30", [](StyleSheetBuilder& b) { b.addPadding(2, 20, 30); }, "padding:2px 20px 2px 30px;"},
        {"font", [](StyleSheetBuilder& b) { b.addFont("arial", 24); }, "font-family:arial;font-size:24px;"},
        {"font without family", [](StyleSheetBuilder& b) { b.addFont("", 9); }, "font-size:9px;"},
        {"rule", [](StyleSheetBuilder& b) { b.beginRule(); b.endRule(); }, "QPushButton{}"},
        {"state", [](StyleSheetBuilder& b) { b.beginSubRule("hover"); }, "QPushButton::hover{"},
        {"sub-control state", [](StyleSheetBuilder& b) { b.beginSubStateRule("item", "selected"); },
         "QPushButton::item:selected{"},
        {"pseudo list", [](StyleSheetBuilder& b) { b.beginPseudoRule({"branch", "!has-children", "has-siblings"}); },
         "QPushButton::branch:!has-children:has-siblings{"},
        {"rules follow each other",
         [](StyleSheetBuilder& b) {
             // An empty value drops the property but not the rule around it, hence the bare
             // "::focus{}" at the end of the expected text.
             b.beginRule();
             b.addColor("#000000");
             b.endRule();
             b.beginSubRule("focus");
             b.addColor("");
             b.endRule();
         },
         "QPushButton{color:#000000;}QPushButton::focus{}"},
    };
    for (const BuilderCase& c : cases) {
        StyleSheetBuilder b(QStringLiteral("QPushButton"));
        c.write(b);
        EXPECT_EQ(b.sheet, QString::fromUtf8(c.expected)) << c.what;
        // Writing must leave the selector alone, because each later rule starts with it.
        EXPECT_EQ(b.selector, QStringLiteral("QPushButton")) << c.what;
    }
}

TEST(StyleSheetBuilder, StyleWordsAndTextJoin)
{
    // The position in this array is the word's index, so reordering the words breaks the check.
    // Valid indexes run from 0 to 13; 14 and -1 probe both ends and must give an empty string.
    const char* const words[] = {"arial", "image", "none", "item", "icon", "selected", "read-only",
                                 "checked", "unchecked", "enabled", "disabled", "hover", "focus", "color"};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(gf_styleWord(i), QLatin1String(words[i])) << i;
    EXPECT_TRUE(gf_styleWord(14).isEmpty());
    EXPECT_TRUE(gf_styleWord(-1).isEmpty());

    // The first argument is UTF-8 bytes and the second a QString; the Chinese unit would come out
    // garbled if the bytes were read as Latin-1.
    EXPECT_EQ(gf_utf8Concat("毫米", QStringLiteral("|x")), QString::fromUtf8("毫米|x"));
    EXPECT_EQ(gf_utf8Concat("", QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(StyleSheets, SelectorIsTheKeyUpToItsFirstUnderscore)
{
    const struct {
        const char* key;
        const char* selector;
    } cases[] = {
        {"QFrame_line", "QFrame"},
        {"QMenu", "QMenu"},
        {"QGroupBox_1", "QGroupBox"},
        {"QToolButton_menu_x", "QToolButton"},
    };
    for (const auto& c : cases) {
        // Filled in by the build callback, so it stays empty if the callback is not run. The keys
        // differ and the cache starts empty, so each one is built.
        QString seen;
        gf_cachedStyleSheet(QLatin1String(c.key), [&seen](StyleSheetBuilder& b) {
            seen = b.selector;
            b.sheet = QStringLiteral("x");
        });
        EXPECT_EQ(seen, QLatin1String(c.selector)) << c.key;
    }
}

TEST_F(StyleSheets, EachKeyIsBuiltOnceAndKeysAreExact)
{
    // Counts the callbacks that really ran. The second request for "Key" brings a different
    // callback but still gets "first", and the count stays at 1: the key alone decides, and a
    // caller reusing a key for another sheet would get the old one.
    int builds = 0;
    const auto first = [&builds](StyleSheetBuilder& b) {
        ++builds;
        b.sheet = QStringLiteral("first");
    };
    const auto second = [&builds](StyleSheetBuilder& b) {
        ++builds;
        b.sheet = QStringLiteral("second");
    };
    EXPECT_EQ(gf_cachedStyleSheet("Key", first), QStringLiteral("first"));
    EXPECT_EQ(gf_cachedStyleSheet("Key", second), QStringLiteral("first"));
    EXPECT_EQ(builds, 1);
    // Keys are case-sensitive.
    EXPECT_EQ(gf_cachedStyleSheet("key", second), QStringLiteral("second"));
    EXPECT_EQ(builds, 2);
    // A build that wrote nothing leaves the entry empty, so the next request builds it.
    EXPECT_TRUE(gf_cachedStyleSheet("Blank", [](StyleSheetBuilder&) {}).isEmpty());
    EXPECT_EQ(gf_cachedStyleSheet("Blank", first), QStringLiteral("first"));
}

// The getter is wrapped in a function, so it runs inside the loop and can be called twice, instead
// of once while the table is being filled.
struct GetterCase {
    const char* what;
    std::function<QString()> get;
    const char* expected;
};

TEST_F(StyleSheets, EveryGetterGivesItsStandardText)
{
    // Changing a colour, a size or the order of properties in a getter means changing its row
    // here, since the whole text is compared. The tree sheet begins with the same rules as the
    // list sheet under its own selector, then adds the branch pictures: tree2 for a line passing a
    // row, tree1 for a leaf with a sibling below it, and tree3 for the last leaf.
    const GetterCase cases[] = {
        {"flat", [] { return gf_flatStyleSheet("QPushButton"); },
         "QPushButton{background:transparent;color:#646464;border:1px solid transparent;border-radius:3px;}"
         "QPushButton::hover{background:#ffffff;color:#1480ff;border-color:#808080;}"},
        {"line", [] { return gf_lineStyleSheet(); }, "QFrame{color:#808080;}"},
        {"group box 0", [] { return gf_groupBoxStyleSheet(0); },
         "QGroupBox{border:1px solid #808080;border-radius:3px;background:#dcdcdc;margin-top:0ex;color:#505050;}"
         "QGroupBox::title{color:#505050;}"},
        {"group box 1", [] { return gf_groupBoxStyleSheet(1); },
         "QGroupBox{border:1px solid #808080;border-radius:3px;background:#dcdcdc;margin-top:1ex;color:#505050;}"
         "QGroupBox::title{color:#505050;subcontrol-origin:margin;position:relative;left:10px;}"},
        {"hidden", [] { return gf_hiddenStyleSheet("QAbstractButton"); },
         "QAbstractButton{background:transparent;color:transparent;border:1px solid transparent;border-radius:3px;}"
         "QAbstractButton::hover{background:#ffffff;color:#505050;border-color:#808080;}"},
        {"edit", [] { return gf_lineEditStyleSheet("QPlainTextEdit"); },
         "QPlainTextEdit{color:#000000;}QPlainTextEdit::disabled{background:#f0f0f0;color:#505050;}"
         "QPlainTextEdit::read-only{background:#f0f0f0;color:#505050;}QPlainTextEdit::focus{color:#1480ff;}"},
        {"list", [] { return gf_listWidgetStyleSheet(); },
         "QListWidget{background:transparent;border:1px solid #808080;border-radius:2px;}"
         "QListWidget::hover{background:#f0f0f0;border-color:#1480ff;}"
         "QListWidget::item{border:1px solid transparent;border-radius:2px;}"
         "QListWidget::item:hover{background:lightblue;border-color:#1480ff;}"
         "QListWidget::item:selected{background:lightblue;border-color:#1480ff;}"},
        {"menu button", [] { return gf_menuButtonStyleSheet("QToolButton"); },
         "QToolButton{background:#808080;border:none;border-radius:5px;color:#f0f0f0;}"
         "QToolButton::checked{background:#ffffff;color:#1480ff;border:2px solid #1480ff;}"
         "QToolButton::hover{border:2px solid #a0a0a0;}"},
        {"menu", [] { return gf_menuStyleSheet(); },
         "QMenu{background:#dcdcdc;padding:2px 5px 2px 5px;}QMenu::item{padding:2px 20px 2px 30px;border-radius:2px;}"
         "QMenu::item:selected{background:#f0f0f0;color:#1480ff;}"
         "QMenu::item:checked{background:#f0f0f0;border:1px solid #1480ff;color:#1480ff;}"
         "QMenu::icon:checked{border:1px solid #1480ff;}"},
        {"progress bar", [] { return gf_progressBarStyleSheet(); },
         "QProgressBar{color:#505050;background:#dcdcdc;font-family:arial;font-size:24px;border:1px solid #808080;"
         "border-radius:2px;}QProgressBar::chunk{background:#b0b0b0;border-radius:2px;}"},
        {"tree", [] { return gf_treeWidgetStyleSheet(); },
         "QTreeWidget{background:transparent;border:1px solid #808080;border-radius:2px;}"
         "QTreeWidget::hover{background:#f0f0f0;border-color:#1480ff;}"
         "QTreeWidget::item{border:1px solid transparent;border-radius:2px;}"
         "QTreeWidget::item:hover{background:lightblue;border-color:#1480ff;}"
         "QTreeWidget::item:selected{background:lightblue;border-color:#1480ff;}"
         "QTreeWidget::branch:has-siblings:!adjoins-item{border-image:none;image:url(:/icons/tree2.png);}"
         "QTreeWidget::branch:!has-children:has-siblings:adjoins-item{border-image:none;image:url(:/icons/tree1.png);}"
         "QTreeWidget::branch:!has-children:!has-siblings:adjoins-item{border-image:none;image:url(:/icons/tree3.png);}"},
    };
    for (const GetterCase& c : cases) {
        EXPECT_EQ(c.get(), QString::fromUtf8(c.expected)) << c.what;
        // A second request is served from the cache with the same text.
        EXPECT_EQ(c.get(), QString::fromUtf8(c.expected)) << c.what;
    }
}

// Reads the reference text from the test data. EXPECT is used because ASSERT cannot appear in a
// function that returns a value; if the file does not open, the text is empty and the comparison
// in the caller fails as well.
QString goldenApplicationSheet()
{
    QFile file(QStringLiteral(LAM_TEST_DATA "/ui/application.qss"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Relies on the empty cache from the fixture: a QSpinBox sheet built earlier by the edit getter
// would end up in the application sheet and change it. The second call checks that a repeated
// request gives the same text.
TEST_F(StyleSheets, ApplicationSheetMatchesGolden)
{
    EXPECT_EQ(applicationStyleSheet(), goldenApplicationSheet());
    EXPECT_EQ(applicationStyleSheet(), goldenApplicationSheet());
}

// Under the application sheet an unchecked check box or radio button still shows its box: the
// outline stands out from the window behind it (it vanished while the sheet made the window
// colour, which the style draws the outline from, transparent).
TEST_F(StyleSheets, UncheckedBoxesShowTheirOutline)
{
    // The widget does not own a style it is given: this one outlives it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setStyle(fusion.get());
    window.setStyleSheet(applicationStyleSheet());
    auto* layout = new QHBoxLayout(&window);
    auto* check = new QCheckBox(QStringLiteral("A"), &window);
    auto* radio = new QRadioButton(QStringLiteral("B"), &window);
    layout->addWidget(check);
    layout->addWidget(radio);
    window.resize(200, 40);
    window.ensurePolished();
    // The window is not shown, so the layout is applied by hand; the indicator area below is
    // worked out from the buttons' positions.
    layout->activate();
    // The casts give both entries one type, which the braced list needs.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(check), static_cast<QAbstractButton*>(radio)}) {
        SCOPED_TRACE(button->text().toStdString());
        ASSERT_FALSE(button->isChecked());
        const QImage image = window.grab().toImage();
        // A pixel near the window's corner, in the layout's margin, serves as the background
        // colour.
        const QColor behind = image.pixelColor(1, 1);
        // The indicator lies left of the text.
        const QRect box(button->x(), button->y(), 20, button->height());
        // Counts the pixels whose grey level is more than 40 away from the background. Against a
        // background of 240, a pixel of 190 counts (50 away) and one of 210 does not (30 away).
        // The limits leave room for differences in drawing while still failing when the box blends
        // into the window.
        int outline = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                outline += std::abs(qGray(image.pixel(x, y)) - qGray(behind.rgb())) > 40 ? 1 : 0;
        EXPECT_GE(outline, 20) << "the box does not stand out from the window";
    }
}

// The application sheet and the edit getter share the cached QSpinBox entry but build it
// differently, one with a 24px font and one without. Whichever runs first decides the text for
// both until the cache is cleared, so a change in call order at start-up changes how spin boxes
// look.
TEST_F(StyleSheets, FirstBuildOfASharedKeyWinsInEitherOrder)
{
    const QString large = QStringLiteral(
        "QSpinBox{color:#000000;font-family:arial;font-size:24px;}QSpinBox::disabled{background:#f0f0f0;color:#505050;}"
        "QSpinBox::read-only{background:#f0f0f0;color:#505050;}QSpinBox::focus{color:#1480ff;}");
    const QString plain = QStringLiteral(
        "QSpinBox{color:#000000;}QSpinBox::disabled{background:#f0f0f0;color:#505050;}"
        "QSpinBox::read-only{background:#f0f0f0;color:#505050;}QSpinBox::focus{color:#1480ff;}");

    // The application sheet first: the edit getter reuses its large-font spin-box sheet.
    const QString golden = goldenApplicationSheet();
    EXPECT_EQ(applicationStyleSheet(), golden);
    EXPECT_EQ(gf_lineEditStyleSheet("QSpinBox"), large);

    // The edit getter first: the application sheet reuses the plain one.
    gf_clearStyleSheetCache();
    EXPECT_EQ(gf_lineEditStyleSheet("QSpinBox"), plain);
    // Derives the expected sheet from the reference by swapping the one rule group that differs.
    QString expected = golden;
    expected.replace(large, plain);
    // Guards the swap: if the large-font text were not in the reference, replace() would change
    // nothing and the last check would no longer test the other order.
    ASSERT_NE(expected, golden);
    EXPECT_EQ(applicationStyleSheet(), expected);
}

// If both variants shared a key, the second request would return variant 1 again. Comparing the
// first and third results would not reveal that; the checks on the text of zero do.
TEST_F(StyleSheets, GroupBoxVariantsAreSeparateEntries)
{
    // Asked in the order 1, 0, 1: each key keeps its own variant.
    const QString one = gf_groupBoxStyleSheet(1);
    const QString zero = gf_groupBoxStyleSheet(0);
    EXPECT_EQ(gf_groupBoxStyleSheet(1), one);
    EXPECT_TRUE(one.contains(QStringLiteral("margin-top:1ex;")));
    EXPECT_TRUE(one.contains(QStringLiteral("left:10px;")));
    EXPECT_TRUE(zero.contains(QStringLiteral("margin-top:0ex;")));
    EXPECT_FALSE(zero.contains(QStringLiteral("left:10px;")));
}

// Shows the widget with the sheet and paints it once, which makes Qt parse and use the sheet.
void polishWith(QWidget& widget, const QString& sheet)
{
    widget.setStyleSheet(sheet);
    widget.resize(240, 160);
    widget.show();
    widget.ensurePolished();
    // Renders the widget into a pixmap that is thrown away; only the painting matters.
    widget.grab();
    // Handles the events that showing the widget queued, so warnings they cause arrive before the
    // caller looks at the catcher.
    QApplication::processEvents();
}

// Keeps only messages containing Qt's wording for a sheet it cannot parse; other warnings do not
// fail these tests.
QStringList parseWarnings(const kit_test::WarningCatcher& catcher)
{
    return catcher.messages().filter(QStringLiteral("Could not parse"));
}

// Proves that the check can fail. The sheet lacks its closing brace, and if no warning were caught
// here, the two tests below would pass whatever the sheets contained.
TEST_F(StyleSheets, BrokenSheetIsCaughtByTheWarningCheck)
{
    kit_test::WarningCatcher catcher;
    QPushButton button(QStringLiteral("x"));
    polishWith(button, QStringLiteral("QPushButton{color:#000000;"));
    EXPECT_FALSE(parseWarnings(catcher).isEmpty());
}

TEST_F(StyleSheets, ApplicationSheetPolishesWithoutParseWarnings)
{
    // Created before the widgets, so that it is listening when the sheet is first parsed.
    kit_test::WarningCatcher catcher;
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("label"));
    auto* disabledButton = new QPushButton(QStringLiteral("push"));
    // The disabled, checked and read-only widgets are there so that rules for those states are
    // used and not just the plain ones.
    disabledButton->setEnabled(false);
    auto* checkedTool = new QToolButton;
    // Has to come before setChecked(), which does nothing on a button that is not checkable.
    checkedTool->setCheckable(true);
    checkedTool->setChecked(true);
    auto* readOnlyEdit = new QLineEdit(QStringLiteral("edit"));
    readOnlyEdit->setReadOnly(true);
    // The element type is named because the pointers have different classes. addWidget() makes the
    // window their parent, so they are deleted with it.
    for (QWidget* w : std::initializer_list<QWidget*>{
             disabledButton, checkedTool, new QRadioButton(QStringLiteral("radio")),
             new QCheckBox(QStringLiteral("check")), readOnlyEdit, new QSpinBox, new QDoubleSpinBox,
             new QSlider(Qt::Horizontal), label, new QLCDNumber(3)})
        layout->addWidget(w);
    polishWith(window, applicationStyleSheet());
    EXPECT_TRUE(parseWarnings(catcher).isEmpty()) << parseWarnings(catcher).join('\n').toStdString();
    // The sheet is in force, not only parsed.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(100, 100, 100));
}

TEST_F(StyleSheets, EveryGetterSheetPolishesWithoutParseWarnings)
{
    // One catcher listens across all the widgets below and is checked once at the end, so a
    // failure prints the messages but does not say which getter caused them.
    kit_test::WarningCatcher catcher;

    QPushButton flat(QStringLiteral("flat"));
    polishWith(flat, gf_flatStyleSheet("QPushButton"));
    QPushButton hidden(QStringLiteral("hidden"));
    // The selector names the base class; Qt type selectors also match subclasses, so the rule
    // applies to this push button.
    polishWith(hidden, gf_hiddenStyleSheet("QAbstractButton"));
    QFrame line;
    line.setFrameShape(QFrame::HLine);
    polishWith(line, gf_lineStyleSheet());
    // Both variants are painted, since each has its own title rule. The label inside belongs to
    // the group box and goes with it.
    for (unsigned variant : {0u, 1u}) {
        QGroupBox group(QStringLiteral("group"));
        new QLabel(QStringLiteral("inside"), &group);
        polishWith(group, gf_groupBoxStyleSheet(variant));
    }
    QPlainTextEdit text(QStringLiteral("text"));
    polishWith(text, gf_lineEditStyleSheet("QPlainTextEdit"));
    QListWidget list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b")});
    // Selects a row, so that the rule for selected items has something to apply to.
    list.setCurrentRow(1);
    polishWith(list, gf_listWidgetStyleSheet());
    QToolButton menuButton;
    menuButton.setText(QStringLiteral("menu"));
    polishWith(menuButton, gf_menuButtonStyleSheet("QToolButton"));
    QMenu menu;
    menu.addAction(QStringLiteral("plain"));
    // A checked entry next to a plain one brings the item and icon rules for the checked state
    // into use.
    QAction* checked = menu.addAction(QStringLiteral("checked"));
    checked->setCheckable(true);
    checked->setChecked(true);
    polishWith(menu, gf_menuStyleSheet());
    QProgressBar bar;
    bar.setValue(40);
    polishWith(bar, gf_progressBarStyleSheet());
    QTreeWidget tree;
    // The shape covers the branch pictures: "first" is a leaf with a sibling below it, "last" ends
    // its group, and the line from "top" down to "second" passes the rows of both children. The
    // items belong to the tree or to their parent item.
    auto* top = new QTreeWidgetItem(&tree, {QStringLiteral("top")});
    new QTreeWidgetItem(top, {QStringLiteral("first")});
    new QTreeWidgetItem(top, {QStringLiteral("last")});
    new QTreeWidgetItem(&tree, {QStringLiteral("second")});
    // Without this the two child rows would stay hidden and their branches would not be painted.
    tree.expandAll();
    polishWith(tree, gf_treeWidgetStyleSheet());

    EXPECT_TRUE(parseWarnings(catcher).isEmpty()) << parseWarnings(catcher).join('\n').toStdString();
}

} // namespace
