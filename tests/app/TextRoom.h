#pragma once

// The width a widget's shown text needs and the width it has there, for the text checks of the
// end-to-end run (app/testdriver/TextChecks) and their unit test: labels, check boxes, radio
// buttons, push and tool buttons, the current item of a combo box, a group box's title and the
// tabs of a tab bar.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <vector>

namespace app_test {

// need 0: the widget shows no text of its own to cut.
struct TextRoom {
    QString text;
    int need = 0;
    int have = 0;
};

// What a non-editable combo box shows of its current item: the edit field less the pixel of
// margin the styles leave on either side, against the text and the icon before it.
inline TextRoom comboRoom(const QComboBox* combo)
{
    if (combo->isEditable() || combo->currentText().isEmpty())
        return {};
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = combo->hasFrame();
    opt.currentText = combo->currentText();
    opt.currentIcon = combo->itemIcon(combo->currentIndex());
    opt.iconSize = combo->iconSize();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    int need = combo->fontMetrics().horizontalAdvance(opt.currentText);
    if (!opt.currentIcon.isNull())
        need += opt.iconSize.width() + 4;
    return {opt.currentText, need, field.width() - 2};
}

// A group box's title: the label the style places (with the check box of a checkable box) must
// end inside the box.
inline TextRoom groupTitleRoom(const QGroupBox* box)
{
    if (box->title().isEmpty())
        return {};
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    opt.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    // The style places the label by the alignment without regard to the box: its ends must lie
    // inside the box.
    return {box->title(), label.right() + 1 - std::min(label.left(), 0), box->width()};
}

// Every tab of a tab bar: what its text needs against the width the bar gives the tab (less when
// the bar elides it).
inline std::vector<TextRoom> tabRooms(const QTabBar* bar)
{
    std::vector<TextRoom> out;
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i).isEmpty() || !bar->isTabVisible(i))
            continue;
        // The text with the style's padding of a tab, as the bar's own size hint of a tab adds.
        int need = bar->fontMetrics().horizontalAdvance(bar->tabText(i))
                   + bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        if (!bar->tabIcon(i).isNull())
            need += bar->iconSize().width() + 4;
        out.push_back({bar->tabText(i), need, bar->tabRect(i).width()});
    }
    return out;
}

// The text of a label, check box, radio button, push or tool button, combo box or group box.
inline TextRoom textRoom(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || Qt::mightBeRichText(label->text()))
            return {};
        return {label->text(), label->sizeHint().width(), label->width()};
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const QString text = static_cast<const QAbstractButton*>(w)->text();
        if (text.isEmpty())
            return {};
        return {text, w->sizeHint().width(), w->width()};
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        if (button->text().isEmpty())
            return {};
        // Centred in the contents: the text and the icon beside it must fit (the style's own
        // minimum width, 80 px in Fusion, is no need of the text).
        int need = button->fontMetrics().horizontalAdvance(button->text());
        if (!button->icon().isNull())
            need += button->iconSize().width() + 4;
        return {button->text(), need, button->contentsRect().width()};
    }
    if (auto* tool = qobject_cast<const QToolButton*>(w)) {
        if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        // The width the button asks for holds its text, frame and padding (a style sheet's too)
        // and two spaces of slack; without the slack the style elides the text.
        const int slack = 2 * tool->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        return {tool->text(), tool->sizeHint().width() - slack, tool->width()};
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return comboRoom(combo);
    if (auto* box = qobject_cast<const QGroupBox*>(w))
        return groupTitleRoom(box);
    return {};
}

} // namespace app_test
