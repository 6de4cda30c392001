/*
 * Applies heights, tooltips, ranges and unit captions to the widgets of a form. Most walkers go
 * through forEachChild, which picks the direct children of one widget class and hands them to a
 * small function; the tooltip walker has its own loop because it also descends into containers.
 * The unit functions all end in gf_setLabelSuffix, which alone decides how a caption and its
 * suffix are joined.
 */
#include "ui/kit/FormWalkers.h"

#include "foundation/DateUnitColor.h"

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
#include <QToolButton>

namespace {

// The loop runs over the parent's live child list, so fn may change a child but must not add,
// delete or reparent children. A null parent is simply skipped.
template <typename T, typename Fn>
void forEachChild(const QObject* parent, Fn&& fn)
{
    if (!parent)
        return;
    for (QObject* child : parent->children()) {
        if (T* widget = qobject_cast<T*>(child))
            fn(widget);
    }
}

bool takesFixedHeight(QObject* child)
{
    // QAbstractSpinBox covers the integer and double spin boxes and also the date and time
    // editors.
    if (qobject_cast<QToolButton*>(child) || qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child)
        || qobject_cast<QComboBox*>(child) || qobject_cast<QLineEdit*>(child)
        || qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QProgressBar*>(child))
        return true;
    // Preferred is a label's default vertical policy, so a label given another one in the form
    // keeps its own height.
    if (auto* label = qobject_cast<QLabel*>(child))
        return label->sizePolicy().verticalPolicy() == QSizePolicy::Preferred;
    if (qobject_cast<QPushButton*>(child))
        return true;
    if (auto* slider = qobject_cast<QSlider*>(child))
        return slider->orientation() == Qt::Horizontal;
    return false;
}

} // namespace

void gf_keepOneChecked(QObject* sender, bool checked, QAbstractButton* first, QAbstractButton* second,
                       QAbstractButton* third)
{
    if (checked)
        return;
    // The sender is already unchecked at this point, so a checked box found here is another one of
    // the group. Null entries are skipped, which makes the third box optional.
    for (QAbstractButton* box : {first, second, third}) {
        if (box && box->isChecked())
            return;
    }
    // Checking the box again emits its toggled signal once more; that nested call arrives with
    // checked true and returns at the top, so there is no loop.
    if (auto* box = qobject_cast<QCheckBox*>(sender))
        box->setChecked(true);
}

void gf_setChildHeights(QWidget* parent, int height)
{
    forEachChild<QWidget>(parent, [height](QWidget* child) {
        // Enter in a form must not press whichever button had the focus last.
        if (auto* button = qobject_cast<QPushButton*>(child))
            button->setAutoDefault(false);
        if (takesFixedHeight(child))
            child->setFixedHeight(height);
    });
}

void gf_setChildTooltips(QWidget* parent)
{
    if (!parent)
        return;
    for (QObject* child : parent->children()) {
        if (auto* label = qobject_cast<QLabel*>(child)) {
            label->setToolTip(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
            button->setToolTip(button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(child)) {
            gf_setChildTooltips(group);
        } else if (auto* stack = qobject_cast<QStackedWidget*>(child)) {
            // Every page is visited, including the hidden ones, since their texts are needed once
            // the page is shown.
            for (int i = 0; i < stack->count(); ++i)
                gf_setChildTooltips(stack->widget(i));
        }
    }
}

void gf_setChildSpinRanges(QWidget* parent, int max, int min, int step)
{
    forEachChild<QSpinBox>(parent, [=](QSpinBox* box) {
        // setRange also moves a current value that lies outside into the new range, which can emit
        // valueChanged.
        box->setRange(min, max);
        box->setSingleStep(step);
    });
}

void gf_setChildDoubleSpinRanges(QWidget* parent, int decimals, double max, double min, double step)
{
    forEachChild<QDoubleSpinBox>(parent, [=](QDoubleSpinBox* box) {
        // Decimals come first because the box rounds the ends of its range to the decimals in
        // force: with two decimals, a minimum of 0.001 would become 0.
        box->setDecimals(decimals);
        box->setRange(min, max);
        box->setSingleStep(step);
    });
}

void gf_setUnitLabel(QLabel* label, int unitCode)
{
    gf_setLabelSuffix(label, QString::fromUtf8(gf_unitSymbol(unitCode)));
}

void gf_setPrefixedLabelUnits(QObject* parent, const QString& prefix, int unitCode)
{
    forEachChild<QLabel>(parent, [&](QLabel* label) {
        if (label->objectName().startsWith(prefix))
            gf_setUnitLabel(label, unitCode);
    });
}

void gf_setLabelSuffix(QLabel* label, const QString& suffix)
{
    if (!label)
        return;
    QString caption = label->text();
    if (caption.isEmpty()) {
        label->setText(suffix);
        return;
    }
    // A "|" in first place belongs to the caption, not to an earlier suffix.
    const int bar = caption.indexOf(QLatin1Char('|'));
    // "Length|mm" is cut at 6 and becomes "Length|in" for the suffix "in", while "|x|" has its
    // first bar at 0 and is kept whole.
    if (bar > 0)
        caption.truncate(bar);
    label->setText(caption + QLatin1Char('|') + suffix);
}
