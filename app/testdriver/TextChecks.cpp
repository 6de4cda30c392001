/*
 * Walks the live Qt widget tree and turns what it finds wrong with texts and layout into JSON
 * arrays. Each of the three entry points gathers afresh from QApplication and keeps nothing
 * between calls. The measuring of text room, the search for Chinese and the test for overlaps come
 * from the tests/app helpers. The clipping check adds a test of its own here: it follows a control
 * up through its parents to see how much of it they leave showing.
 */
#include "app/testdriver/TextChecks.h"

#include "tests/app/TextRoom.h"
#include "tests/app/TextWalker.h"
#include "tests/app/WidgetOverlaps.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <algorithm>

namespace {

// A control a user reads or works: cut by the frame it sits in, it hides part of its row.
bool isControl(const QWidget* w)
{
    // A label without text, such as a spacer or a picture, does not count, so a cut one is not
    // reported.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w);
}

// The part of the widget its parents leave inside themselves, in the widget's coordinates, up to
// its window or the viewport of a scroll area (which shows a part on purpose).
QRect shownByParents(const QWidget* w)
{
    // The rectangle moves up one parent at a time, in that parent's coordinates, and is cut by
    // each. A control 30 high at y 10 in a parent 32 high keeps rows 10 to 31, which is 22.
    QRect shown = w->rect();
    const QWidget* child = w;
    for (const QWidget* parent = w->parentWidget(); parent && !child->isWindow(); parent = parent->parentWidget()) {
        shown.translate(child->pos());
        const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
        // Returns before cutting by the viewport, so being scrolled partly out is not a fault,
        // while cuts by parents inside the scrolled content still count.
        if (area && area->viewport() == parent)
            return shown.translated(-w->mapTo(parent, QPoint(0, 0)));
        shown &= parent->rect();
        child = parent;
    }
    // Here child is the topmost widget reached, so the mapping undoes all the translations made on
    // the way up.
    return shown.translated(-w->mapTo(child, QPoint(0, 0)));
}

QJsonObject clipEntry(const QWidget* w, const QString& text, int need, int have)
{
    return QJsonObject{{QStringLiteral("where"), app_test::TextWalk::path(w)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("need"), need},
                       {QStringLiteral("have"), have}};
}

// Covers the same kinds as isControl; a kind added only there would be reported with an empty
// text.
QString shownText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    if (auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (auto* box = qobject_cast<const QAbstractSpinBox*>(w))
        return box->text();
    return QString();
}

} // namespace

QJsonArray gf_chineseTexts()
{
    app_test::TextWalk walk(app_test::gf_isDataText);
    // The combo list's container is a private Qt class, so it can only be recognised by its class
    // name.
    for (QWidget* widget : QApplication::allWidgets())
        if (!widget->window()->inherits("QComboBoxPrivateContainer"))
            walk.widget(widget);
    QJsonArray out;
    for (const QString& line : walk.chinese())
        out.append(line);
    return out;
}

QJsonArray gf_clippedTexts()
{
    QJsonArray out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->inherits("QTipLabel"))
            continue;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // A widget scrolled wholly out of view counts as visible but has an empty visible
            // region.
            if (!w->isVisible() || w->visibleRegion().isEmpty())
                continue;
            // A tab bar can give several entries, one for each tab that is too narrow.
            if (auto* bar = qobject_cast<const QTabBar*>(w))
                for (const app_test::TextRoom& tab : app_test::tabRooms(bar))
                    if (tab.need > tab.have + 1)
                        out.append(clipEntry(w, tab.text, tab.need, tab.have));
            const app_test::TextRoom room = app_test::textRoom(w);
            // One pixel of slack: need 81 in 80 passes, 82 is reported. A widget reported here
            // skips the frame test below.
            if (room.need > room.have + 1) {
                out.append(clipEntry(w, room.text, room.need, room.have));
                continue;
            }
            // A control its frame cuts (a row too low for it): the height it has against its own.
            if (isControl(w)) {
                const QRect shown = shownByParents(w);
                // Height goes first, and width is tested only when the height fits, so this test
                // adds at most one entry for a control.
                if (shown.height() < w->height() - 1)
                    out.append(clipEntry(w, shownText(w), w->height(), std::max(shown.height(), 0)));
                else if (shown.width() < w->width() - 1)
                    out.append(clipEntry(w, shownText(w), w->width(), std::max(shown.width(), 0)));
            }
        }
    }
    return out;
}

QJsonArray gf_overlappingWidgets()
{
    QJsonArray out;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->inherits("QTipLabel"))
            continue;
        for (const app_test::WidgetOverlap& o : app_test::gf_overlappingSiblings(window)) {
            const QRect& c = o.common;
            out.append(QJsonObject{{QStringLiteral("where"), app_test::TextWalk::path(o.first)},
                                   {QStringLiteral("over"), app_test::TextWalk::path(o.second)},
                                   {QStringLiteral("common"), QJsonArray{c.x(), c.y(), c.width(), c.height()}}});
        }
    }
    return out;
}
