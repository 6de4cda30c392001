/*
 * Builds the main window, wires its pages, tools and dialogs together, and handles its start,
 * resizing, language change and exit. The constructor runs in a fixed order: parameter library,
 * form, texts, styles, dialogs, signals, and last afterShow, which shows the window and restores
 * the last settings. Signals come after the dialogs because some are connected to them. The window
 * registers itself in a single pointer read through instance(). The undo index links one run to
 * the next: a clean close removes it, and offerRecovery looks for a layout left behind.
 */
#include "app/LaminoraUI.h"

#include "app/SingletonAppUI.h"
#include "app/SplashUI.h"
#include "foundation/CrashHandler.h"
#include "foundation/ProcessState.h"
#include "foundation/SettingsFiles.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "params/ParamLibManager.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/OperationScene.h"
#include "scene/PartsManager.h"
#include "scene/WidgetGL_Interface.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/AboutDialogUI.h"
#include "ui/kit/ContactDialogUI.h"
#include "ui/kit/GlobalDialogUI.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/LicenseDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/params/BenchParamViewUI.h"
#include "ui/params/DeviceParamViewUI.h"
#include "ui/params/DlpGooParamViewUI.h"
#include "ui/params/HollowParamViewUI.h"
#include "ui/params/MaterialParamViewUI.h"
#include "ui/params/NettyParamViewUI.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/params/PkflatParamViewUI.h"
#include "ui/params/PknestParamViewUI.h"
#include "ui/params/ProcessParamViewUI.h"
#include "ui/params/RebarParamViewUI.h"
#include "ui/params/ScaffoldParamViewUI.h"
#include "ui/params/ShoesParamViewUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/params/StickParamViewUI.h"
#include "ui/params/TimingParamViewUI.h"
#include "ui/params/TreedParamViewUI.h"
#include "ui/params/TrussParamViewUI.h"
#include "ui/state/AppState.h"
#include "ui/views/AssistToolUI.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"
#include "ui/views/PreviewWidgetGL.h"
#include "ui/views/Review2dToolUI.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/ToolUI_Interface.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Returns a reference to a function-local static, so the constructor and destructor can write the
// pointer as well as read it. It is null while no window exists.
LaminoraUI*& mainWindowPointer()
{
    static LaminoraUI* window = nullptr;
    return window;
}

// The splash screen is optional; with a null pointer the constructor runs the same steps without
// showing progress.
void splashStep(SplashUI* splash)
{
    if (splash)
        splash->nextStep();
}

// Tells what keeps the parameter library from use; a damaged one is kept under a new name and,
// when the user agrees, the starter library takes its place.
void tellLibraryState()
{
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    const QString path = library->libraryPath();
    // A library in use elsewhere is only reported. A damaged one is replaced if the user agrees,
    // and any other state passes without a message.
    switch (library->checkLibrary()) {
    case DatabaseState::InUse:
        MessageDialogUI::showMessage(LaminoraUI::tr("参数库正被其他程序使用，平台和材料列表暂时为空：%1").arg(path), 2, 0);
        break;
    case DatabaseState::Damaged: {
        // Refusing leaves the damaged file where it is, and the user is told that nothing will be
        // written to it in this run.
        if (!MessageDialogUI::askConfirm(
                LaminoraUI::tr("参数库文件已损坏：%1\n是否将其改名保留，并换用初始参数库？").arg(path), 2, 0, 0)) {
            MessageDialogUI::showMessage(LaminoraUI::tr("参数库已损坏，本次不会写入参数库：%1").arg(path), 2, 0);
            break;
        }
        // Filled by replaceDamagedLibrary with the name the damaged file was kept under, which the
        // success message shows.
        QString aside;
        if (library->replaceDamagedLibrary(aside))
            MessageDialogUI::showMessage(LaminoraUI::tr("已换用初始参数库，损坏的文件保留为：%1").arg(aside), 0, 0);
        else
            MessageDialogUI::showMessage(LaminoraUI::tr("无法替换损坏的参数库：%1").arg(path), 2, 0);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Does not create the window: the result is null before the constructor has registered it and
// after the destructor has cleared it.
LaminoraUI* LaminoraUI::instance()
{
    return mainWindowPointer();
}

LaminoraUI::LaminoraUI(SplashUI* splash, QWidget* parent) : QMainWindow(parent)
{
    // A first start makes the library with its starter sets before any list is filled.
    bvk::ParamLibManager::instance()->ensureLibrary();
    // Called for its effect alone, so that the bench object exists before the form and its views
    // are built.
    bvk::Bench3D::instance();
    splashStep(splash);
    ui = new LaminoraForm();
    // Registered before setupUi, so code that runs while the form is being built already gets this
    // window from instance(). At that point the form's widgets are not complete yet.
    mainWindowPointer() = this;
    gf_setMainWindow(this);
    splashStep(splash);
    setupUi(this);
    splashStep(splash);
    // Single shot: each start gives one timeout, which hides the message label at the bottom
    // (connected in connectSignals).
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    splashStep(splash);
    // Ties each strip button to its page in the tool stack. The widgets come from setupUi, so this
    // cannot move above it.
    StackWidgetUI::bindPage(ui->stkw_tool, ui->btn_left_trfm3d, ui->tab_tool_trfm3d);
    StackWidgetUI::bindPage(ui->stkw_tool, ui->btn_left_dntl3d, ui->tab_tool_dntl3d);
    StackWidgetUI::bindPage(ui->stkw_tool, ui->btn_left_sprt3d, ui->tab_tool_sprt3d);
    StackWidgetUI::bindPage(ui->stkw_tool, ui->btn_left_func3d, ui->tab_tool_func3d);
    StackWidgetUI::bindPage(ui->stkw_tool, ui->btn_left_dock, ui->tab_tool_dock);
    StackWidgetUI::bindPage(ui->stkw_tool, ui->btn_left_revw2d, ui->tab_tool_revw2d);
    initToolButtons();
    splashStep(splash);
    initTexts();
    splashStep(splash);
    initStyles();
    splashStep(splash);
    createDialogs();
    splashStep(splash);
    connectSignals();
    splashStep(splash);
    initTitle();
    splashStep(splash);
    if (splash) {
        splash->finish(this);
        // The splash screen is deleted later by the event loop, so the pointer stays valid through
        // the rest of the constructor.
        splash->deleteLater();
    }
    afterShow();
}

LaminoraUI::~LaminoraUI()
{
    // The layout pass emits to the views from its own thread; Qt 5 can lose the slot object of
    // a receiver destroyed during such an emission, so the views go only once no pass runs.
    bvk::Layout3D::instance()->waitForPass();
    // A later instance leaves the shared work folders to the first.
    if (gf_firstInstance())
        BufferSettings::instance().makeDirs(true);
    // Both global pointers are cleared before the form is deleted, so nobody reaches a
    // half-destroyed window through them.
    gf_setMainWindow(nullptr);
    // Clears the pointer only if it still names this window, so the entry of another window would
    // be left alone.
    if (mainWindowPointer() == this)
        mainWindowPointer() = nullptr;
    delete ui;
}

// Creates the shared dialogs with this window as parent, then fills the parameter dialog with its
// views. It must run before connectSignals, which connects to the parameter dialog.
void LaminoraUI::createDialogs()
{
    GlobalDialogUI::ensureInstance(this);
    InputDialogUI::instance(this);
    MessageDialogUI::instance(this);
    ProgressDialogUI::instance(this);
    // The menu entries take their text from the dialogs' titles, so each pair reads the same;
    // event() repeats this after a language change.
    ui->actn_about->setText(AboutDialogUI::instance(this)->windowTitle());
    ui->actn_contact->setText(ContactDialogUI::instance(this)->windowTitle());
    ui->actn_license->setText(LicenseDialogUI::instance(this)->windowTitle());

    ParameterDialogUI* dialog = ParameterDialogUI::instance(this);
    // All parameter actions share the slot triggerView. The tag set on each action is what tells
    // them apart.
    for (const auto& tag : gf_paramActions(*ui)) {
        gf_setParamTag(tag.first, tag.second);
        connect(tag.first, &QAction::triggered, dialog, &ParameterDialogUI::triggerView);
    }
    // Each view gets the dialog as its parent and is thereby owned by it, so none of them is
    // deleted here.
    dialog->addParamView(new BenchParamViewUI(dialog));
    dialog->addParamView(new DeviceParamViewUI(dialog));
    dialog->addParamView(new HollowParamViewUI(dialog));
    dialog->addParamView(new ShoesParamViewUI(dialog));
    dialog->addParamView(new MaterialParamViewUI(dialog));
    dialog->addParamView(new PkflatParamViewUI(dialog));
    dialog->addParamView(new PknestParamViewUI(dialog));
    dialog->addParamView(new StickParamViewUI(dialog));
    dialog->addParamView(new RebarParamViewUI(dialog));
    dialog->addParamView(new ProcessParamViewUI(dialog));
    dialog->addParamView(new TimingParamViewUI(dialog));
    dialog->addParamView(new TrussParamViewUI(dialog));
    dialog->addParamView(new TreedParamViewUI(dialog));
    dialog->addParamView(new NettyParamViewUI(dialog));
    dialog->addParamView(new ScaffoldParamViewUI(dialog));
    dialog->addParamView(new DlpGooParamViewUI(dialog));
}

// Wires the window after all widgets and dialogs exist. Pages are fetched by cast, and a null
// result skips the connections that depend on that page. The file, slice and action commands are
// connected last in methods of their own.
void LaminoraUI::connectSignals()
{
    const struct {
        ToolUI_Interface* tool;
        QPushButton* button;
    } tools[] = {
        {ui->tab_tool_trfm3d, ui->btn_left_trfm3d},
        {ui->tab_tool_dntl3d, ui->btn_left_dntl3d},
        {ui->tab_tool_sprt3d, ui->btn_left_sprt3d},
        {ui->tab_tool_func3d, ui->btn_left_func3d},
        {ui->tab_tool_dock, ui->btn_left_dock},
    };
    // These tools share four connections: icon, toggling, title and panel width.
    for (const auto& t : tools) {
        connect(t.tool, &ToolUI_Interface::changeIcon, t.button, &QPushButton::setIcon);
        // A signal connected to a signal: the button's clicked slots run, but its checked state is
        // not changed by this connection.
        connect(t.tool, &ToolUI_Interface::toggleTool, t.button, &QPushButton::clicked);
        connect(t.tool, &ToolUI_Interface::changeTitle, ui->lbl_tool_title, &QLabel::setText);
        connect(t.tool, &ToolUI_Interface::changeFixSize, this, &LaminoraUI::execChangeToolSize_);
    }
    // The review tool takes part only in title and size, so it is connected here and not through
    // the table.
    connect(ui->tab_tool_revw2d, &ToolUI_Interface::changeTitle, ui->lbl_tool_title, &QLabel::setText);
    connect(ui->tab_tool_revw2d, &ToolUI_Interface::changeFixSize, this, &LaminoraUI::execChangeToolSize_);
    gf_bindParamButton(ui->btn_layt_bench_view, ui->cmb_layt_bench, 0);
    gf_bindParamButton(ui->btn_slic_mater_view, ui->cmb_slic_mater, 8);
    gf_bindParamButton(ui->btn_slic_param_view, ui->cmb_slic_param, 9);
    connect(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage, this, &LaminoraUI::execShowMessage_);
    // Hides the label when the timer runs out; the text itself stays in it.
    connect(m_messageTimer, &QTimer::timeout, ui->lbl_btm_mesg, &QLabel::hide);
    for (WidgetGL_Interface* view : {ui->glw_layt3d, ui->glw_slic2d}) {
        connect(view, &WidgetGL_Interface::dropFiles, this, &LaminoraUI::execOpenFiles_);
        connect(view, &WidgetGL_Interface::rulerChanged, this, &LaminoraUI::execUpdateRulerGL_);
    }
    if (auto* dock = qobject_cast<DockedToolUI*>(ui->tab_tool_dock)) {
        connect(ParameterDialogUI::instance(this), &ParameterDialogUI::clickExport, dock, &DockedToolUI::toSaveParam);
        connect(dock, &DockedToolUI::syncSets, this, &LaminoraUI::execUpdateHelpPos_);
        if (auto* assist = qobject_cast<AssistToolUI*>(ui->stkw_help))
            connect(dock, &DockedToolUI::syncSets, assist, &AssistToolUI::updateColors);
    }
    for (QPushButton* button : {ui->btn_left_trfm3d, ui->btn_left_dntl3d, ui->btn_left_sprt3d, ui->btn_left_func3d,
                                ui->btn_left_revw2d, ui->btn_left_dock, ui->btn_tool_close})
        connect(button, &QPushButton::clicked, this, &LaminoraUI::toolMenuButtonClicked_);
    if (auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm)) {
        if (auto* assist = qobject_cast<AssistToolUI*>(ui->stkw_help))
            connect(assist, qOverload<bool>(&AssistToolUI::delParts), layout, &Layout3dCtrlUI::delSelectedParts);
        if (auto* tree = qobject_cast<PartTreeCtrlUI*>(ui->trw_ctrl_parts))
            connect(tree, &PartTreeCtrlUI::checkChanged, layout, &Layout3dCtrlUI::setCheckState);
        // updateBench runs on activated, which setting the index in code does not emit. That is
        // why afterShow and execLoadSliceBuffer_ emit it themselves.
        connect(ui->cmb_layt_bench, qOverload<int>(&QComboBox::activated), layout, &Layout3dCtrlUI::updateBench);
        if (auto* func = qobject_cast<Function3dToolUI*>(ui->tab_tool_func3d))
            connect(layout, &Layout3dCtrlUI::splitOpenParts, func, &Function3dToolUI::splitPickedParts);
    }
    if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm)) {
        if (auto* review = qobject_cast<Review2dToolUI*>(ui->tab_tool_revw2d))
            connect(review, &Review2dToolUI::changeLayer, slice, &Slice2dCtrlUI::changeLayer);
        // The play button follows the flag the slice page sends, so it does not stay pressed once
        // playback has ended by itself.
        connect(slice, qOverload<bool>(&Slice2dCtrlUI::autoPlayDone), ui->btn_left_play2d, &QPushButton::setChecked);
        if (auto* dock = qobject_cast<DockedToolUI*>(ui->tab_tool_dock))
            connect(slice, &Slice2dCtrlUI::loadHistory, dock, &DockedToolUI::toBuffer);
    }
    // View commands: the layout size, the path dots.
    connect(bvk::Layout3D::instance(), &bvk::Layout3D::selectChanged, this, &LaminoraUI::execUpdateLayoutBox_);
    if (auto* slice = qobject_cast<Slice2dCtrlUI*>(ui->tab_slic_btm))
        connect(slice, &Slice2dCtrlUI::viewPathDots, this, &LaminoraUI::execShowPathDots_);
    // The spin box and the slider lead to the same slot, so the path dots can be set with either.
    connect(ui->spb_path_dots, qOverload<int>(&QSpinBox::valueChanged), this, &LaminoraUI::execViewPathDots_);
    connect(ui->sld_path_dots, &QSlider::valueChanged, this, &LaminoraUI::execViewPathDots_);
    connect(bvk::Slicer2D::instance(), &bvk::Slicer2D::dotsChanged, this, &LaminoraUI::execChangePathDotsNum_);
    connectFileCommands();
    connectSliceCommands();
    connectActions();
}

// Shows the window and brings back the last session's bench, material, thickness and plan. The
// emitted signals at the end run the slots that setting an index alone would not.
void LaminoraUI::afterShow()
{
    showMaximized();
    tellLibraryState();
    const int bench = ui->cmb_layt_bench->findText(LastSettings::instance().bench);
    // findText gives -1 for a bench that is no longer in the library; the list then keeps its
    // present entry.
    if (bench >= 0)
        ui->cmb_layt_bench->setCurrentIndex(bench);
    // Must come before the plan is looked up: it narrows the plan list to the saved material and
    // thickness, and findText searches that list.
    execSyncSliceFilter_(true);
    g_slicePlanName = SliceSettings::instance().param;
    const int plan = ui->cmb_slic_param->findText(g_slicePlanName);
    if (plan >= 0)
        ui->cmb_slic_param->setCurrentIndex(plan);
    else if (ui->cmb_slic_param->count() > 0) // none chosen yet (a first start): the one shown
        g_slicePlanName = SliceSettings::instance().param = ui->cmb_slic_param->currentText();
    g_slicePlanCombo = ui->cmb_slic_param;
    if (auto* preview = qobject_cast<PreviewWidgetGL*>(ui->glw_pick3d))
        preview->setViewKind(9);
    // Emitted, not clicked: the connected slots run with false, opening the layout page and
    // closing the tool panel.
    emit ui->btn_top_layout->clicked(false);
    emit ui->btn_tool_close->clicked(false);
    emit ui->cmb_layt_bench->activated(ui->cmb_layt_bench->currentIndex());
    execUpdateLayoutBox_();
    execTogglePlayLayer_(false);
    // Runs half a second later from the event loop, when the window has its final size and the
    // view can be fitted to it.
    QTimer::singleShot(500, ui->btn_cam_fit, &QPushButton::click);
    execCleanSliceBuffers_(true);
    BufferSettings::instance().makeDirs(false);
    offerRecovery();
}

// An empty path means no earlier layout was left behind, and the layout page starts from a reset.
// With a path the user is asked; a refusal restores nothing and skips the reset too.
void LaminoraUI::offerRecovery()
{
    QString path;
    bvk::PartsManager::loadHistory(path);
    if (path.isEmpty()) {
        if (auto* layout = qobject_cast<Layout3dCtrlUI*>(ui->tab_layt_btm))
            layout->resetLayout();
        return;
    }
    if (MessageDialogUI::askConfirm(
            QCoreApplication::translate("LaminoraUI", "检测到软件上一次异常退出，是否自动恢复零件布局?"), 1, BtnOk, 0))
        bvk::Layout3D::instance()->restoreLayout(path);
}

// With no operation running, keys go to the help panel; during an operation only Delete is passed
// on, to the operation.
void LaminoraUI::keyPressEvent(QKeyEvent* event)
{
    if (bvk::currentOperationType == 0)
        QMetaObject::invokeMethod(ui->stkw_help, "pressKey", Q_ARG(int, event->key()));
    else if (event->key() == Qt::Key_Delete)
        gf_sendOperationKey(event);
    QWidget::keyPressEvent(event);
}

void LaminoraUI::resizeEvent(QResizeEvent* event)
{
    event->accept();
    placePanels();
}

// Computes all panel rectangles in one place from the window size. The right panel's minimum width
// goes in as well, so a long material name widens that panel at the expense of the others.
void LaminoraUI::placePanels()
{
    const int menuHeight = ui->bar_head_menu->sizeHint().height();
    const MainPanelGeometry g = gf_mainPanelGeometry(width(), height(), ui->lbl_logo->width(), menuHeight,
                                                     ui->gpb_right->minimumSizeHint().width());
    ui->gpb_right->setGeometry(g.right);
    ui->stkw_gl->setGeometry(g.views);
    ui->wgt_head->setGeometry(g.head);
    ui->lbl_head_title->setFixedHeight(menuHeight);
    ui->wgt_top_btns->setGeometry(g.topBtns);
    ui->wgt_tool_menu->setGeometry(g.toolMenu);
    // Fitted after the strip has its new rectangle, since the fit depends on the room it got. The
    // help panel is placed last, over the moved views.
    fitToolStrip();
    execUpdateHelpPos_();
}

// A refused exit leaves everything untouched. Otherwise the crash message is switched off, the
// exit is flagged, the undo index removed and the settings saved before the event loop is told to
// stop.
void LaminoraUI::closeEvent(QCloseEvent* event)
{
    if (!gf_confirmExit(QStringLiteral("Laminora"), bvk::Layout3D::instance()->hasUnsavedChanges())) {
        event->ignore();
        return;
    }
    gf_setCrashMessage(false);
    ProcessState::instance().exitRequested = true;
    // Without the undo index the next start knows the exit was clean. A later instance leaves
    // the index to the first.
    const QString index = gf_historyIndexPath();
    if (gf_firstInstance() && !index.isEmpty())
        QFile::remove(index);
    event->accept();
    gf_saveSettings();
    // Ends the event loop even if other windows are still open.
    QCoreApplication::exit(0);
}

// The base class goes first: it calls changeEvent, where the form's texts are set again, and
// passes the event on to child widgets. What is set here would otherwise be overwritten, or be
// read from dialogs still in the old language.
bool LaminoraUI::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslateToolButtons();
        ui->actn_about->setText(AboutDialogUI::instance(this)->windowTitle());
        ui->actn_contact->setText(ContactDialogUI::instance(this)->windowTitle());
        ui->actn_license->setText(LicenseDialogUI::instance(this)->windowTitle());
        // An empty title stays empty. Otherwise the text depends on the view in front: path
        // planning for the slice view, part layout for any other.
        if (!ui->lbl_ctrl_title->text().isEmpty())
            ui->lbl_ctrl_title->setText(ui->stkw_gl->currentWidget() == ui->glw_slic2d ? tr("切片路径规划")
                                                                                        : tr("零件布局管理"));
    }
    return handled;
}

void LaminoraUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        // initTexts follows retranslateUi because it sets texts on top of the form's own, which
        // retranslateUi has just written anew.
        retranslateUi();
        initTexts();
        break;
    case QEvent::FontChange:
        // Applies the style sheet's font first, so that fitToolStrip measures the texts with the
        // font they will be drawn in.
        ensurePolished();
        // The strip's texts take another width.
        fitToolStrip();
        break;
    default:
        QWidget::changeEvent(event);
    }
}
