/*
 * Reads the strings of a widget, its items, menus and actions through Qt's getters and funnels
 * each one through text(), which decides whether it is kept. widget() starts the work for a single
 * widget and does not descend to child widgets, so a caller has to hand in each widget it wants
 * covered. It builds a name from path() and passes it down to action(), menu() and model(), which
 * extend it. Findings gather in the walk over all calls, and chinese() and report() read them at
 * the end.
 */
#pragma once

// Collects the texts a widget shows (its own, its items', headers' and actions') and keeps those
// that still hold Chinese characters, each named by where it was found.

#include "foundation/SettingsFiles.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBox>
#include <QWidget>

#include <functional>
#include <utility>

namespace app_test {

// CJK ideographs, their punctuation and the full-width forms.
inline bool gf_hasChinese(const QString& text)
{
    // One hit is enough, so mixed text counts too: "微" is U+5FAE and falls in the second range, a
    // full-width colon is U+FF1A and falls in the last. The loop sees UTF-16 units, and surrogates
    // lie outside all four ranges. Empty text gives false.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF)
            || (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// Texts that are data, not the program's own: the languages named in their own scripts and the
// design note of the tool dock's button holder, which is never shown. The font buttons are not:
// they name the family the system draws, never the uninstalled default "微软雅黑".
inline bool gf_isDataText(const QString& where, const QString& text)
{
    // Only a text that equals a language name as a whole is data; the same name inside a longer
    // sentence is still reported.
    for (int language = 0; language < 28; ++language)
        if (text == gf_languageName(language))
            return true;
    // Relies on the naming in widget() and path(): the label's object name is "label", its
    // parent's is "wgt_hide_tools", and " text" marks its shown text. The label's tooltip ends
    // differently and is not exempt.
    return where.endsWith(QStringLiteral("wgt_hide_tools/label text"));
}

class TextWalk {
public:
    // Texts the filter accepts are data, not the program's own, and are left alone.
    using Filter = std::function<bool(const QString& where, const QString& text)>;

    // Without a filter every Chinese text is kept; text() tests for the empty function first,
    // because calling one throws.
    explicit TextWalk(Filter isData = Filter()) : m_isData(std::move(isData)) {}

    // One text under a name; kept when it holds Chinese.
    void text(const QString& where, const QString& shown)
    {
        // Empty and non-Chinese texts end here, so callers pass whatever a getter returns, and the
        // filter sees only texts that hold Chinese.
        if (!gf_hasChinese(shown) || (m_isData && m_isData(where, shown)))
            return;
        // Place and text together form the key: the same text in two differently named places
        // gives two lines, while a header whose tooltip repeats its caption gives one.
        const QString line = where + QStringLiteral(": ") + shown;
        if (!m_seen.contains(line)) {
            m_seen.insert(line);
            m_chinese << line;
        }
    }

    void action(const QString& where, const QAction* a)
    {
        // Also the prefix for a submenu, so names grow with the nesting. An action without an
        // object name leaves that part blank.
        const QString at = where + QStringLiteral(" action ") + a->objectName();
        text(at + QStringLiteral(" text"), a->text());
        // Qt derives the tooltip from the action's text when none was set, so one untranslated
        // action can give two lines.
        text(at + QStringLiteral(" tooltip"), a->toolTip());
        text(at + QStringLiteral(" status tip"), a->statusTip());
        if (a->menu())
            menu(at, a->menu());
    }

    void menu(const QString& where, const QMenu* m)
    {
        text(where + QStringLiteral(" menu title"), m->title());
        for (const QAction* a : m->actions())
            action(where, a);
    }

    void model(const QString& where, const QAbstractItemModel* m, const QModelIndex& parent = QModelIndex())
    {
        // A view may have no model set.
        if (!m)
            return;
        // Headers belong to the whole model, so they are read at the top level only and not again
        // for each branch.
        if (!parent.isValid()) {
            for (int c = 0; c < m->columnCount(); ++c)
                for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
                    text(where + QStringLiteral(" header %1").arg(c),
                         m->headerData(c, Qt::Horizontal, role).toString());
            for (int r = 0; r < m->rowCount(); ++r)
                for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
                    text(where + QStringLiteral(" row header %1").arg(r),
                         m->headerData(r, Qt::Vertical, role).toString());
        }
        for (int r = 0; r < m->rowCount(parent); ++r)
            for (int c = 0; c < m->columnCount(parent); ++c) {
                const QModelIndex i = m->index(r, c, parent);
                for (int role : {Qt::DisplayRole, Qt::ToolTipRole})
                    text(where + QStringLiteral(" item %1,%2").arg(r).arg(c), m->data(i, role).toString());
                // Children hang on column 0 by Qt's convention for trees. The name passed on is
                // unchanged, so a child at 0,0 is named like the top item at 0,0, and equal texts
                // in both places merge into one line.
                if (c == 0 && m->hasChildren(i))
                    model(where, m, i);
            }
    }

    void widget(const QWidget* w)
    {
        const QString at = path(w);
        text(at + QStringLiteral(" window title"), w->windowTitle());
        text(at + QStringLiteral(" tooltip"), w->toolTip());
        text(at + QStringLiteral(" status tip"), w->statusTip());
        text(at + QStringLiteral(" what's this"), w->whatsThis());
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            text(at + QStringLiteral(" text"), b->text());
        if (auto* l = qobject_cast<const QLabel*>(w))
            text(at + QStringLiteral(" text"), l->text());
        if (auto* g = qobject_cast<const QGroupBox*>(w))
            text(at + QStringLiteral(" title"), g->title());
        if (auto* c = qobject_cast<const QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i) {
                text(at + QStringLiteral(" item %1").arg(i), c->itemText(i));
                text(at + QStringLiteral(" item tooltip %1").arg(i), c->itemData(i, Qt::ToolTipRole).toString());
            }
            // The edit field can hold a text that is none of the items.
            if (c->isEditable())
                text(at + QStringLiteral(" edit text"), c->currentText());
        }
        if (auto* e = qobject_cast<const QLineEdit*>(w)) {
            text(at + QStringLiteral(" placeholder"), e->placeholderText());
            // In a writable field the text is input, so only a read-only one counts as shown by
            // the program.
            if (e->isReadOnly())
                text(at + QStringLiteral(" text"), e->text());
        }
        if (auto* e = qobject_cast<const QTextEdit*>(w)) {
            text(at + QStringLiteral(" placeholder"), e->placeholderText());
            text(at + QStringLiteral(" text"), e->toPlainText());
        }
        if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) {
            text(at + QStringLiteral(" placeholder"), e->placeholderText());
            text(at + QStringLiteral(" text"), e->toPlainText());
        }
        if (auto* s = qobject_cast<const QAbstractSpinBox*>(w))
            text(at + QStringLiteral(" special value"), s->specialValueText());
        // The common base class has no getters for these, hence the lookup by name. A box without
        // such a property, such as a date edit, yields an invalid variant and thus an empty text.
        if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
            // Integer and real boxes both have these properties.
            text(at + QStringLiteral(" prefix"), s->property("prefix").toString());
            text(at + QStringLiteral(" suffix"), s->property("suffix").toString());
        }
        if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i) {
                text(at + QStringLiteral(" tab %1").arg(i), t->tabText(i));
                text(at + QStringLiteral(" tab tooltip %1").arg(i), t->tabToolTip(i));
            }
        if (auto* t = qobject_cast<const QToolBox*>(w))
            for (int i = 0; i < t->count(); ++i) {
                text(at + QStringLiteral(" page %1").arg(i), t->itemText(i));
                text(at + QStringLiteral(" page tooltip %1").arg(i), t->itemToolTip(i));
            }
        if (auto* p = qobject_cast<const QProgressBar*>(w))
            text(at + QStringLiteral(" format"), p->format());
        // Reads the model from its root, whatever part of it the view displays.
        if (auto* v = qobject_cast<const QAbstractItemView*>(w))
            model(at, v->model());
        if (auto* m = qobject_cast<const QMenu*>(w))
            menu(at, m);
        // For a menu these are the actions menu() has just visited under the same name; the check
        // for seen lines drops the repeats.
        for (const QAction* a : w->actions())
            action(at, a);
    }

    const QStringList& chinese() const { return m_chinese; }
    QString report() const
    {
        // arg() fills in the heading alone; the findings are appended afterwards, so a "%1" inside
        // a found text stays as it is.
        return QStringLiteral("%1 texts still hold Chinese:\n").arg(m_chinese.size())
               + m_chinese.join(QLatin1Char('\n'));
    }

    // The widget's place: the object names (else class names) from its window down.
    static QString path(const QWidget* w)
    {
        QStringList names;
        for (const QObject* o = w; o; o = o->parent()) {
            names.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                     : o->objectName());
            // The window's own name is already in the list here. Stopping at it keeps a dialog's
            // path free of the window that is its parent.
            if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow())
                break;
        }
        return names.join(QLatin1Char('/'));
    }

private:
    Filter m_isData;
    // Holds the same lines as m_chinese for quick lookup; the list keeps the order in which they
    // were found.
    QSet<QString> m_seen;
    QStringList m_chinese;
};

} // namespace app_test
