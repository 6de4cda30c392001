/*
 * Fills combo boxes from id maps; a list is first turned into a map whose ids are the list
 * positions. Each item carries its id as data, which gf_selectComboData searches. A text may hold
 * an icon name and a display text joined by a marker: gf_iconItemText joins them and the fill
 * splits them again.
 */
#include "ui/kit/ComboFills.h"

#include "ui/kit/KitIcons.h"

#include <QComboBox>
#include <QIcon>
#include <QSignalBlocker>

namespace {

const QString kIconMarker = QStringLiteral("#!@$");

} // namespace

void ComboItemMap::assignList(const QStringList& list)
{
    clear();
    for (int i = 0; i < list.size(); ++i)
        insert(i, list[i]);
}

void gf_fillComboFromMap(QComboBox* combo, const ComboItemMap& items, int index, bool emitActivated)
{
    if (!combo)
        return;
    // The position is read before clear(), which would lose it.
    if (index < 0)
        index = combo->count() == 0 ? 0 : combo->currentIndex();
    {
        // Clearing and refilling change the current item several times; the blocker keeps
        // listeners from seeing these passing states. It ends with this block, so that activated
        // can be emitted below.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            const QString text = it.value().simplified();
            // Blank texts are skipped, so position and id can differ: ids 0 "A", 1 "" and 2 "B"
            // put id 2 at position 1.
            if (text.isEmpty())
                continue;
            const QPair<QString, QString> split = gf_splitIconText(text);
            if (split.first.isEmpty())
                combo->addItem(QIcon(), text, it.key());
            else
                combo->addItem(QIcon(gf_iconResource(split.first)), split.second, it.key());
        }
        combo->setCurrentIndex(index < combo->count() ? index : 0);
    }
    // Read back: on an empty combo no item became current, and listeners must not be told
    // of one.
    const int current = combo->currentIndex();
    if (emitActivated && current >= 0)
        emit combo->activated(current);
}

void gf_fillComboFromList(QComboBox* combo, const QStringList& list, bool emitActivated)
{
    ComboItemMap items;
    items.assignList(list);
    gf_fillComboFromMap(combo, items, -1, emitActivated);
}

void gf_selectComboData(QComboBox* combo, const QVariant& value)
{
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i, Qt::UserRole) == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

QString gf_iconItemText(const QString& icon, const QString& text)
{
    return icon + kIconMarker + text;
}

QPair<QString, QString> gf_splitIconText(const QString& text)
{
    if (text.contains(kIconMarker)) {
        const QStringList parts = text.split(kIconMarker, Qt::SkipEmptyParts);
        if (parts.size() >= 2)
            return {parts[0], parts[1]};
    }
    return {QString(), text};
}
