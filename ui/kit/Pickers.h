#pragma once

// Colour and font pickers that show their value on a button, and coloured labels.
// A cancelled dialog is a result, not an error: the pickers return false and leave their
// arguments as they were.

#include <QColor>
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

// Asks for a colour; on a new one stores it, paints the button with it and returns true.
bool gf_pickButtonColor(QWidget* button, QColor& colour);
// The same for a colour held as bytes red, green, blue, alpha; alpha becomes 255.
bool gf_pickColor(QWidget* button, uint8_t rgba[4]);
// Paints the button with the colour without a dialog; corners rounded when radius > 0.
void gf_setColorButton(QWidget* button, const QColor& colour, int radius);
// Asks for a font; when accepted stores it and shows it (family on the button, point size
// on the label when there is one).
bool gf_pickFont(QAbstractButton* button, QLabel* label, QFont& font);
void gf_showFont(QAbstractButton* button, QLabel* label, const QFont& font);
// The family as the system has it: a stored family that is not installed (the default
// "微软雅黑" on most systems) gives the family the font system draws in its place, which is
// what a font button shows and what the program draws with.
QString gf_installedFontFamily(const QString& family);
// While set, gf_pickFont hands the starting font to the hook instead of the font dialog: the
// hook changes it and returns whether it was accepted (tests). An empty function removes it.
void gf_setFontDialogHook(std::function<bool(QFont&)> hook);
// The settings dock's application font: asks for a font starting from the settings
// "font_name" and "font_size". A new size is kept only when the user confirms it; the family is
// always kept. The font becomes the application font and a notice says that some views follow
// after a restart. Nothing changes when the dialog is cancelled.
void gf_pickAppFont(QAbstractButton* button, QLabel* label);
// Sets and returns a transparent label sheet with the colour as text colour.
QString gf_setLabelColor(QLabel* label, int red, int green, int blue);
