#pragma once

// What the end-to-end run checks in the texts and faces of the running program: texts that
// still hold Chinese with English chosen, shown texts their widget cuts off, and widgets that lie
// over their neighbours.

#include <QJsonArray>

// Every widget of the process (hidden ones and the menus included, the combo lists aside, whose
// items their combo gives): "where: text" for each text holding Chinese. The language names,
// written in their own scripts, are data.
QJsonArray gf_chineseTexts();

// The shown labels, check boxes, radio buttons, buttons, combo boxes, group box titles and tabs of
// the shown windows whose text needs more width than the widget has (tests/app/TextRoom.h), and
// the shown controls their frame cuts (outside a scroll area's view): {where, text, need, have}
// each, in pixels of width or of height.
QJsonArray gf_clippedTexts();

// The shown windows' widgets that their layout places side by side and that lie over each
// other: {where, over, common: [x, y, width, height] in the parent's coordinates} each.
QJsonArray gf_overlappingWidgets();
