#pragma once

// Helpers a form calls while it builds or restyles itself. The walkers look at the direct
// children of the parent only, in their order, unless said otherwise.

#include <QString>

class QAbstractButton;
class QLabel;
class QObject;
class QWidget;

// Slot body for a group of check boxes of which one must stay checked: when the last one was
// unchecked, a sending QCheckBox is checked again (other senders are left).
void gf_keepOneChecked(QObject* sender, bool checked, QAbstractButton* first, QAbstractButton* second,
                       QAbstractButton* third = nullptr);

// Fixed height for tool buttons, radio buttons, check boxes, combo and spin boxes, line edits,
// progress bars, push buttons (auto-default turned off), labels whose vertical policy is
// Preferred and horizontal sliders.
void gf_setChildHeights(QWidget* parent, int height);
// Labels and buttons get their own text as tooltip; group boxes and the pages of stacked
// widgets are walked in turn.
void gf_setChildTooltips(QWidget* parent);
// Note the order: maximum before minimum.
void gf_setChildSpinRanges(QWidget* parent, int max, int min, int step);
void gf_setChildDoubleSpinRanges(QWidget* parent, int decimals, double max, double min, double step);
// The caption "<text>|<unit symbol>" (gf_unitSymbol); another code gives an empty symbol.
void gf_setUnitLabel(QLabel* label, int unitCode);
// Labels whose object name starts with prefix get gf_setUnitLabel.
void gf_setPrefixedLabelUnits(QObject* parent, const QString& prefix, int unitCode);
// Puts a unit or note behind a caption: "<text>|<suffix>", an earlier suffix replaced; an empty
// label gets the suffix alone. A "|" in first place belongs to the caption.
void gf_setLabelSuffix(QLabel* label, const QString& suffix);
