/*
 * Checks the helpers that walk a form's child widgets and set heights, tooltips, spin ranges and
 * label units, and the one that keeps a check box group from becoming empty. The walks differ in
 * depth: heights and spin ranges reach direct children only, while tooltips also enter group boxes
 * and stacked pages. Tests therefore place widgets at both levels and assert the untouched ones
 * too. The label helpers share one text rule, in which a bar separates the caption from its unit.
 */
#include "ui/kit/FormWalkers.h"

#include "KitTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

namespace {

bool hasFixedHeight(const QWidget* w, int height)
{
    // A fixed height is a minimum equal to the maximum; comparing just one of them would accept a
    // widget that can still grow or shrink.
    return w->minimumHeight() == height && w->maximumHeight() == height;
}

TEST(FormWalkers, HeightsGoToTheListedDirectChildren)
{
    QWidget form;
    auto* tool = new QToolButton(&form);
    auto* radio = new QRadioButton(&form);
    auto* check = new QCheckBox(&form);
    auto* combo = new QComboBox(&form);
    auto* spin = new QSpinBox(&form);
    auto* real = new QDoubleSpinBox(&form);
    auto* edit = new QLineEdit(&form);
    auto* progress = new QProgressBar(&form);
    auto* label = new QLabel(&form);
    auto* fixedLabel = new QLabel(&form);
    // A label whose vertical policy is Fixed keeps its own height, unlike the plain label above.
    fixedLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* push = new QPushButton(&form);
    // Outside a dialog a push button starts with autoDefault off. It is switched on here so that
    // the later false shows the walk cleared it.
    push->setAutoDefault(true);
    auto* horizontal = new QSlider(Qt::Horizontal, &form);
    auto* vertical = new QSlider(Qt::Vertical, &form);
    auto* text = new QTextEdit(&form);
    auto* inner = new QWidget(&form);
    auto* nested = new QLineEdit(inner);
    auto* nestedPush = new QPushButton(inner);
    nestedPush->setAutoDefault(true);

    gf_setChildHeights(&form, 27);

    for (QWidget* w : std::initializer_list<QWidget*>{tool, radio, check, combo, spin, real, edit, progress, label,
                                                      push, horizontal})
        EXPECT_TRUE(hasFixedHeight(w, 27)) << w->metaObject()->className();
    // Left alone are the label with a fixed policy, the vertical slider, the text edit, the plain
    // container and what is nested in that container.
    for (QWidget* w : std::initializer_list<QWidget*>{fixedLabel, vertical, text, inner, nested, nestedPush})
        EXPECT_FALSE(hasFixedHeight(w, 27)) << w->metaObject()->className();
    EXPECT_FALSE(push->autoDefault());
    EXPECT_TRUE(nestedPush->autoDefault());
    // A null form must simply be accepted; there is nothing to assert afterwards.
    gf_setChildHeights(nullptr, 27);
}

TEST(FormWalkers, TooltipsWalkGroupBoxesAndStackedPages)
{
    QWidget form;
    auto* label = new QLabel(QStringLiteral("Width"), &form);
    // Old tooltips must not survive: this one is replaced by the label's text, and the one on the
    // empty label is cleared.
    label->setToolTip(QStringLiteral("stale"));
    auto* emptyLabel = new QLabel(&form);
    emptyLabel->setToolTip(QStringLiteral("stale"));
    auto* button = new QPushButton(QStringLiteral("Apply"), &form);
    auto* group = new QGroupBox(&form);
    auto* inGroup = new QCheckBox(QStringLiteral("Snap"), group);
    auto* stack = new QStackedWidget(&form);
    auto* page0 = new QWidget;
    auto* page1 = new QWidget;
    // addWidget gives the page its parent; it was created without one. The second page is not the
    // current one, but its children must be visited as well.
    stack->addWidget(page0);
    stack->addWidget(page1);
    auto* onPage0 = new QLabel(QStringLiteral("first"), page0);
    auto* onPage1 = new QRadioButton(QStringLiteral("second"), page1);
    // A plain QWidget is not entered, in contrast to the group box and the stack, so the label
    // inside it gets no tooltip.
    auto* plain = new QWidget(&form);
    auto* hidden = new QLabel(QStringLiteral("deep"), plain);

    gf_setChildTooltips(&form);

    EXPECT_EQ(label->toolTip(), QStringLiteral("Width"));
    EXPECT_TRUE(emptyLabel->toolTip().isEmpty());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Apply"));
    EXPECT_EQ(inGroup->toolTip(), QStringLiteral("Snap"));
    EXPECT_EQ(onPage0->toolTip(), QStringLiteral("first"));
    EXPECT_EQ(onPage1->toolTip(), QStringLiteral("second"));
    EXPECT_TRUE(hidden->toolTip().isEmpty());
}

TEST(FormWalkers, SpinRangesTakeMaximumBeforeMinimum)
{
    QWidget form;
    auto* spin = new QSpinBox(&form);
    auto* real = new QDoubleSpinBox(&form);
    auto* inner = new QWidget(&form);
    auto* nested = new QSpinBox(inner);

    // The argument order is maximum, minimum, step. Swapping the first two would ask for a range
    // from 500 down to -20.
    gf_setChildSpinRanges(&form, 500, -20, 5);
    EXPECT_EQ(spin->maximum(), 500);
    EXPECT_EQ(spin->minimum(), -20);
    EXPECT_EQ(spin->singleStep(), 5);
    // 99 is Qt's default maximum for QSpinBox and 99.99 the one for QDoubleSpinBox. Both still
    // standing shows that neither the nested box nor the double box was touched.
    EXPECT_EQ(nested->maximum(), 99);
    EXPECT_EQ(real->maximum(), 99.99);

    // Here the number of decimals comes first, followed by maximum, minimum and step.
    gf_setChildDoubleSpinRanges(&form, 3, 12.5, -0.25, 0.125);
    EXPECT_EQ(real->decimals(), 3);
    EXPECT_DOUBLE_EQ(real->maximum(), 12.5);
    EXPECT_DOUBLE_EQ(real->minimum(), -0.25);
    EXPECT_DOUBLE_EQ(real->singleStep(), 0.125);
    EXPECT_EQ(spin->maximum(), 500);
}

TEST(FormWalkers, PrefixedLabelUnits)
{
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"lbl_power", "W|mm", "W|\u03bcm"},
        {"lbl_bar", "|x", "|x|\u03bcm"},
        {"lbl_empty", "", "\u03bcm"},
        {"lbl_plain", "Depth", "Depth|\u03bcm"},
        {"lbl_twice", "a|b|c", "a|\u03bcm"},
        {"Lbl_case", "W|mm", "W|mm"},
        {"txt_other", "W|mm", "W|mm"},
    };
    QWidget form;
    // Filled in the order of cases, because the check below pairs both by index.
    QList<QLabel*> labels;
    for (const auto& c : cases) {
        auto* label = new QLabel(QString::fromUtf8(c.before), &form);
        label->setObjectName(QLatin1String(c.name));
        labels << label;
    }
    gf_setPrefixedLabelUnits(&form, QStringLiteral("lbl_"), 12);
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(labels[i]->text(), QString::fromUtf8(cases[i].after)) << cases[i].name;
}

TEST(FormWalkers, UnitLabelReplacesTheUnitByCode)
{
    QLabel label(QString::fromUtf8("平台尺寸"));
    gf_setUnitLabel(&label, 6);
    EXPECT_EQ(label.text(), QString::fromUtf8("平台尺寸|mm"));
    // The second call replaces "|mm" and does not append to it, so the unit can be switched
    // repeatedly.
    gf_setUnitLabel(&label, 12);
    EXPECT_EQ(label.text(), QString::fromUtf8("平台尺寸|\u03bcm"));
    // A code without a symbol leaves the bar alone.
    gf_setUnitLabel(&label, 15);
    EXPECT_EQ(label.text(), QString::fromUtf8("平台尺寸|"));
    // With no caption there is nothing to separate, so the symbol stands without a bar.
    QLabel empty;
    gf_setUnitLabel(&empty, 6);
    EXPECT_EQ(empty.text(), QStringLiteral("mm"));
    gf_setUnitLabel(nullptr, 6);
}

TEST(FormWalkers, LabelSuffixReplacesAnEarlierOne)
{
    // The same bar rule with a free suffix. In "A||B" the cut is at the first bar, which drops the
    // second one too. A lone "|" is at the start and so counts as caption, giving "||s". An empty
    // suffix removes the old one but leaves the bar: "A|B" becomes "A|".
    const struct {
        const char* before;
        const char* suffix;
        const char* after;
    } cases[] = {
        {"A|B", "s", "A|s"},
        {"A", "s", "A|s"},
        {"|A", "s", "|A|s"},
        {"", "s", "s"},
        {"|", "s", "||s"},
        {"A||B", "s", "A|s"},
        {"A|B", "", "A|"},
        {"速度|mm/s", "μm", "速度|μm"},
    };
    for (const auto& c : cases) {
        QLabel label(QString::fromUtf8(c.before));
        gf_setLabelSuffix(&label, QString::fromUtf8(c.suffix));
        EXPECT_EQ(label.text(), QString::fromUtf8(c.after)) << c.before << " + " << c.suffix;
    }
    gf_setLabelSuffix(nullptr, QStringLiteral("s"));
}

TEST(FormWalkers, KeepOneChecked)
{
    QWidget form;
    auto* a = new QCheckBox(&form);
    auto* b = new QCheckBox(&form);
    auto* c = new QCheckBox(&form);
    auto* radio = new QRadioButton(&form);
    // The sender is checked again only if it is a check box, was just unchecked, and none of the
    // boxes passed in is checked. In "third not in the group" c is checked but nullptr is passed
    // for it, so it does not count and a is checked again. A radio button as sender is left
    // unchecked.
    const struct {
        const char* what;
        QObject* sender;
        bool checked;
        bool bChecked;
        bool cChecked;
        QAbstractButton* third;
        bool senderEndsChecked;
    } cases[] = {
        {"last box unchecked", a, false, false, false, c, true},
        {"two given boxes", a, false, false, false, nullptr, true},
        {"another still checked", a, false, true, false, c, false},
        {"third still checked", a, false, false, true, c, false},
        {"third not in the group", a, false, false, true, nullptr, true},
        {"a check is left alone", a, true, false, false, c, true},
        {"radio button sender", radio, false, false, false, c, false},
    };
    for (const auto& k : cases) {
        auto* sender = qobject_cast<QAbstractButton*>(k.sender);
        // a is also the sender in most rows, so it is cleared first and receives the row's state
        // last, through sender. The call then sees the boxes as they stand after the user's click.
        a->setChecked(false);
        b->setChecked(k.bChecked);
        c->setChecked(k.cChecked);
        sender->setChecked(k.checked);
        gf_keepOneChecked(k.sender, k.checked, a, b, k.third);
        EXPECT_EQ(sender->isChecked(), k.senderEndsChecked) << k.what;
    }
}

} // namespace
