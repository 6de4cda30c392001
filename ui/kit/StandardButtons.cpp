/*
 * Dresses buttons from one constant table indexed by ButtonKind, whose rows pair a source text
 * with an icon name. The text and icon lookups both go through kindEntry, so an unknown kind ends
 * as an empty text and no icon instead of a read outside the table. Icons reach a button through
 * gf_setButtonIcon, whether a kind or a fold state chose them. gf_setupButton joins the pieces and
 * registers translatable text, so a button needs dressing only once.
 */
#include "ui/kit/StandardButtons.h"

#include "ui/kit/KitIcons.h"
#include "ui/kit/Translations.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QIcon>

#include <cstdlib>

namespace {

struct KindEntry {
    // The source text, which is also the key for the translation lookup; empty for a kind without
    // text.
    const char* text;
    const char* icon;
};

// The row number is the ButtonKind value, so the enum and this table must change together: BtnAdd
// is 12 and finds the "plus" row. The blank row holds the place of BtnIconSizeOnly (31); without
// it BtnAuto and the kinds after it would read the wrong row.
const KindEntry kKinds[] = {
    {QT_TRANSLATE_NOOP("QObject", "确定"), "apply"},
    {QT_TRANSLATE_NOOP("QObject", "取消"), ""},
    {QT_TRANSLATE_NOOP("QObject", "是"), ""},
    {QT_TRANSLATE_NOOP("QObject", "否"), ""},
    {QT_TRANSLATE_NOOP("QObject", "打开"), "file_open"},
    {QT_TRANSLATE_NOOP("QObject", "保存"), "file_save"},
    {QT_TRANSLATE_NOOP("QObject", "加载"), "restart"},
    {QT_TRANSLATE_NOOP("QObject", "导出"), "export"},
    {QT_TRANSLATE_NOOP("QObject", "导入"), "import"},
    {"ON", ""},
    {"OFF", ""},
    {QT_TRANSLATE_NOOP("QObject", "刷新"), "refresh"},
    {QT_TRANSLATE_NOOP("QObject", "添加"), "plus"},
    {QT_TRANSLATE_NOOP("QObject", "编辑"), "edit"},
    {QT_TRANSLATE_NOOP("QObject", "删除"), "minus"},
    {QT_TRANSLATE_NOOP("QObject", "清空"), "clear"},
    {QT_TRANSLATE_NOOP("QObject", "关闭"), "close"},
    {QT_TRANSLATE_NOOP("QObject", "选取"), "pick"},
    {QT_TRANSLATE_NOOP("QObject", "更新"), "set"},
    {QT_TRANSLATE_NOOP("QObject", "更新"), "update"},
    {QT_TRANSLATE_NOOP("QObject", "详情"), "information"},
    {QT_TRANSLATE_NOOP("QObject", "复制"), "copy"},
    {QT_TRANSLATE_NOOP("QObject", "粘贴"), "paste"},
    {QT_TRANSLATE_NOOP("QObject", "恢复"), "load"},
    {QT_TRANSLATE_NOOP("QObject", "默认"), "redo"},
    {QT_TRANSLATE_NOOP("QObject", "重置"), "redo"},
    {QT_TRANSLATE_NOOP("QObject", "应用"), "apply"},
    {QT_TRANSLATE_NOOP("QObject", "旋转"), "3d_rotate"},
    {QT_TRANSLATE_NOOP("QObject", "缩放"), "3d_scale"},
    {QT_TRANSLATE_NOOP("QObject", "平移"), "3d_move"},
    {QT_TRANSLATE_NOOP("QObject", "设置"), ""},
    {"", ""},
    {QT_TRANSLATE_NOOP("QObject", "自动"), ""},
    {QT_TRANSLATE_NOOP("QObject", "运行"), ""},
    {QT_TRANSLATE_NOOP("QObject", "停止"), ""},
};

const KindEntry* kindEntry(ButtonKind kind)
{
    // The upper bound follows the table: its 35 rows admit 0 to 34.
    if (kind < 0 || kind >= int(sizeof(kKinds) / sizeof(kKinds[0])))
        return nullptr;
    return &kKinds[kind];
}

} // namespace

QString gf_buttonText(ButtonKind kind)
{
    const KindEntry* entry = kindEntry(kind);
    if (!entry || !*entry->text)
        return QString();
    if (kind == BtnOn || kind == BtnOff)
        return QLatin1String(entry->text);
    return QCoreApplication::translate("QObject", entry->text);
}

QString gf_offChoiceText()
{
    // The third argument is the disambiguation, which is part of the lookup key beside the context
    // and the source text.
    return QCoreApplication::translate("QObject", "关闭", "a feature switched off");
}

QString gf_buttonIconName(ButtonKind kind)
{
    const KindEntry* entry = kindEntry(kind);
    return entry ? QLatin1String(entry->icon) : QString();
}

void gf_setKindIcon(QAbstractButton* button, ButtonKind kind, int size)
{
    gf_setButtonIcon(button, gf_buttonIconName(kind), size);
}

void gf_setButtonIcon(QAbstractButton* button, const QString& iconName, int size)
{
    if (!button)
        return;
    // Size 0 keeps the icon size the button already has; gf_markFoldButton relies on that.
    if (size > 0)
        button->setIconSize(QSize(size, size));
    // No name: the button shows no icon (an earlier one is removed).
    button->setIcon(iconName.isEmpty() ? QIcon() : QIcon(gf_iconResource(iconName)));
}

void gf_setupButton(QAbstractButton* button, ButtonKind kind, int iconSize, bool wide)
{
    if (!button)
        return;
    // Text and tooltip stay untouched here, and a size of 0 or less sets no icon either, which
    // leaves only the width step at the end.
    if (kind == BtnSet) {
        if (iconSize > 0)
            gf_setKindIcon(button, kind, iconSize);
    } else if (kind == BtnIconSizeOnly) {
        // Only the magnitude counts: -24 and 24 both give 24 x 24, and no icon is set or removed.
        const int side = std::abs(iconSize);
        button->setIconSize(QSize(side, side));
    } else {
        const QString text = gf_buttonText(kind);
        const KeptText which = iconSize < 0 ? KeptText::ToolTip : KeptText::Text;
        // BtnSave with -20 gets the tooltip and a 20 x 20 icon while its present text stays; with
        // 20 it gets text and icon; with 0 it gets the text and keeps whatever icon it had.
        if (iconSize < 0) {
            button->setToolTip(text);
            gf_setKindIcon(button, kind, -iconSize);
        } else {
            button->setText(text);
            if (iconSize != 0)
                gf_setKindIcon(button, kind, iconSize);
        }
        // Dressed once, often by a style pass: the text follows later language changes itself.
        const KindEntry* entry = kindEntry(kind);
        if (entry && *entry->text && kind != BtnOn && kind != BtnOff)
            gf_keepTranslated(button, which, "QObject", entry->text);
    }
    // Decided by the text the button really has now, so one dressed with a tooltip but still
    // carrying an earlier text does not shrink to 40.
    if (button->text().isEmpty())
        button->setFixedWidth(40);
    else if (wide)
        button->setFixedWidth(110);
}

void gf_markFoldButton(QAbstractButton* button, const QObject* current)
{
    if (!button)
        return;
    // A null current closes the section, since button is not null here.
    const bool open = button == current;
    gf_setButtonIcon(button, open ? QStringLiteral("tri_down") : QStringLiteral("tri_right"), 0);
    // Qt ignores setChecked on a button that is not checkable.
    button->setChecked(open);
}
