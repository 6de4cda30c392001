#pragma once

// Combo boxes filled from id maps or lists, with the id as item data (Qt::UserRole).

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;

// Ids with their display texts, in ascending id order.
class ComboItemMap : public QMap<int, QString> {
public:
    using QMap<int, QString>::QMap;
    // The list index as id, the string as text.
    void assignList(const QStringList& list);
};

// Refills the combo. index < 0 keeps the current position; an index past the new items
// selects the first. With emitActivated the combo emits activated(int) for the new current
// item, as on a user's choice.
void gf_fillComboFromMap(QComboBox* combo, const ComboItemMap& items, int index, bool emitActivated);
void gf_fillComboFromList(QComboBox* combo, const QStringList& list, bool emitActivated);
// Makes current the first item whose data equals value; no change when none does.
void gf_selectComboData(QComboBox* combo, const QVariant& value);

// An item text that carries an icon name in front of the text.
QString gf_iconItemText(const QString& icon, const QString& text);
// (icon, text) of such a text; (empty, the whole text) when it carries no icon name.
QPair<QString, QString> gf_splitIconText(const QString& text);
