/*
 * Appends style-sheet text to sheet piece by piece, without line breaks. A caller opens a rule
 * with one of the begin functions, adds properties and closes it with endRule; keeping that order
 * is the caller's part. The property helpers all end in addProperty, which drops empty values.
 */
#include "ui/kit/StyleSheetBuilder.h"

#include "foundation/DateUnitColor.h"

namespace {

QString pixels(int value)
{
    return QStringLiteral("%1px").arg(value);
}

} // namespace

void StyleSheetBuilder::beginRule()
{
    sheet += selector;
    sheet += QLatin1Char('{');
}

void StyleSheetBuilder::beginSubRule(const QString& name)
{
    beginPseudoRule({name});
}

void StyleSheetBuilder::beginSubStateRule(const QString& subControl, const QString& state)
{
    beginPseudoRule({subControl, state});
}

// One colon is written up front and one before each name, so the first name gets two: QTreeWidget
// with "branch" and "has-siblings" becomes QTreeWidget::branch:has-siblings{.
void StyleSheetBuilder::beginPseudoRule(const QStringList& names)
{
    sheet += selector;
    sheet += QLatin1Char(':');
    for (const QString& name : names) {
        sheet += QLatin1Char(':');
        sheet += name;
    }
    sheet += QLatin1Char('{');
}

void StyleSheetBuilder::endRule()
{
    sheet += QLatin1Char('}');
}

void StyleSheetBuilder::addProperty(const QString& name, const QString& value)
{
    // Lets a caller pass QString() for a part it wants left out, as addBorder does with a missing
    // colour or image.
    if (value.isEmpty())
        return;
    sheet += name;
    sheet += QLatin1Char(':');
    sheet += value;
    sheet += QLatin1Char(';');
}

void StyleSheetBuilder::addBackground(const QString& value)
{
    addProperty(QStringLiteral("background"), value);
}

void StyleSheetBuilder::addColor(const QString& value)
{
    addProperty(QStringLiteral("color"), value);
}

void StyleSheetBuilder::addFont(const QString& family, int size)
{
    addProperty(QStringLiteral("font-family"), family);
    addProperty(QStringLiteral("font-size"), pixels(size));
}

// The vertical value is used twice: 2, 20, 30 gives padding:2px 20px 2px 30px;.
void StyleSheetBuilder::addPadding(int vertical, int right, int left)
{
    addProperty(QStringLiteral("padding"),
                QStringLiteral("%1 %2 %1 %3").arg(pixels(vertical), pixels(right), pixels(left)));
}

// Width 1, radius 3 and "#a0a0a0" give border:1px solid #a0a0a0;border-radius:3px;. The image
// counts only when the width is negative and the radius is not positive.
void StyleSheetBuilder::addBorder(int width, int radius, const QString& colour, const QString& image)
{
    if (width == 0)
        addProperty(QStringLiteral("border"), QStringLiteral("none"));
    else if (width > 0)
        addProperty(QStringLiteral("border"), QStringLiteral("%1 solid %2").arg(pixels(width), colour));
    if (radius > 0) {
        addProperty(QStringLiteral("border-radius"), pixels(radius));
    } else if (width < 0) {
        addProperty(QStringLiteral("border-color"), colour);
        addProperty(QStringLiteral("border-image"), image);
    }
}

void StyleSheetBuilder::addBorderRgb(int width, int radius, int red, int green, int blue)
{
    addBorder(width, radius, gf_colorHexText(red, green, blue), QString());
}

void StyleSheetBuilder::addDashedBorder(int width, const QString& colour)
{
    addProperty(QStringLiteral("border"), QStringLiteral("%1 dashed %2").arg(pixels(width), colour));
}

QString gf_styleWord(int index)
{
    // Callers ask by number, so the order is fixed: the sheets use 0 as font family, 1 as a
    // property name and 2 as a value.
    static const char* const words[] = {
        "arial", "image", "none", "item", "icon", "selected", "read-only",
        "checked", "unchecked", "enabled", "disabled", "hover", "focus", "color",
    };
    if (index < 0 || index >= int(sizeof(words) / sizeof(words[0])))
        return QString();
    return QLatin1String(words[index]);
}

QString gf_utf8Concat(const char* utf8, const QString& text)
{
    return QString::fromUtf8(utf8) + text;
}
