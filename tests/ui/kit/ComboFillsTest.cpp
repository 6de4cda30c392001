/*
 * Pins down how a combo box is filled from a map of ids to texts or from a plain list: which texts
 * become items, which row ends up current and when activated is emitted. Ids are stored as user
 * data, so a row number and an id are separate things throughout. The last tests cover the item
 * text that carries an icon name before a marker, first as a string and then as filled items.
 */
#include "ui/kit/ComboFills.h"

#include "KitTestApp.h"

#include <QComboBox>
#include <QSignalSpy>

namespace {

// Inserted out of order, so a fill that kept insertion order would fail the tests.
ComboItemMap threeItems()
{
    ComboItemMap items;
    items.insert(30, QStringLiteral("thirty"));
    items.insert(10, QStringLiteral("ten"));
    items.insert(20, QStringLiteral("twenty"));
    return items;
}

QStringList texts(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

TEST(ComboFills, ItemsInIdOrderWithIdsAsData)
{
    QComboBox combo;
    ComboItemMap items = threeItems();
    // Whitespace is trimmed and inner runs become one space, while a text of blanks only is
    // dropped. Five entries therefore give four items, and id 7 is missing.
    items.insert(5, QStringLiteral("  two\t words  "));
    items.insert(7, QStringLiteral("   "));
    gf_fillComboFromMap(&combo, items, 0, false);
    EXPECT_EQ(texts(combo), (QStringList{"two words", "ten", "twenty", "thirty"}));
    EXPECT_EQ(combo.itemData(0, Qt::UserRole), QVariant(5));
    EXPECT_EQ(combo.itemData(3, Qt::UserRole), QVariant(30));
}

// One refill with threeItems(): the combo's state before it, the arguments, and the expected
// outcome.
struct IndexCase {
    const char* what;
    int itemsBefore; // filled first, none current when currentBefore is -1
    int currentBefore;
    // A row, not an id. -1 keeps the current position, and a row past the end becomes 0.
    int index;
    bool emitActivated;
    int current;
    int activations;
};

TEST(ComboFills, IndexAndActivatedRules)
{
    // A combo with items but none current and an empty combo both report index -1, yet the first
    // stays at -1 and the second goes to row 0, so the item count before the fill decides.
    // Activation needs both the request and a current row at the end.
    const IndexCase cases[] = {
        {"index past the items", 0, -1, 7, false, 0, 0},
        {"index past the items, asked to emit", 0, -1, 7, true, 0, 1},
        {"valid index", 0, -1, 2, true, 2, 1},
        {"keep position", 3, 1, -1, false, 1, 0},
        {"keep position, asked to emit", 3, 1, -1, true, 1, 1},
        {"none current stays none", 3, -1, -1, true, -1, 0},
        {"empty combo starts at the first", 0, -1, -1, true, 0, 1},
    };
    for (const IndexCase& c : cases) {
        QComboBox combo;
        for (int i = 0; i < c.itemsBefore; ++i)
            combo.addItem(QString::number(i));
        // QComboBox makes the first item added current by itself, so the case with none current
        // has to clear it.
        combo.setCurrentIndex(c.currentBefore);
        // The spies are attached after the setup so that they count only signals from the fill.
        QSignalSpy activated(&combo, QOverload<int>::of(&QComboBox::activated));
        QSignalSpy changed(&combo, QOverload<int>::of(&QComboBox::currentIndexChanged));

        gf_fillComboFromMap(&combo, threeItems(), c.index, c.emitActivated);

        EXPECT_EQ(combo.count(), 3) << c.what;
        EXPECT_EQ(combo.currentIndex(), c.current) << c.what;
        // Stops on a mismatch, because first() below needs a recorded signal.
        ASSERT_EQ(activated.count(), c.activations) << c.what;
        if (c.activations) {
            EXPECT_EQ(activated.first().at(0).toInt(), c.current) << c.what;
        }
        // The refill itself is silent.
        EXPECT_EQ(changed.count(), 0) << c.what;
    }
}

TEST(ComboFills, EmptyFillNeverReportsAnActivation)
{
    QComboBox combo;
    QSignalSpy activated(&combo, QOverload<int>::of(&QComboBox::activated));
    gf_fillComboFromMap(&combo, ComboItemMap(), 0, true);
    // The only entry is blank and gets dropped, so this list counts as empty too.
    gf_fillComboFromList(&combo, {QStringLiteral(" ")}, true);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(activated.count(), 0);
}

TEST(ComboFills, ListUsesIndicesAsIds)
{
    QComboBox combo;
    combo.addItems({"x", "y", "z"});
    combo.setCurrentIndex(2);
    // Ids are positions in the list before blanks are dropped: "c" lands in row 1 but keeps id 2.
    // The current position is kept by row, so row 2 moves from "z" to "d", whose id is 3.
    gf_fillComboFromList(&combo, {"a", "", "c", "d"}, false);
    EXPECT_EQ(texts(combo), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(combo.itemData(1, Qt::UserRole), QVariant(2));
    EXPECT_EQ(combo.currentIndex(), 2);

    ComboItemMap map;
    map.insert(9, QStringLiteral("old"));
    // Replaces the contents, so the old key 9 is gone.
    map.assignList({"p", "q"});
    EXPECT_EQ(map.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(map.value(1), QStringLiteral("q"));
}

TEST(ComboFills, SelectByDataTakesTheFirstMatch)
{
    QComboBox combo;
    combo.addItem("a", 4);
    combo.addItem("b", 7);
    combo.addItem("c", 7);
    combo.setCurrentIndex(0);
    gf_selectComboData(&combo, 7);
    EXPECT_EQ(combo.currentIndex(), 1);
    // An id that no item has leaves the selection where it was.
    gf_selectComboData(&combo, 99);
    EXPECT_EQ(combo.currentIndex(), 1);
    gf_selectComboData(&combo, 4);
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST(ComboFills, IconMarkerSplits)
{
    // The results follow from splitting at the marker and skipping empty parts. With two or more
    // parts the first is the icon and the second the text, so a third such as "c" is lost. With
    // fewer, the whole text comes back, marker included.
    const struct {
        const char* text;
        const char* icon;
        const char* rest;
    } cases[] = {
        {"apply#!@$Accept", "apply", "Accept"},
        {"plain", "", "plain"},
        // The marker first leaves one part: no icon, the whole text.
        {"#!@$apply", "", "#!@$apply"},
        {"apply#!@$", "", "apply#!@$"},
        {"a#!@$#!@$b#!@$c", "a", "b"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const QPair<QString, QString> split = gf_splitIconText(QString::fromUtf8(c.text));
        EXPECT_EQ(split.first, QString::fromUtf8(c.icon)) << c.text;
        EXPECT_EQ(split.second, QString::fromUtf8(c.rest)) << c.text;
    }
    EXPECT_EQ(gf_iconItemText(QStringLiteral("apply"), QStringLiteral("Accept")), QStringLiteral("apply#!@$Accept"));
}

TEST(ComboFills, IconItemsShowTheirPicture)
{
    QComboBox combo;
    ComboItemMap items;
    items.insert(1, gf_iconItemText(QStringLiteral("apply"), QStringLiteral("Accept")));
    // With no icon name before the marker, the item shows its text unchanged and gets no icon.
    items.insert(2, QStringLiteral("#!@$apply"));
    items.insert(3, QStringLiteral("Plain"));
    gf_fillComboFromMap(&combo, items, 0, false);
    EXPECT_EQ(texts(combo), (QStringList{"Accept", "#!@$apply", "Plain"}));
    EXPECT_FALSE(combo.itemIcon(0).isNull());
    EXPECT_TRUE(combo.itemIcon(1).isNull());
    EXPECT_TRUE(combo.itemIcon(2).isNull());
}

} // namespace
