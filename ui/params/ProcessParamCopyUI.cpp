/*
 * Collects value lists in a dialog and turns them into a batch of new parameter sets. Add parses
 * the text box into a list kept in m_data under a kind id, and the list widget mirrors m_data with
 * one row per id. Okay then builds copy after copy, writing the i-th value of each list into copy
 * i and handing it to the library. This rests on each list holding exactly m_count values, so Add
 * refuses other lengths and a change of the count empties the lists first. A template must be set
 * through setSource before Okay does anything.
 */
#include "ui/params/ProcessParamCopyUI.h"

#include "ui_ProcessParamCopyUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "params/ParamLibManager.h"
#include "params/ProcessParam.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/ParamLock.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QCloseEvent>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Returns the pointer by reference, so that instance() can fill it and the destructor can reset
// it.
ProcessParamCopyUI*& instancePointer()
{
    static ProcessParamCopyUI* window = nullptr;
    return window;
}

// Indexed by item - kFirstItem, so the order must follow the cases in writeValue: item 4 is entry
// 2, the scan spacing. The macro only marks the texts for translation; tr() looks them up later,
// in the language of that moment.
const char* const kItemNames[] = {
    QT_TRANSLATE_NOOP("ProcessParamCopyUI", "轮廓功率"), QT_TRANSLATE_NOOP("ProcessParamCopyUI", "轮廓速度"),
    QT_TRANSLATE_NOOP("ProcessParamCopyUI", "扫描间距"), QT_TRANSLATE_NOOP("ProcessParamCopyUI", "填充功率"),
    QT_TRANSLATE_NOOP("ProcessParamCopyUI", "环形功率"), QT_TRANSLATE_NOOP("ProcessParamCopyUI", "填充速度"),
    QT_TRANSLATE_NOOP("ProcessParamCopyUI", "重叠宽度"), QT_TRANSLATE_NOOP("ProcessParamCopyUI", "隔离边距"),
};
constexpr int kFirstItem = 2;
constexpr int kLastItem = 9;
constexpr int kRegions[] = {2, 3, 4};

// Millimetres typed by the user to micrometres, cut toward zero in single precision.
int32_t mmTextToUm(const QString& value)
{
    // Text that is no number reads as 0 and is stored as 0. As an example, "0.1259" gives 125.
    return int32_t(std::trunc(value.toFloat() * 1000.f));
}

// The result points into p and lives no longer than p. Other regions yield null, which includes
// the 0 that the suffix id produces.
ScanPlan* planOfRegion(bvk::ProcessParam& p, int region)
{
    switch (region) {
    case 2:
        return &p.nrml;
    case 3:
        return &p.upsk;
    case 4:
        return &p.dwsk;
    default:
        return nullptr;
    }
}

// Splits the id back into region and item: 772 is 3 * 256 + 4, so "0.08" goes to the up-skin
// plan's fill.dist as micrometres. Powers and speeds are stored as typed, without conversion. An
// unknown region or item changes nothing.
void writeValue(bvk::ProcessParam& p, int id, const QString& value)
{
    ScanPlan* plan = planOfRegion(p, id / 256);
    if (!plan)
        return;
    const float number = value.toFloat();
    switch (id % 256) {
    // One value serves both contours, so copies made with this item lose any difference between
    // outer and inner.
    case 2:
        plan->outer.power = number;
        plan->inner.power = number;
        break;
    case 3:
        plan->outer.speed = number;
        plan->inner.speed = number;
        break;
    case 4:
        plan->fill.dist = mmTextToUm(value);
        break;
    case 5:
        plan->hatch.power = number;
        break;
    case 6:
        plan->hatch.ringx = number;
        break;
    case 7:
        plan->hatch.speed = number;
        break;
    case 8:
        plan->fill.ovlap = mmTextToUm(value);
        break;
    case 9:
        plan->fill.belt = mmTextToUm(value);
        break;
    default:
        break;
    }
}

} // namespace

// The parent counts only for the call that creates the window; later calls return the existing one
// whatever they pass.
ProcessParamCopyUI* ProcessParamCopyUI::instance(QWidget* parent)
{
    if (!instancePointer())
        instancePointer() = new ProcessParamCopyUI(parent);
    return instancePointer();
}

ProcessParamCopyUI::ProcessParamCopyUI(QWidget* parent) : QWidget(parent), ui(new Ui::ProcessParamCopyUI)
{
    ui->setupUi(this);
    setFixedSize(800, 600);
    gf_setChildHeights(this, 30);
    for (QPushButton* b : {ui->btn_add, ui->btn_del, ui->btn_okay})
        b->setFixedHeight(60);
    updateTexts();
    connect(ui->spb_param_copy, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &ProcessParamCopyUI::execChangeCount_);
    connect(ui->btn_add, &QPushButton::clicked, this, &ProcessParamCopyUI::execClickAdd_);
    connect(ui->btn_del, &QPushButton::clicked, this, &ProcessParamCopyUI::execClickDel_);
    connect(ui->btn_okay, &QPushButton::clicked, this, &ProcessParamCopyUI::execClickOkay_);
    connect(ui->lstw_params, &QListWidget::itemClicked, this, &ProcessParamCopyUI::execShowData_);
    setWindowModality(Qt::WindowModal);
    // Makes the child widget a window of its own, to which the window modality can apply.
    setWindowFlags(Qt::Dialog);
    hide();
}

ProcessParamCopyUI::~ProcessParamCopyUI()
{
    // The parent may delete the window; with the pointer reset, the next instance() call builds a
    // new one instead of returning a dangling address.
    instancePointer() = nullptr;
    delete ui;
}

void ProcessParamCopyUI::updateTexts()
{
    ComboItemMap kinds;
    kinds[SuffixKind] = dataKindText(0, SuffixKind);
    // Three regions with eight items each, plus the suffix, give 25 choices. The largest id is 4 *
    // 256 + 9 = 1033, which fits the uint16_t keys of m_data.
    for (int region : kRegions)
        for (int item = kFirstItem; item <= kLastItem; ++item)
            kinds[region * 256 + item] = dataKindText(region, item);
    gf_fillComboFromMap(ui->cmb_param_type, kinds, -1, false);
    gf_setupButton(ui->btn_add, BtnAdd, 24, true);
    gf_setupButton(ui->btn_del, BtnDelete, 24, true);
    gf_setupButton(ui->btn_okay, BtnOk, 24, true);
}

QString ProcessParamCopyUI::dataKindText(int region, int item)
{
    if (item == SuffixKind)
        return tr("名称后缀");
    const QString regionText = gf_bracketed(gf_regionTypeText(region));
    if (item < kFirstItem || item > kLastItem)
        return regionText;
    return regionText + tr(kItemNames[item - kFirstItem]);
}

// The text "200, 210;220" gives three values, while "1,5" gives two because a comma separates.
// Runs of separators leave no empty values. The list in out is filled even when the count is
// wrong, so callers must check the result before using it.
bool ProcessParamCopyUI::splitDataText(QStringList& out, const QString& text, int count)
{
    QString cleaned = text;
    for (QChar& c : cleaned) {
        const bool kept = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('+');
        if (!kept)
            c = QLatin1Char(' ');
    }
    out = cleaned.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return out.size() == count;
}

void ProcessParamCopyUI::setSource(bvk::Parameter* source)
{
    m_source = source;
    if (!source) {
        hide();
        return;
    }
    // Lists of the previous template must not leak into the new batch, so the rows and m_data are
    // emptied together.
    ui->lstw_params->clear();
    m_data.clear();
    ui->lbl_param_name->setText(source->baseName());
    ui->lbl_param_name->setToolTip(source->baseName());
    show();
}

void ProcessParamCopyUI::refreshList()
{
    ui->lstw_params->clear();
    for (const auto& entry : m_data) {
        auto* row = new QListWidgetItem(dataKindText(entry.first / 256, entry.first % 256), ui->lstw_params);
        // The row carries its id, since delete and show find the list in m_data by id and not by
        // the translated text.
        row->setData(Qt::UserRole, int(entry.first));
    }
}

void ProcessParamCopyUI::clearAll()
{
    ui->lstw_params->clear();
    ui->txt_param_data->clear();
    m_data.clear();
}

// Existing lists have the old length, so they can't survive a new count. If the user declines, the
// spin box goes back to m_count.
void ProcessParamCopyUI::execChangeCount_(int count)
{
    if (count == m_count)
        return;
    if (ui->lstw_params->count() > 0) {
        if (!MessageDialogUI::askConfirm(tr("需要清空参数列表才能更改副本数量，是否继续？"), 1, BtnOk, 0)) {
            // Without the blocker, restoring the old number would call this slot again.
            const QSignalBlocker blocker(ui->spb_param_copy);
            ui->spb_param_copy->setValue(m_count);
            return;
        }
        clearAll();
    }
    m_count = count;
}

void ProcessParamCopyUI::execClickAdd_()
{
    const QString text = ui->txt_param_data->toPlainText();
    if (text.isEmpty())
        return;
    const int id = ui->cmb_param_type->currentData().toInt();
    if (m_data.count(uint16_t(id))) {
        MessageDialogUI::showMessage(
            tr("%1已经添加，如果需要更新，请先删除").arg(gf_bracketed(ui->cmb_param_type->currentText())), 2, 0);
        return;
    }
    QStringList values;
    if (!splitDataText(values, text, m_count)) {
        MessageDialogUI::showMessage(tr("添加失败，参数数据个数与副本数量不一致"), 2, 0);
        return;
    }
    // Stored only after the length check, which keeps the rule that each list has m_count values.
    m_data[uint16_t(id)] = values;
    refreshList();
    ui->txt_param_data->clear();
}

void ProcessParamCopyUI::execClickDel_()
{
    QListWidgetItem* row = ui->lstw_params->currentItem();
    if (!row)
        return;
    const auto found = m_data.find(uint16_t(row->data(Qt::UserRole).toInt()));
    if (found == m_data.end())
        return;
    if (!MessageDialogUI::askConfirm(tr("确认要从列表中删除%1吗").arg(gf_bracketed(row->text())), 1, BtnOk, 0))
        return;
    // Erasing comes before the rebuild. The rebuild deletes all rows, so row must not be used
    // after it.
    m_data.erase(found);
    refreshList();
}

void ProcessParamCopyUI::execShowData_(QListWidgetItem* item)
{
    if (!item)
        return;
    const auto found = m_data.find(uint16_t(item->data(Qt::UserRole).toInt()));
    if (found == m_data.end())
        return;
    ui->txt_param_data->clear();
    // The line breaks act as separators in splitDataText, so the shown text can be added again
    // once the old entry has been deleted.
    for (const QString& value : found->second)
        ui->txt_param_data->appendPlainText(value + QLatin1Char('\n'));
}

void ProcessParamCopyUI::execClickOkay_()
{
    if (!m_source)
        return;
    if (!m_data.count(SuffixKind)) {
        if (!MessageDialogUI::askConfirm(tr("还未添加%1，是否使用默认设置？").arg(gf_bracketed(tr("名称后缀"))), 1,
                                         BtnOk, 0))
            return;
        // With three copies the default suffixes are 1, 2 and 3, giving names such as base_1. They
        // go into the list like typed ones and stay there if the unlock below is refused.
        QStringList numbers;
        for (int i = 1; i <= m_count; ++i)
            numbers << QString::number(i);
        m_data[SuffixKind] = numbers;
        refreshList();
    }
    // Adding changes the library: in the dental scenario only the administrator may, asked once.
    if (!gf_unlockParamLibrary())
        return;
    const QString base = m_source->baseName();
    const QString qualifier = m_source->qualifier();
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    bvk::ProcessParam copy;
    copy.resetDefaults();
    int added = 0;
    for (int i = 0; i < m_count; ++i) {
        // Each round starts from the template again, then overwrites just the settings that have a
        // list.
        copy.copyFrom(m_source);
        // The map is ordered by id, so the suffix, id 1, comes first and the name is set before
        // the scan settings.
        for (const auto& entry : m_data) {
            const QString& value = entry.second.value(i);
            if (entry.first == SuffixKind) {
                copy.checkedName(base + QLatin1Char('_') + value, false);
                copy.setQualifier(qualifier);
            } else {
                writeValue(copy, entry.first, value);
            }
        }
        if (library->addParam(&copy, false))
            ++added;
        else
            MessageDialogUI::showMessage(
                tr("参数%1添加失败，可能是存在同名参数").arg(gf_bracketed(copy.baseName())), 2, 0);
    }
    // One signal announces the whole batch after the loop. A single accepted copy is enough to
    // clear the lists; if none was accepted they stay, so the user can change the suffixes and try
    // again.
    if (added > 0) {
        emit library->updated(SlicePlan, true);
        MessageDialogUI::showMessage(tr("模板参数批量添加成功"), 0, 0);
        clearAll();
    }
}

// Ignoring the event keeps the window open. The hide() in setSource sends no close event and so
// asks nothing.
void ProcessParamCopyUI::closeEvent(QCloseEvent* event)
{
    if (!m_data.empty() && !MessageDialogUI::askConfirm(tr("检测到参数列表不为空，是否确认退出？"), 1, BtnOk, 0)) {
        event->ignore();
        return;
    }
    event->accept();
}

void ProcessParamCopyUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // retranslateUi puts the form's own texts back, so updateTexts has to run after it.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
