#include "ui/params/ParameterDialogUI.h"

#include "ui_ParameterDialogUI.h"

#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/ParamKeyList.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/UnitText.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParamLock.h"
#include "ui/params/ParamViewUI_Interface.h"
#include "ui/params/ProcessParamCopyUI.h"

#include <QIcon>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

ParameterDialogUI*& instancePointer()
{
    static ParameterDialogUI* dialog = nullptr;
    return dialog;
}

const int kFilterDelayMs = 500;

} // namespace

ParameterDialogUI* ParameterDialogUI::instance(QWidget* parent)
{
    if (!instancePointer())
        instancePointer() = new ParameterDialogUI(parent);
    return instancePointer();
}

ParameterDialogUI::ParameterDialogUI(QWidget* parent)
    : QDialog(parent), ui(new Ui::ParameterDialogUI), m_library(bvk::ParamLibManager::instance()),
      m_filterTimer(new QTimer(this))
{
    ui->setupUi(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(kFilterDelayMs);
    updateTexts();
    gf_setChildHeights(this, 30);
    ui->gpb_param->setStyleSheet(gf_groupBoxStyleSheet(0));
    ui->lbl_thick->setFixedWidth(ui->btn_add->width() * 2 + 5);
    ui->spb_thick->setFixedWidth(ui->btn_add->width());
    ui->btn_template->setFixedWidth(140);

    connect(ui->btn_refresh, &QPushButton::clicked, this, &ParameterDialogUI::execClickRefresh_);
    connect(ui->btn_add, &QPushButton::clicked, this, &ParameterDialogUI::execClickAdd_);
    connect(ui->btn_edit, &QPushButton::clicked, this, &ParameterDialogUI::execClickEdit_);
    connect(ui->btn_del, &QPushButton::clicked, this, &ParameterDialogUI::execClickDel_);
    connect(ui->btn_save, &QPushButton::clicked, this, &ParameterDialogUI::execClickSave_);
    connect(ui->btn_cancel, &QPushButton::clicked, this, [this]() { execChangeParam_(0); });
    connect(ui->btn_close, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btn_import, &QPushButton::clicked, this, &ParameterDialogUI::execClickImport_);
    connect(ui->btn_template, &QPushButton::clicked, this, &ParameterDialogUI::execClickTemplate_);
    connect(ui->btn_export, &QPushButton::clicked, this, [this]() {
        close();
        emit clickExport();
    });
    connect(ui->cmb_param, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        // Only the list's re-selections are absorbed after an add: a cancel, a save or the
        // edit switch still end the editing.
        if (m_suppress > 0) {
            --m_suppress;
            if (ui->cmb_param->paramType() == Material)
                return;
        }
        execChangeParam_(index);
    });
    connect(ui->cmb_mater, QOverload<int>::of(&QComboBox::activated), this, &ParameterDialogUI::execChangeFilter_);
    connect(ui->spb_thick, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double) { execChangeFilter_(0); });
    connect(m_filterTimer, &QTimer::timeout, this, &ParameterDialogUI::execUpdateFilter_);

    ui->cmb_mater->setParamType(Material, true);
    hide();
}

ParameterDialogUI::~ParameterDialogUI()
{
    m_library->clear();
    instancePointer() = nullptr;
    delete ui;
}

void ParameterDialogUI::updateTexts()
{
    const struct {
        QPushButton* button;
        ButtonKind kind;
        int icon;
    } buttons[] = {
        {ui->btn_add, BtnAdd, 24},       {ui->btn_edit, BtnEdit, 24},     {ui->btn_del, BtnDelete, 24},
        {ui->btn_refresh, BtnRefresh, 24}, {ui->btn_import, BtnImport, 24}, {ui->btn_export, BtnExport, 24},
        {ui->btn_save, BtnSave, 24},     {ui->btn_cancel, BtnCancel, 24}, {ui->btn_close, BtnClose, 0},
    };
    for (const auto& b : buttons)
        gf_setupButton(b.button, b.kind, b.icon, true);
    ui->lbl_thick->setText(gf_paramTypeName(kLayerThicknessName));
    {
        const QSignalBlocker blocker(ui->spb_thick);
        gf_setupThicknessBox(ui->lbl_thick, ui->spb_thick);
    }
    gf_setChildTooltips(this);
}

void ParameterDialogUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QDialog::changeEvent(event);
}

int ParameterDialogUI::addParamView(ParamViewUI_Interface* view)
{
    return ui->stkw_pages->addWidget(view);
}

ParamViewUI_Interface* ParameterDialogUI::currentView() const
{
    return qobject_cast<ParamViewUI_Interface*>(ui->stkw_pages->currentWidget());
}

void ParameterDialogUI::viewTaggedParam(QObject* sender, QComboBox* combo)
{
    if (!sender)
        return;
    const int type = sender->property("param_tag").toInt();
    openParam(type, combo ? gf_comboItemKey(combo) : std::string());
}

void ParameterDialogUI::triggerView()
{
    viewTaggedParam(sender(), nullptr);
}

void ParameterDialogUI::openParam(int type, const std::string& rowKey)
{
    ui->btn_template->setVisible(type == SlicePlan);
    ParamViewUI_Interface* page = nullptr;
    for (int i = 0; i < ui->stkw_pages->count() && !page; ++i) {
        auto* view = qobject_cast<ParamViewUI_Interface*>(ui->stkw_pages->widget(i));
        if (view && view->paramType() == type)
            page = view;
    }
    if (page) {
        ui->stkw_pages->setCurrentWidget(page);
        const bool qualified = gf_isQualifiedType(type);
        for (QWidget* w : {static_cast<QWidget*>(ui->lbl_mater), static_cast<QWidget*>(ui->lbl_thick),
                           static_cast<QWidget*>(ui->cmb_mater), static_cast<QWidget*>(ui->spb_thick)})
            w->setVisible(qualified);
        setWindowTitle(tr("管理%1参数").arg(gf_bracketed(gf_paramTypeName(type))));
        setWindowIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(gf_paramIconName(type)))));
        ui->cmb_param->setParamType(type, false);
        // Only the shown page sizes the stack; the others would make it scroll.
        for (int i = 0; i < ui->stkw_pages->count(); ++i) {
            QWidget* w = ui->stkw_pages->widget(i);
            const QSizePolicy::Policy policy = w == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            w->setSizePolicy(policy, policy);
        }
        const QSize hint = page->sizeHint();
        if (qualified) {
            if (const bvk::Parameter* found = m_library->find(type, rowKey)) {
                const std::pair<QString, int> q = gf_splitQualifier(found->qualifier());
                ui->cmb_mater->setCurrentText(q.first);
                const QSignalBlocker blocker(ui->spb_thick);
                ui->spb_thick->setValue(gf_umToMm(q.second));
            }
            applyFilter(false);
        }
        fitToPage(hint);
        gf_scrollToTop(ui->stkw_pages);
        ui->txt_date->setText(page->workingParam()->dateText());
        ui->cmb_param->syncParam(false);
        ui->cmb_param->selectKey(rowKey, true);
    }
    if (!isVisible())
        exec();
}

void ParameterDialogUI::fitToPage(const QSize& hint)
{
    // Some pages need more than their size hint: the larger of the two is the page's size.
    const QSize page = hint.expandedTo(ui->stkw_pages->minimumSizeHint());
    // What the page's frame adds around its view (margins, styled border), and the rows above and
    // below the frame with the dialog's margins, as the layouts ask for them.
    // Opened hidden, the dialog is not yet polished by the style sheets it inherits, and rows
    // shown meanwhile are not yet in the nested layouts' caches: both are brought up to date.
    ensurePolished();
    ui->gpb_param->setMinimumHeight(0);
    ui->gpb_param->setMaximumHeight(QWIDGETSIZE_MAX);
    for (QLayout* l : {ui->gpb_param->layout(), layout()}) {
        l->invalidate();
        l->activate();
    }
    const int frame = ui->gpb_param->sizeHint().height() - ui->scr_pages->sizeHint().height();
    const int rows = layout()->sizeHint().height() - ui->gpb_param->sizeHint().height();
    const QMargins outer = layout()->contentsMargins();
    const QMargins inner = ui->gpb_param->layout()->contentsMargins();
    const int beside = outer.left() + outer.right() + inner.left() + inner.right() + 16;
    int width = std::max(page.width() + beside, 600);
    int height = rows + frame + page.height();
    // A page taller than the screen scrolls, so that the buttons below it stay reachable.
    const QRect room = gf_windowRoom(this);
    if (!room.isEmpty() && height > room.height()) {
        height = room.height();
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    if (!room.isEmpty())
        width = std::min(width, room.width());
    // The frame takes what the rows leave: with a row taller than measured the page scrolls
    // instead of the frame lying over the button row.
    setFixedSize(width, height);
    gf_keepOnScreen(this);
}

void ParameterDialogUI::selectMaterial(const QString& material, int thicknessUm, bool apply)
{
    ui->cmb_mater->syncParam(true);
    ui->cmb_mater->setCurrentText(material);
    {
        const QSignalBlocker blocker(ui->spb_thick);
        ui->spb_thick->setValue(gf_umToMm(thicknessUm));
    }
    if (apply)
        applyFilter(true);
}

void ParameterDialogUI::applyFilter(bool force)
{
    // Only qualified lists are filtered; refilling another (a material just added while the
    // main window follows it) would end its editing.
    if (!gf_isQualifiedType(ui->cmb_param->paramType()))
        return;
    const QString qualifier = gf_joinQualifier(ui->cmb_mater->currentText(), gf_mmToUm(ui->spb_thick->value()));
    ui->cmb_param->setQualifier(qualifier, force);
}

void ParameterDialogUI::execClickRefresh_()
{
    if (ui->spb_thick->isVisibleTo(this))
        applyFilter(true);
    else
        ui->cmb_param->syncParam(false);
}

void ParameterDialogUI::execChangeFilter_(int)
{
    m_filterTimer->stop();
    m_filterTimer->start();
}

void ParameterDialogUI::execUpdateFilter_()
{
    applyFilter(true);
}

void ParameterDialogUI::execChangeParam_(int index)
{
    ParamViewUI_Interface* page = currentView();
    ui->btn_edit->setChecked(false);
    ui->btn_save->setEnabled(false);
    if (!page)
        return;
    page->setReadOnly(true);
    if (index >= 0)
        page->loadParam(ui->cmb_param->currentParam());
}

void ParameterDialogUI::execClickEdit_(bool checked)
{
    if (gf_hasProjectMark(ui->cmb_param->currentText())) {
        gf_warnParamLocked();
        ui->btn_edit->setChecked(false);
        return;
    }
    if (!checked) {
        execChangeParam_(-1);
        return;
    }
    if (!m_unlocked && !gf_unlockParamLibrary()) {
        ui->btn_edit->setChecked(false);
        return;
    }
    if (ParamViewUI_Interface* page = currentView())
        page->setReadOnly(false);
    ui->btn_save->setEnabled(ui->cmb_param->count() > 0);
}

int ParameterDialogUI::saveCurrent(bool noDlg)
{
    ParamViewUI_Interface* page = currentView();
    if (!page)
        return -1;
    const int r = page->storeParam(m_library, gf_comboItemKey(ui->cmb_param));
    if (r == 0)
        return r;
    // A failure is told also when the save came from closing, which then does not close.
    if (!noDlg || r < 0)
        ParamViewUI_Interface::reportResult(BtnSave, ui->cmb_param->currentText(), r > 0);
    if (gf_hasProjectMark(ui->cmb_param->currentText())) {
        gf_warnParamLocked();
        ui->btn_edit->setChecked(false);
    } else if (r > 0) {
        execChangeParam_(-1);
    }
    return r;
}

void ParameterDialogUI::execClickSave_(bool noDlg)
{
    saveCurrent(noDlg);
}

void ParameterDialogUI::execClickAdd_()
{
    // A missing library file is made (with the starter sets) on first use.
    if (!m_library->ensureLibrary()) {
        MessageDialogUI::showMessage(tr("请先配置参数库路径") + QLatin1Char('\n') + tr("位置：首选项 > 切片 > 参数文件"), 2, 0);
        return;
    }
    ParamViewUI_Interface* page = currentView();
    if (!page)
        return;
    const int type = ui->cmb_param->paramType();
    if (gf_isQualifiedType(type) && ui->cmb_mater->currentText().isEmpty()) {
        MessageDialogUI::showMessage(ParamViewUI_Interface::missingParamText(Material), 2, 0);
        openParam(Material, std::string());
        return;
    }
    if (!gf_unlockParamLibrary())
        return;
    QString name = ui->cmb_param->currentText();
    if (!InputDialogUI::getText(ui->lbl_name->text(), name, true, false) || name.isEmpty())
        return;
    // The list's refill from the library's signal; the filter no longer refills an unqualified list.
    m_suppress = 1;
    const QString qualifier = gf_joinQualifier(ui->cmb_mater->currentText(), gf_mmToUm(ui->spb_thick->value()));
    if (!page->addParam(m_library, name, qualifier)) {
        m_suppress = 0;
        return;
    }
    ui->cmb_param->syncParam(true);
    ui->cmb_param->setCurrentText(name);
    page->loadParam(ui->cmb_param->currentParam());
    m_unlocked = true;
    // Checked as a click leaves it, so that closing asks to save the new set's edits.
    ui->btn_edit->setChecked(true);
    emit ui->btn_edit->clicked(true);
    m_unlocked = false;
}

void ParameterDialogUI::execClickDel_()
{
    const QString name = ui->cmb_param->currentText();
    if (gf_hasProjectMark(name)) {
        gf_warnParamLocked();
        return;
    }
    if (!gf_unlockParamLibrary())
        return;
    if (!MessageDialogUI::askConfirm(ParamViewUI_Interface::confirmDeleteText(name), 1, 0, 0))
        return;
    const bool removed = m_library->removeParam(ui->cmb_param->paramType(), gf_comboItemKey(ui->cmb_param));
    ParamViewUI_Interface::reportResult(BtnDelete, name, removed);
}

void ParameterDialogUI::execClickImport_()
{
    openFile(gf_getOpenFileName(gf_fileFilter(QStringLiteral("Param File"), QStringLiteral("mpf"))));
}

void ParameterDialogUI::openFile(const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    ParamTypeMap imported;
    if (!imported.readFile(filePath))
        return;
    if (!gf_unlockParamLibrary())
        return;
    int offered = 0;
    int written = 0;
    for (auto& entry : imported) {
        const int type = entry.first;
        ParamKeyList& sets = entry.second;
        // Clashes are found among the held sets: read a type nobody has listed yet first.
        m_library->loadType(type, false);
        ParamDecisions answers;
        for (const ParamKeyList::Entry& e : sets) {
            if (!m_library->find(type, e.key)) {
                ++offered;
                continue;
            }
            const QString question = tr("检测到参数重名冲突：%1@%2，是否替换本地参数？")
                                         .arg(gf_bracketed(e.set->listText()), gf_bracketed(gf_paramTypeName(type)));
            answers.emplace_back(e.key, MessageDialogUI::askConfirm(question, 1, 0, 0));
            offered += answers.back().second;
        }
        written += m_library->importParams(sets, type, answers);
    }
    // Only what the library took is counted: a locked or damaged library takes nothing.
    if (written == offered)
        MessageDialogUI::showMessage(tr("所有参数已经导入完成"), 0, 0);
    else
        MessageDialogUI::showMessage(tr("已导入 %1 个参数，另有 %2 个未能写入参数库").arg(written).arg(offered - written), 2, 0);
    imported.clear();
}

void ParameterDialogUI::reject()
{
    // Escape comes here directly, the title bar through QDialog::closeEvent: both ask.
    if (ui->btn_edit->isChecked()
        && MessageDialogUI::askConfirm(tr("当前参数处于编辑状态，是否先保存参数？"), 1, BtnYes, 0)
        && saveCurrent(true) <= 0) {
        // The edits are not in the library: keep the dialog, still editing.
        return;
    }
    QDialog::reject();
}

void ParameterDialogUI::execClickTemplate_()
{
    ProcessParamCopyUI::instance(this)->setSource(ui->cmb_param->currentParam());
}
