/*
 * Hosts the export, settings and slice-buffer pages in one docked tool and chooses between them
 * with radio buttons that stay hidden. Entry points such as toSavePart() click the matching button
 * and emit toggleTool(true); the click runs execChangeType_, which switches the stack and
 * announces the button. The pages report back through the same slot, where a false value hides the
 * tool. The checked button is the record of the choice, and both the page and the icon follow from
 * it.
 */
#include "ui/views/DockedToolUI.h"

#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/BufferDockUI.h"
#include "ui/views/ExportDockUI.h"
#include "ui/views/SettingDockUI.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

DockedToolUI::DockedToolUI(QWidget* parent) : ToolUI_Interface(parent)
{
    resize(535, 212);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(5, 5, 5, 5);
    wgt_hide_tools = new QWidget(this);
    wgt_hide_tools->setObjectName(QStringLiteral("wgt_hide_tools"));
    column->addWidget(wgt_hide_tools);
    auto* hidden = new QVBoxLayout(wgt_hide_tools);
    hidden->setObjectName(QStringLiteral("verticalLayout_2"));
    hidden->setSpacing(0);
    hidden->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(QStringLiteral("注意：此控件内的所有单选按钮都会被隐藏"), wgt_hide_tools);
    label->setObjectName(QStringLiteral("label"));
    hidden->addWidget(label);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(5);
    hidden->addLayout(grid);
    // The radio buttons share one parent, so Qt keeps them exclusive and checking one clears the
    // others; checkedButton() relies on this.
    const auto radio = [this, grid](QRadioButton*& target, const char* name, int row, int col, const char* icon) {
        target = new QRadioButton(wgt_hide_tools);
        target->setObjectName(QLatin1String(name));
        target->setIcon(QIcon(QLatin1String(icon)));
        grid->addWidget(target, row, col);
    };
    radio(rdb_save_part, "rdb_save_part", 0, 0, ":/icons/part_3d.png");
    radio(rdb_setting, "rdb_setting", 0, 1, ":/icons/setting.png");
    radio(rdb_save_slice, "rdb_save_slice", 1, 0, ":/icons/param_slice.png");
    radio(rdb_save_param, "rdb_save_param", 1, 1, ":/icons/param_view.png");
    radio(rdb_slic_buff, "rdb_slic_buff", 2, 0, ":/icons/restart.png");
    stkw_dock = new StackWidgetUI(this);
    stkw_dock->setObjectName(QStringLiteral("stkw_dock"));
    column->addWidget(stkw_dock);
    tab_save = new ExportDockUI;
    tab_save->setObjectName(QStringLiteral("tab_save"));
    tab_setting = new SettingDockUI;
    tab_setting->setObjectName(QStringLiteral("tab_setting"));
    tab_buffer = new BufferDockUI;
    tab_buffer->setObjectName(QStringLiteral("tab_buffer"));
    stkw_dock->addWidget(tab_save);
    stkw_dock->addWidget(tab_setting);
    stkw_dock->addWidget(tab_buffer);

    // Three buttons lead to the same export page. The page alone would not tell them apart, so the
    // icon and the announcement come from the button.
    StackWidgetUI::bindPage(stkw_dock, rdb_save_part, tab_save);
    StackWidgetUI::bindPage(stkw_dock, rdb_save_slice, tab_save);
    StackWidgetUI::bindPage(stkw_dock, rdb_save_param, tab_save);
    StackWidgetUI::bindPage(stkw_dock, rdb_setting, tab_setting);
    StackWidgetUI::bindPage(stkw_dock, rdb_slic_buff, tab_buffer);
    initTexts();
    initStyles();
    initConnects();
    // A direct call has no sender, so passing true is what keeps this from being taken for a
    // page's close request.
    execChangeType_(true);
}

void DockedToolUI::initTexts()
{
    // The tooltips double as the pages' titles.
    rdb_save_part->setToolTip(tr("导出零件数据"));
    rdb_setting->setToolTip(tr("软件配置选项"));
    rdb_save_slice->setToolTip(tr("导出切片数据"));
    rdb_save_param->setToolTip(tr("导出参数设置"));
    rdb_slic_buff->setToolTip(tr("管理切片缓存"));
}

void DockedToolUI::initStyles()
{
    // The hidden buttons still work, because click() needs an enabled button, not a visible one.
    wgt_hide_tools->hide();
}

void DockedToolUI::initConnects()
{
    // clicked() is also emitted when the button was already checked, so opening the same page
    // again still announces it; toggled() would stay silent.
    for (QRadioButton* button : {rdb_save_part, rdb_save_slice, rdb_save_param, rdb_setting, rdb_slic_buff})
        connect(button, &QRadioButton::clicked, this, &DockedToolUI::execChangeType_);
    // The pages share this slot with the buttons: false hides the tool, while true goes on to
    // select and announce the checked button's page.
    connect(tab_save, &ExportDockUI::updateDock, this, &DockedToolUI::execChangeType_);
    connect(tab_setting, &SettingDockUI::closeDock, this, &DockedToolUI::execChangeType_);
    connect(tab_setting, &SettingDockUI::syncUser, this, &DockedToolUI::syncSets);
    connect(tab_buffer, &BufferDockUI::closeDock, this, &DockedToolUI::execChangeType_);
    // The pointer passed on refers to an entry in tab_buffer->entries, so it must not be used
    // after the next refreshEntries().
    connect(tab_buffer, &BufferDockUI::loadBuffer, this, &DockedToolUI::loadBuffer);
}

int DockedToolUI::fixedHeight() const
{
    // The page and the tool's own margins around it: the frame's allowance covers only its title
    // row and border, so without them the page lost their 10 px and its last row was cut.
    const QWidget* page = stkw_dock->currentWidget();
    if (!page)
        return 0;
    const QMargins margins = layout()->contentsMargins();
    // For example, a page hint of 202 gives 212 with the 5 px margins above and below.
    return page->sizeHint().height() + margins.top() + margins.bottom();
}

// Returns null while no bound button is checked; execChangeType_ then leaves the page as it is,
// and currentIcon() gives an empty icon.
const QAbstractButton* DockedToolUI::checkedButton() const
{
    for (const StackWidgetUI::Binding& binding : stkw_dock->bindings()) {
        if (binding.first && binding.first->isChecked())
            return binding.first;
    }
    return nullptr;
}

QIcon DockedToolUI::currentIcon() const
{
    const QAbstractButton* button = checkedButton();
    return button ? button->icon() : QIcon();
}

void DockedToolUI::execChangeType_(bool checked)
{
    // A page's close button arrives here as false from a non-button sender: hide the tool.
    if (!qobject_cast<QAbstractButton*>(sender()) && !checked) {
        emit toggleTool(false);
        return;
    }
    const QAbstractButton* button = checkedButton();
    if (!button)
        return;
    // The page is switched before it is announced, because fixedHeight() measures whichever page
    // is current.
    stkw_dock->setCurrentWidget(stkw_dock->checkedPage());
    announce(button);
}

void DockedToolUI::toSavePart()
{
    // Parts are exported from the layout view only.
    if (g_viewMode != 0)
        return;
    // The mode is set before the click, since click() runs execChangeType_ at once and the page
    // should be in its final mode by then. toggleTool comes last, so the tool opens on the right
    // page.
    tab_save->setPartMode(true);
    rdb_save_part->click();
    emit toggleTool(true);
}

// Keeps the order of toSavePart(), but is not tied to a view mode.
void DockedToolUI::toSaveSlice()
{
    tab_save->setPartMode(false);
    rdb_save_slice->click();
    emit toggleTool(true);
}

void DockedToolUI::toSaveParam()
{
    tab_save->showParamPage();
    rdb_save_param->click();
    emit toggleTool(true);
}

void DockedToolUI::toSetting()
{
    rdb_setting->click();
    emit toggleTool(true);
}

void DockedToolUI::toBuffer()
{
    rdb_slic_buff->click();
    // Every opening rescans, so the page starts without rows and fills when the scan reports back.
    // Pointers to entries from an earlier opening are invalid after this call.
    tab_buffer->refreshEntries();
    emit toggleTool(true);
}
