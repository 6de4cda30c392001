#pragma once

// Standard buttons dressed by kind: text, tooltip, icon and width.

#include <QString>

class QAbstractButton;
class QObject;

// Any other value has an empty text and no icon.
enum ButtonKind : int {
    BtnOk = 0,
    BtnCancel = 1,
    BtnYes = 2,
    BtnNo = 3,
    BtnOpen = 4,
    BtnSave = 5,
    BtnLoad = 6,
    BtnExport = 7,
    BtnImport = 8,
    BtnOn = 9,
    BtnOff = 10,
    BtnRefresh = 11,
    BtnAdd = 12,
    BtnEdit = 13,
    BtnDelete = 14,
    BtnClear = 15,
    BtnClose = 16,
    BtnPick = 17,
    BtnSet = 18, // icon only
    BtnUpdate = 19,
    BtnDetails = 20,
    BtnCopy = 21,
    BtnPaste = 22,
    BtnRestore = 23,
    BtnDefault = 24,
    BtnReset = 25,
    BtnApply = 26,
    BtnRotate = 27,
    BtnScale = 28,
    BtnMove = 29,
    BtnSettings = 30,
    BtnIconSizeOnly = 31,
    BtnAuto = 32,
    BtnRun = 33,
    BtnStop = 34,
};

// The kind's text, translated (but "ON" and "OFF").
QString gf_buttonText(ButtonKind kind);
// "关闭" as the choice that turns a feature off (English "Off"), translated apart from the
// Close button of the same Chinese text.
QString gf_offChoiceText();
// Empty for kinds without an icon.
QString gf_buttonIconName(ButtonKind kind);
// Icon size size x size when size > 0; the kind's icon (none for a kind without one).
void gf_setKindIcon(QAbstractButton* button, ButtonKind kind, int size);
void gf_setButtonIcon(QAbstractButton* button, const QString& iconName, int size);
// iconSize < 0: icon only, the text as tooltip; 0: text only; > 0: text and icon.
// A button left without text gets the width 40, otherwise wide gives 110.
void gf_setupButton(QAbstractButton* button, ButtonKind kind, int iconSize, bool wide);
// The button of a collapsible section: open ("tri_down", checked) when it is current, closed
// ("tri_right", unchecked) otherwise.
void gf_markFoldButton(QAbstractButton* button, const QObject* current);
