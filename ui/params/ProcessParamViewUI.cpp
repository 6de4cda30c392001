/*
 * Edits one complete process parameter set, spread over pages for the section, the initial,
 * normal, support, up-skin and down-skin plans, and the scrap settings. showParam loads the set
 * from the base class into the controls; saveParam writes the controls back and returns the
 * verdict of checkConsistency. Between the two, edits live in the controls alone, and so do pasted
 * plans. Copy, paste and paste-to-all pass through m_clipboard, where a fill size of 0 means
 * empty. The easy-parameter and scenario settings decide which controls are visible, and easy mode
 * also forces some values on saving.
 */
#include "ui/params/ProcessParamViewUI.h"

#include "ui_ProcessParamViewUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/kit/WindowHelpers.h"

#include <QEvent>

#include <algorithm>

namespace {

// Unit, line-kind and region numbers are separate series: the 5 of kLineContour and the 5 of
// kRegionInner go to different text functions and must not be mixed.
constexpr int kUnitMm = 6;
constexpr int kUnitMm2 = 7;
constexpr int kLineHatch = 0;
constexpr int kLineContour = 5;
constexpr int kRegionInner = 5;
// The smallest fast-fill area that counts as switched on.
constexpr float kFastAreaOn = 0.005f;

} // namespace

// The order matters. Pages are bound first because setupRanges and setupConnections loop over the
// bindings, and the signals emitted at the end need the connections in place to have an effect.
ProcessParamViewUI::ProcessParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(SlicePlan, parent), ui(new Ui::ProcessParamViewUI)
{
    m_clipboard.fill.size = 0;
    ui->setupUi(this);
    const struct {
        QAbstractButton* button;
        QWidget* page;
    } pages[] = {
        {ui->btn_sect, ui->tab_sect},   {ui->btn_nrml, ui->tab_nrml},   {ui->btn_init, ui->tab_init},
        {ui->btn_suprt, ui->tab_suprt}, {ui->btn_upskn, ui->tab_upskn}, {ui->btn_dwskn, ui->tab_dwskn},
        {ui->btn_scrap, ui->page_scrap},
    };
    for (const auto& p : pages)
        StackWidgetUI::bindPage(ui->stkw_pages, p.button, p.page);
    updateTexts();
    setupRanges();
    setupConnections();
    // setChecked does nothing on a button that is not checkable, so this has to follow
    // setupRanges.
    ui->btn_sect->setChecked(true);
    emit ui->btn_sect->clicked(false);
    // The argument true reaches execClickDefault_ as noDlg, so the defaults load without a
    // question.
    emit ui->btn_default->clicked(true);
    ui->tab_rand_ai->hide();
    m_clipboard.fill.size = 0;
}

ProcessParamViewUI::~ProcessParamViewUI()
{
    delete ui;
}

void ProcessParamViewUI::updateTexts()
{
    ui->btn_init->setText(gf_regionTypeText(0));
    ui->btn_nrml->setText(gf_regionTypeText(2));
    ui->btn_suprt->setText(gf_regionTypeText(1));
    ui->btn_upskn->setText(gf_regionTypeText(3));
    ui->btn_dwskn->setText(gf_regionTypeText(4));
    ui->tab_upskn->setRegionName(ui->btn_upskn->text());
    ui->tab_dwskn->setRegionName(ui->btn_dwskn->text());
    ui->lbl_shell_ovlap->setText(tr("重叠宽度"));
    gf_setUnitLabel(ui->lbl_mm_1, kUnitMm);
    gf_setUnitLabel(ui->lbl_shell_ovlap, kUnitMm);
    gf_setUnitLabel(ui->lbl_nrml_fast, kUnitMm2);
    gf_setupButton(ui->btn_default, BtnDefault, 24, false);
    gf_setupButton(ui->btn_copy, BtnCopy, 24, false);
    gf_setupButton(ui->btn_paste, BtnPaste, 24, false);
    gf_setupButton(ui->btn_apply, BtnApply, 24, false);
    {
        // Refilling changes the current index, which would otherwise run execChangeScanFreq_ in
        // the middle of a text update.
        const QSignalBlocker suprt(ui->cmb_suprt_freq);
        const QSignalBlocker shell(ui->cmb_shell_freq);
        gf_fillLayerParityCombo(ui->cmb_suprt_freq);
        gf_fillLayerParityCombo(ui->cmb_shell_freq);
    }
    ui->wgt_nrml_shell->setTitle(gf_regionTypeText(kRegionInner));
    // The keys are the values stored in skin_mask: 0 off, 1 contour, 2 hatch. showParam and
    // saveParam go through the item data, not the position in the list.
    ComboItemMap masks;
    masks[0] = gf_offChoiceText();
    masks[1] = gf_lineKindText(kLineContour);
    masks[2] = gf_lineKindText(kLineHatch);
    gf_fillComboFromMap(ui->cmb_nrml_skin_mask, masks, -1, false);
    gf_setChildTooltips(this);
}

void ProcessParamViewUI::setupRanges()
{
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(ui->gpb_sets), ui->tab_init, ui->tab_nrml,
                       ui->tab_suprt, static_cast<QWidget*>(ui->gpb_shell), static_cast<QWidget*>(ui->gpb_nrml_skin),
                       ui->wgt_menu, ui->wgt_btns, ui->wgt_init_layer, ui->wgt_nrml_fast, ui->wgt_suprt_opts})
        gf_setChildHeights(w, 30);
    for (const StackWidgetUI::Binding& b : ui->stkw_pages->bindings()) {
        b.first->setIconSize(QSize(16, 16));
        // Checked buttons tell checkedPage and currentPlanItem which page is open, so each page
        // button must be checkable.
        b.first->setCheckable(true);
    }
    gf_setKindIcon(ui->btn_default, BtnDefault, 24);
    gf_setKindIcon(ui->btn_copy, BtnCopy, 24);
    gf_setKindIcon(ui->btn_paste, BtnPaste, 24);
    gf_setKindIcon(ui->btn_apply, BtnApply, 24);
    ui->wgt_init_plan->setupForInitialLayers();
    ui->wgt_suprt_plan->setupForSupport();
    ui->wgt_nrml_plan->hideSpacer();
    // Measured once, after the plan items have been set up; 0 means not measured yet. The base
    // class version is named outright because this class's sizeHint computes from m_naturalHeight
    // itself.
    if (m_naturalHeight == 0)
        m_naturalHeight = QWidget::sizeHint().height();
}

void ProcessParamViewUI::setupConnections()
{
    for (const StackWidgetUI::Binding& b : ui->stkw_pages->bindings())
        connect(b.first, &QAbstractButton::clicked, this, &ProcessParamViewUI::execChangeMenu_);
    connect(ui->btn_default, &QPushButton::clicked, this, &ProcessParamViewUI::execClickDefault_);
    connect(ui->btn_copy, &QPushButton::clicked, this, &ProcessParamViewUI::execClickCopy_);
    connect(ui->btn_paste, &QPushButton::clicked, this, &ProcessParamViewUI::execClickPaste_);
    connect(ui->btn_apply, &QPushButton::clicked, this, [this]() { saveParam(); });
    connect(ui->btn_toall, &QPushButton::clicked, this, &ProcessParamViewUI::execClickToall_);
    // Zero initial layers leave the initial plan without use, so its controls are disabled but
    // keep their values.
    connect(ui->spb_init_layer, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int value) { ui->wgt_init_plan->setEnabled(value != 0); });
    for (QComboBox* combo : {ui->cmb_suprt_freq, ui->cmb_shell_freq})
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ProcessParamViewUI::execChangeScanFreq_);
    // toggled also fires when code sets the box, so the group follows showParam and saveParam too.
    // clicked fires for the user alone; if execClickShell_ hung on toggled, loading a set could
    // overwrite its thickness with the preset.
    connect(ui->ckb_nrml_shell, &QCheckBox::toggled, ui->gpb_shell, &QWidget::setEnabled);
    connect(ui->ckb_nrml_shell, &QCheckBox::clicked, this, &ProcessParamViewUI::execClickShell_);
    // The shell row has no fill spacing of its own; it takes the normal plan's spacing for its
    // energy.
    connect(ui->wgt_nrml_plan, &PlanSliceItemUI::fillDistUpdated, ui->wgt_nrml_shell, &LaserScanItemUI::updateEnergy);
}

// Loads the whole working set into the controls and drops whatever they held. The clipboard is
// emptied as well, so a copied plan can't be pasted into another set.
void ProcessParamViewUI::showParam()
{
    const bvk::ProcessParam* p = param<bvk::ProcessParam>();
    m_clipboard.fill.size = 0;
    ui->btn_paste->setEnabled(false);
    ui->btn_toall->setEnabled(false);
    // The thickness comes from the second part of the qualifier and is raised to at least 1. It is
    // set before the laser rows are filled.
    LaserScanItemUI::setCurrentThickness(std::max(gf_splitQualifier(p->qualifier()).second, 1));
    LaserScanItemUI::clearClipboard();

    ui->tab_sect->showSection(p->slic);
    ui->spb_init_layer->setValue(p->init_layer);
    ui->wgt_init_plan->showPlan(p->init);
    // Set by hand because valueChanged stays silent when the new number equals the old one.
    ui->wgt_init_plan->setEnabled(p->init_layer != 0);
    ui->wgt_nrml_plan->showPlan(p->nrml);

    ui->spb_shell_thick->setValue(gf_umToMm(p->nrml.shell.thick));
    ui->spb_shell_ovlap->setValue(gf_umToMm(p->nrml.shell.ovlap));
    // A stored index outside the list is pulled to the nearest entry: with three choices, 7
    // selects the last and -1 the first.
    ui->cmb_shell_freq->setCurrentIndex(qBound(0, int(p->nrml.shell.freq), ui->cmb_shell_freq->count() - 1));
    ui->wgt_nrml_shell->showItem(p->nrml.shell.laser);
    ui->ckb_nrml_shell->setChecked(p->nrml.shell.thick > 0);
    // toggled does not fire if the box already had this state, so the group is set directly.
    ui->gpb_shell->setEnabled(ui->ckb_nrml_shell->isChecked());

    gf_selectComboData(ui->cmb_nrml_skin_mask, int(p->nrml.skin_mask));
    ui->ckb_nrml_whole_cntr->setChecked(p->nrml.whole_cntr);
    ui->spb_nrml_fast_area->setValue(p->nrml.fast_area);
    ui->ckb_nrml_fast_rect->setChecked(p->nrml.fast_rect);

    ui->cmb_suprt_freq->setCurrentIndex(qBound(0, int(p->sprt.freq), ui->cmb_suprt_freq->count() - 1));
    ui->ckb_suprt_solid->setChecked(p->sprt.solid);
    ui->ckb_suprt_scrap->setChecked(p->sprt.scrap);
    ui->ckb_suprt_link->setChecked(p->sprt.link);
    ui->ckb_suprt_noskn->setChecked(p->sprt.noskn);
    ui->wgt_suprt_plan->showPlan(p->sprt);

    ui->tab_upskn->showSkin(p->upsk, true);
    ui->tab_dwskn->showSkin(p->dwsk, true);
    ui->tab_scrap->showScrap(p->scrp);
}

// Writes all pages into the working set first and checks afterwards. A false result therefore
// means a failed check or a declined question, not that the set was left unchanged.
bool ProcessParamViewUI::saveParam()
{
    bvk::ProcessParam* p = param<bvk::ProcessParam>();
    ui->tab_sect->saveSection(p->slic);
    p->init_layer = ui->spb_init_layer->value();
    ui->wgt_init_plan->savePlan(p->init);
    ui->wgt_nrml_plan->savePlan(p->nrml);

    p->nrml.shell.thick = gf_mmToUm(ui->spb_shell_thick->value());
    p->nrml.shell.ovlap = gf_mmToUm(ui->spb_shell_ovlap->value());
    p->nrml.shell.freq = ui->cmb_shell_freq->currentIndex();
    ui->wgt_nrml_shell->saveItem(p->nrml.shell.laser);
    // The stored thickness decides whether the shell is on, so typing 0 also unticks the box.
    ui->ckb_nrml_shell->setChecked(p->nrml.shell.thick > 0);

    p->nrml.skin_mask = int8_t(ui->cmb_nrml_skin_mask->currentData().toInt());
    p->nrml.whole_cntr = ui->ckb_nrml_whole_cntr->isChecked();
    p->nrml.fast_area = float(ui->spb_nrml_fast_area->value());
    p->nrml.fast_rect = ui->ckb_nrml_fast_rect->isChecked();

    p->sprt.freq = int8_t(ui->cmb_suprt_freq->currentIndex());
    p->sprt.solid = ui->ckb_suprt_solid->isChecked();
    p->sprt.scrap = ui->ckb_suprt_scrap->isChecked();
    p->sprt.link = ui->ckb_suprt_link->isChecked();
    p->sprt.noskn = ui->ckb_suprt_noskn->isChecked();
    ui->wgt_suprt_plan->savePlan(p->sprt);

    ui->tab_upskn->saveSkin(p->upsk, true);
    ui->tab_dwskn->saveSkin(p->dwsk, true);
    ui->tab_scrap->saveScrap(p->scrp);

    // Easy mode hides the shell, skin and fast-fill controls, so their features are switched off
    // here rather than saved from values the user can't see. With thickness, skin mask and fast
    // area at 0, the questions in checkConsistency can't arise and only its size check remains.
    if (UiSettings::instance().easy_param) {
        p->nrml.skin_mask = 0;
        p->nrml.whole_cntr = true;
        p->nrml.shell.thick = 0;
        p->nrml.fast_area = 0.f;
        p->upsk.refer = 0;
        p->dwsk.refer = 0;
    }
    return checkConsistency(*p);
}

// The size check refuses outright; the later ones ask, and the answer becomes the result. At most
// one question comes up per call, because each returns at once and skips the checks below it.
bool ProcessParamViewUI::checkConsistency(const bvk::ProcessParam& p)
{
    if (p.scrp.mode == 0) {
        // The larger side is the limit. With sizes 4000 and 5000, a fill size of 5000 passes and
        // 5001 is refused. All five plans are compared, even when a region is switched off, and
        // the first one over the limit is reported.
        const int width = std::max(p.scrp.size[0], p.scrp.size[1]);
        const struct {
            int size;
            QAbstractButton* button;
            const PlanSliceItemUI* item;
        } regions[] = {
            {p.init.fill.size, ui->btn_init, ui->wgt_init_plan},
            {p.nrml.fill.size, ui->btn_nrml, ui->wgt_nrml_plan},
            {p.sprt.fill.size, ui->btn_suprt, ui->wgt_suprt_plan},
            {p.upsk.fill.size, ui->btn_upskn, ui->tab_upskn->planItem()},
            {p.dwsk.fill.size, ui->btn_dwskn, ui->tab_dwskn->planItem()},
        };
        for (const auto& r : regions) {
            if (r.size > width) {
                MessageDialogUI::showMessage(tr("%1拼接设计模式下%2不能大于%3")
                                                 .arg(gf_bracketed(gf_buttonText(BtnAuto)),
                                                      tr("%1%2").arg(r.button->text(), r.item->fillSizeLabel()),
                                                      ui->tab_scrap->widthLabel()),
                                             2, 0);
                return false;
            }
        }
    }
    auto ask = [](const QString& text) {
        return MessageDialogUI::askConfirm(tr("%1，确定要继续吗？").arg(text), 1, BtnOk, 0);
    };
    if (p.nrml.shell.thick > 0) {
        const QString text = tr("检测到%1未开启，在壳体加速模式下可能会影响零件表面质量");
        // The shell needs both skins; a refer of 0 or less counts as not enabled. If both are off,
        // the question names just the down-skin.
        if (p.dwsk.refer <= 0)
            return ask(text.arg(gf_bracketed(ui->tab_dwskn->regionName())));
        if (p.upsk.refer <= 0)
            return ask(text.arg(gf_bracketed(ui->tab_upskn->regionName())));
    }
    const MaskPlan& mask = p.nrml.mask;
    // Types can conflict only when the transition is really in use, with mode, offn and dist all
    // set, and the skin mask is on. A first_cntr of 1 against a skin mask of 2 asks; equal values
    // pass, and a first_cntr of 3 passes with either.
    if (mask.mode != 0 && mask.offn > 0 && mask.dist != 0 && mask.first_cntr != 3 && p.nrml.skin_mask != 0
        && mask.first_cntr != p.nrml.skin_mask)
        return ask(tr("请注意：%1和%2类型不一致")
                       .arg(gf_bracketed(ui->wgt_nrml_plan->maskFirstLabel()),
                            gf_bracketed(ui->lbl_nrml_skin_mask->text())));
    // An area of 0.01 without the support link asks; 0.005 does not, as the limit itself counts as
    // off.
    if (p.nrml.fast_area > kFastAreaOn && !p.sprt.link)
        return ask(tr("检测到%1未开启，%2无法形成实质性加速")
                       .arg(gf_bracketed(ui->ckb_suprt_link->text()), gf_bracketed(ui->lbl_nrml_fast->text())));
    return true;
}

void ProcessParamViewUI::setReadOnly(bool readOnly)
{
    ui->gpb_sets->setDisabled(readOnly);
}

// Works only as a slot of a page button, since sender() decides which button is marked and whether
// the plan buttons show.
void ProcessParamViewUI::execChangeMenu_()
{
    const QObject* from = sender();
    for (const StackWidgetUI::Binding& b : ui->stkw_pages->bindings())
        gf_markFoldButton(b.first, from);
    if (QWidget* page = ui->stkw_pages->checkedPage())
        ui->stkw_pages->setCurrentWidget(page);
    gf_scrollToTop(this);
    // The section and scrap pages hold no scan plan, so copy, paste and paste-to-all have nothing
    // to work on there.
    const bool plans = from != ui->btn_sect && from != ui->btn_scrap;
    ui->btn_copy->setVisible(plans);
    ui->btn_paste->setVisible(plans);
    ui->btn_toall->setVisible(plans);
}

// Returns null on the section and scrap pages; callers must test for it.
PlanSliceItemUI* ProcessParamViewUI::currentPlanItem() const
{
    if (ui->btn_init->isChecked())
        return ui->wgt_init_plan;
    if (ui->btn_nrml->isChecked())
        return ui->wgt_nrml_plan;
    if (ui->btn_suprt->isChecked())
        return ui->wgt_suprt_plan;
    if (ui->btn_upskn->isChecked())
        return ui->tab_upskn->planItem();
    if (ui->btn_dwskn->isChecked())
        return ui->tab_dwskn->planItem();
    return nullptr;
}

// Takes the plan from the controls, so edits not yet saved are copied too.
void ProcessParamViewUI::execClickCopy_()
{
    if (PlanSliceItemUI* item = currentPlanItem())
        item->savePlan(m_clipboard);
    // A plan with fill size 0 looks the same as an empty clipboard and leaves both paste buttons
    // disabled.
    const bool filled = m_clipboard.fill.size > 0;
    ui->btn_paste->setEnabled(filled);
    ui->btn_toall->setEnabled(filled);
}

void ProcessParamViewUI::execClickPaste_()
{
    if (PlanSliceItemUI* item = currentPlanItem())
        item->showPlan(m_clipboard);
}

// Fills the controls of all five plans, the copied one included. The working set changes only with
// the next saveParam.
void ProcessParamViewUI::execClickToall_()
{
    for (PlanSliceItemUI* item : {ui->wgt_init_plan, ui->wgt_suprt_plan, ui->wgt_nrml_plan, ui->tab_upskn->planItem(),
                                  ui->tab_dwskn->planItem()})
        item->showPlan(m_clipboard);
}

// noDlg is the checked argument of clicked: a real click on a plain button sends false and so asks
// first, while the constructor sends true.
void ProcessParamViewUI::execClickDefault_(bool noDlg)
{
    if (!noDlg && !MessageDialogUI::askConfirm(tr("确定要恢复所有参数为默认值吗？"), 1, BtnOk, 0))
        return;
    // The reset would also clear the name, and a nameless working copy cannot be stored
    // under its row: the set stays itself with default contents.
    bvk::ProcessParam* p = param<bvk::ProcessParam>();
    const QString name = p->name;
    const int32_t date = p->date;
    const uint8_t flag = p->projectFlag;
    p->resetDefaults();
    p->name = name;
    p->date = date;
    p->projectFlag = flag;
    // Reloading the controls also empties the plan clipboard.
    showParam();
}

void ProcessParamViewUI::execClickShell_(bool checked)
{
    // Ticking presets 1 mm, which saveParam stores as 1000 micrometres; unticking sets 0, the
    // stored form of a shell that is off.
    ui->spb_shell_thick->setValue(checked ? 1.0 : 0.0);
}

void ProcessParamViewUI::execChangeScanFreq_(int index)
{
    // Scanning only even or only odd layers covers half of them, hence 0.5. Index 0, all layers,
    // and -1, no selection, give 1.
    const float factor = index <= 0 ? 1.f : 0.5f;
    if (sender() == ui->cmb_suprt_freq) {
        ui->wgt_suprt_plan->setScanFactor(factor);
    } else {
        // scanFactor is a plain field, so the energy has to be refreshed by hand after setting it.
        ui->wgt_nrml_shell->scanFactor = factor;
        ui->wgt_nrml_shell->refreshEnergy();
    }
}

// Reads the settings on each show, so a change of mode takes effect the next time the page
// appears.
void ProcessParamViewUI::showEvent(QShowEvent* event)
{
    ParamViewUI_Interface::showEvent(event);
    const UiSettings& settings = UiSettings::instance();
    const bool easy = settings.easy_param;
    // The skin buttons are about to be hidden, so the view first goes through a click on the
    // section button.
    if (easy)
        emit ui->btn_sect->clicked(false);
    for (QWidget* w : {static_cast<QWidget*>(ui->btn_upskn), static_cast<QWidget*>(ui->btn_dwskn),
                       static_cast<QWidget*>(ui->lbl_nrml_skin_optm), static_cast<QWidget*>(ui->gpb_nrml_skin),
                       static_cast<QWidget*>(ui->ckb_nrml_shell), static_cast<QWidget*>(ui->gpb_shell),
                       static_cast<QWidget*>(ui->lbl_nrml_fast), static_cast<QWidget*>(ui->spb_nrml_fast_area),
                       static_cast<QWidget*>(ui->ckb_nrml_fast_rect)})
        w->setVisible(!easy);
    ui->wgt_init_plan->setRegionMode(true);
    ui->wgt_suprt_plan->setRegionMode(false);
    const bool dental = settings.dest_appl == kScenarioDental;
    for (QWidget* w : {static_cast<QWidget*>(ui->btn_init), static_cast<QWidget*>(ui->btn_scrap), ui->wgt_btns,
                       static_cast<QWidget*>(ui->ckb_suprt_link)})
        w->setVisible(!dental);
}

// The dental scenario is tested first, so easy mode has no influence there. With a natural height
// of 900, dental gives 550, easy mode 800 and full mode 900.
QSize ProcessParamViewUI::sizeHint() const
{
    const UiSettings& settings = UiSettings::instance();
    if (settings.dest_appl == kScenarioDental)
        return QSize(700, m_naturalHeight - 350);
    return QSize(1000, settings.easy_param ? m_naturalHeight - 100 : m_naturalHeight);
}

void ProcessParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        // updateTexts must come second, since retranslateUi overwrites the region names and units
        // it sets.
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
