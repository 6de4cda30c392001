/*
 * Asks for colours and fonts with the Qt dialogs and shows the result on the caller's widgets. The
 * pickers work on a copy and write the caller's value only after acceptance, then call the
 * matching show function. gf_pickColor adapts the colour picker to bytes, and gf_pickAppFont
 * carries the font picker's result into UiSettings and the application. Colours are applied by
 * replacing the widget's whole style sheet, so a sheet set on it before is lost.
 */
#include "ui/kit/Pickers.h"

#include "foundation/DateUnitColor.h"
#include "foundation/UiSettings.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheetBuilder.h"
#include "ui/kit/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>

bool gf_pickButtonColor(QWidget* button, QColor& colour)
{
    const QColor chosen = QColorDialog::getColor(colour, nullptr, QString(), QColorDialog::ColorDialogOptions());
    // A cancelled dialog returns an invalid colour. Choosing the old colour again also gives
    // false, so true means a real change.
    if (!chosen.isValid() || chosen == colour)
        return false;
    colour = chosen;
    gf_setColorButton(button, colour, 0);
    return true;
}

bool gf_pickColor(QWidget* button, uint8_t rgba[4])
{
    if (!rgba)
        return false;
    // The stored alpha is not offered to the dialog. It survives a cancel: {10, 20, 30, 128} keeps
    // its 128 unless a new colour is chosen.
    QColor colour(rgba[0], rgba[1], rgba[2], 255);
    if (!gf_pickButtonColor(button, colour))
        return false;
    rgba[0] = uint8_t(colour.red());
    rgba[1] = uint8_t(colour.green());
    rgba[2] = uint8_t(colour.blue());
    rgba[3] = 255;
    return true;
}

void gf_setColorButton(QWidget* button, const QColor& colour, int radius)
{
    if (!button)
        return;
    StyleSheetBuilder b(QStringLiteral("QAbstractButton"));
    b.beginRule();
    b.addBackground(gf_colorHexText(colour.red(), colour.green(), colour.blue()));
    b.addBorder(0, radius, QString(), QString());
    b.endRule();
    button->setStyleSheet(b.sheet);
    button->setToolTip(QObject::tr("点击更改颜色"));
    gf_keepTranslated(button, KeptText::ToolTip, "QObject", "点击更改颜色");
}

namespace {

std::function<bool(QFont&)>& fontDialogHook()
{
    // Created on first use, so setting a hook does not depend on the order in which statics are
    // initialised.
    static std::function<bool(QFont&)> hook;
    return hook;
}

} // namespace

void gf_setFontDialogHook(std::function<bool(QFont&)> hook)
{
    fontDialogHook() = std::move(hook);
}

bool gf_pickFont(QAbstractButton* button, QLabel* label, QFont& font)
{
    bool accepted = false;
    // The hook may change this copy and still refuse; the caller's font then stays as it was.
    QFont chosen = font;
    if (fontDialogHook())
        accepted = fontDialogHook()(chosen);
    else
        chosen = QFontDialog::getFont(&accepted, font, nullptr, QString(), QFontDialog::FontDialogOptions());
    if (!accepted)
        return false;
    font = chosen;
    gf_showFont(button, label, font);
    return true;
}

void gf_showFont(QAbstractButton* button, QLabel* label, const QFont& font)
{
    if (button)
        button->setText(font.family());
    if (label)
        label->setText(QString::number(font.pointSize()));
}

QString gf_installedFontFamily(const QString& family)
{
    // The match ignores case and returns the family as the caller spelled it.
    if (QFontDatabase().families().contains(family, Qt::CaseInsensitive))
        return family;
    return QFontInfo(QFont(family)).family();
}

void gf_pickAppFont(QAbstractButton* button, QLabel* label)
{
    UiSettings& ui = UiSettings::instance();
    // A stored size of 0 (never chosen) stands for the application's own size.
    const int storedSize = ui.font_size > 0 ? ui.font_size : QApplication::font().pointSize();
    QFont font(ui.font_name, storedSize);
    if (!gf_pickFont(button, label, font))
        return;
    // With 9 stored and 12 chosen, confirming stores 12, while declining puts the font back to 9
    // and still keeps the new family. When the size is unchanged font_size is not written, so a
    // stored 0 stays 0.
    if (font.pointSize() != storedSize) {
        if (MessageDialogUI::askConfirm(QObject::tr("改变字号可能会造成部分界面显示异常，确定要更改字号吗?"), 1, BtnOk, 0)) {
            ui.font_size = int16_t(font.pointSize());
        } else {
            font.setPointSize(storedSize);
            // The label would otherwise show the size that was just declined.
            gf_showFont(button, label, font);
        }
    }
    ui.font_name = font.family();
    QApplication::setFont(font);
    MessageDialogUI::showMessage(QObject::tr("部分显示需要重启软件才能生效"), 0, 0);
}

QString gf_setLabelColor(QLabel* label, int red, int green, int blue)
{
    StyleSheetBuilder b(QStringLiteral("QLabel"));
    b.beginRule();
    b.addBackground(QStringLiteral("transparent"));
    b.addColor(gf_colorHexText(red, green, blue));
    b.endRule();
    // Without a label the sheet is still built and returned.
    if (label)
        label->setStyleSheet(b.sheet);
    return b.sheet;
}
