#pragma once

// Writes Qt style-sheet text rule by rule. Colours are "#rrggbb" texts, lengths "%1px".

#include <QString>
#include <QStringList>

struct StyleSheetBuilder {
    QString sheet;
    // Opens every rule: a widget class name such as "QPushButton".
    QString selector;

    StyleSheetBuilder() = default;
    explicit StyleSheetBuilder(const QString& selectorText) : selector(selectorText) {}

    void beginRule();
    // selector::name{
    void beginSubRule(const QString& name);
    // selector::subControl:state{
    void beginSubStateRule(const QString& subControl, const QString& state);
    // selector::first:second:...{
    void beginPseudoRule(const QStringList& names);
    void endRule();

    // Appends nothing when the value is empty.
    void addProperty(const QString& name, const QString& value);
    void addBackground(const QString& value);
    void addColor(const QString& value);
    void addFont(const QString& family, int size);
    // padding:vertical right vertical left
    void addPadding(int vertical, int right, int left);
    // Width 0 writes border:none, a positive width a solid border; a negative width writes no
    // border, so that only the colour and image of an inherited border change (or, with a
    // positive radius, only the radius).
    void addBorder(int width, int radius, const QString& colour, const QString& image);
    void addBorderRgb(int width, int radius, int red, int green, int blue);
    void addDashedBorder(int width, const QString& colour);
};

// Keywords callers pass to the builder: 0 "arial" ... 13 "color"; empty for other indices.
QString gf_styleWord(int index);
// The UTF-8 text decoded, followed by text.
QString gf_utf8Concat(const char* utf8, const QString& text);
