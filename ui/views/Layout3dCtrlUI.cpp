/*
 * Builds the side panel for part layout and connects it to the shared Layout3D scene, the settings
 * singletons and the parameter combos. Part commands go straight to the layout, and its
 * selectChanged signal brings the new selection box back into the size and position fields.
 * Position edits turn the typed target into an offset from the current box, and they are refused
 * while an operation is current. The dental box is loaded from settings by applyDentalMode,
 * written back by execClickProcess_, and then handed over with autoProcDone. Material and
 * thickness form a filter that leaves through syncParamFilter and comes in through
 * applyParamFilter. The widgets must exist and m_layout must be set before initConnects runs.
 */
#include "ui/views/Layout3dCtrlUI.h"

#include "formats/FormatRegistry.h"
#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheetBuilder.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/UnitText.h"
#include "ui/panels/Modify3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/state/AppState.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <mutex>
#include <vector>

using bvk::Part3D;
using bvk::PartsManager;

namespace {

// The parent owns the new widget, so nothing here deletes it. The object name is set at once, so
// lookups by name and style rules can find the widget from then on.
template <class W>
W* made(QWidget* parent, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Used for sizes, which are display only. QString::number ignores the locale, so the text has a
// decimal point everywhere: 12.34 gives "12.3".
QString oneDecimal(float v)
{
    return QString::number(double(v), 'f', 1);
}

// Used for positions, whose text is read back by fieldValue. A position that passes through a
// field is therefore rounded to a thousandth: 1.23456 becomes "1.235".
QString threeDecimals(float v)
{
    return QString::number(double(v), 'f', 3);
}

} // namespace

// The order matters. The connections need the widgets and m_layout, and applyDentalMode comes
// after them so that a box it unchecks runs execToggleDental_ and disables the widgets that depend
// on it. The last call fills the fields for whatever is selected at the start.
Layout3dCtrlUI::Layout3dCtrlUI(QWidget* parent) : QWidget(parent)
{
    m_layout = bvk::Layout3D::instance();
    setupUi();
    initTexts();
    initStyles();
    initConnects();
    applyDentalMode(true);
    execUpdateBox_();
}

// The form's widgets are children of the panel and go with it.
Layout3dCtrlUI::~Layout3dCtrlUI() = default;

// Creates the widgets and their grids from top to bottom: the button rows, the part box and the
// dental box. It connects nothing and reads no settings, so the state it leaves is only the
// baseline that applyDentalMode changes later.
void Layout3dCtrlUI::setupUi()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);

    auto* buttons = new QGridLayout;
    buttons->setSpacing(5);
    {
        // Only the top margin becomes 3; the other three keep the values the layout reports.
        int left = 0, top = 0, right = 0, bottom = 0;
        buttons->getContentsMargins(&left, &top, &right, &bottom);
        buttons->setContentsMargins(left, 3, right, bottom);
    }
    m_ui.btn_process = made<QPushButton>(this, "btn_process");
    m_ui.btn_set_sprt = made<QPushButton>(this, "btn_set_sprt");
    m_ui.ckb_all = made<QCheckBox>(this, "ckb_all");
    m_ui.btn_inv = made<QPushButton>(this, "btn_inv");
    m_ui.btn_add_part = made<QPushButton>(this, "btn_add_part");
    m_ui.btn_group_part = made<QPushButton>(this, "btn_group_part");
    m_ui.btn_group_part->setIcon(QIcon(QStringLiteral(":/icons/part_group.png")));
    m_ui.btn_del_part = made<QPushButton>(this, "btn_del_part");
    m_ui.btn_clear_part = made<QPushButton>(this, "btn_clear_part");
    buttons->addWidget(m_ui.btn_process, 0, 0);
    buttons->addWidget(m_ui.btn_set_sprt, 0, 1);
    buttons->addWidget(m_ui.ckb_all, 0, 2);
    buttons->addWidget(m_ui.btn_inv, 0, 3);
    buttons->addWidget(m_ui.btn_add_part, 1, 0);
    buttons->addWidget(m_ui.btn_group_part, 1, 1);
    buttons->addWidget(m_ui.btn_del_part, 1, 2);
    buttons->addWidget(m_ui.btn_clear_part, 1, 3);
    // Equal stretch gives the four columns the same share of the spare width, whatever the length
    // of their captions.
    for (int c = 0; c < 4; ++c)
        buttons->setColumnStretch(c, 1);
    column->addLayout(buttons);

    QGroupBox* part = m_ui.gpb_part = made<QGroupBox>(this, "gpb_part");
    auto* pg = new QGridLayout(part);
    pg->setHorizontalSpacing(5);
    pg->setVerticalSpacing(3);
    pg->setContentsMargins(3, 3, 3, 3);
    m_ui.label = made<QLabel>(part, "label");
    m_ui.txt_sizeX = made<QLineEdit>(part, "txt_sizeX");
    m_ui.txt_sizeY = made<QLineEdit>(part, "txt_sizeY");
    m_ui.txt_sizeZ = made<QLineEdit>(part, "txt_sizeZ");
    m_ui.lbl_mm_1 = made<QLabel>(part, "lbl_mm_1");
    m_ui.label_2 = made<QLabel>(part, "label_2");
    m_ui.txt_posX = made<QLineEdit>(part, "txt_posX");
    m_ui.txt_posY = made<QLineEdit>(part, "txt_posY");
    m_ui.txt_posZ = made<QLineEdit>(part, "txt_posZ");
    m_ui.lbl_mm_2 = made<QLabel>(part, "lbl_mm_2");
    m_ui.btn_zero = made<QPushButton>(part, "btn_zero");
    m_ui.btn_centerXY = made<QPushButton>(part, "btn_centerXY");
    m_ui.btn_alignZ = made<QPushButton>(part, "btn_alignZ");
    m_ui.btn_allZ = made<QPushButton>(part, "btn_allZ");
    // Sizes are results of the selection box and cannot be typed; only the position fields take
    // input.
    for (QLineEdit* size : {m_ui.txt_sizeX, m_ui.txt_sizeY, m_ui.txt_sizeZ})
        size->setReadOnly(true);
    pg->addWidget(m_ui.label, 0, 0);
    pg->addWidget(m_ui.txt_sizeX, 0, 1);
    pg->addWidget(m_ui.txt_sizeY, 0, 2);
    pg->addWidget(m_ui.txt_sizeZ, 0, 3);
    pg->addWidget(m_ui.lbl_mm_1, 0, 4);
    pg->addWidget(m_ui.label_2, 1, 0);
    pg->addWidget(m_ui.txt_posX, 1, 1);
    pg->addWidget(m_ui.txt_posY, 1, 2);
    pg->addWidget(m_ui.txt_posZ, 1, 3);
    pg->addWidget(m_ui.lbl_mm_2, 1, 4);
    pg->addWidget(m_ui.btn_zero, 2, 1);
    pg->addWidget(m_ui.btn_centerXY, 2, 2);
    pg->addWidget(m_ui.btn_alignZ, 2, 3);
    pg->addWidget(m_ui.btn_allZ, 2, 4);
    // Only the three value columns grow; the caption column 0 and the unit column 4 get no share
    // of the spare width.
    for (int c = 1; c <= 3; ++c)
        pg->setColumnStretch(c, 1);
    column->addWidget(part);

    QGroupBox* dent = m_ui.gpb_dental = made<QGroupBox>(this, "gpb_dental");
    auto* dg = new QGridLayout(dent);
    dg->setHorizontalSpacing(5);
    dg->setVerticalSpacing(3);
    dg->setContentsMargins(3, 3, 3, 3);
    m_ui.ckb_layout = made<QCheckBox>(dent, "ckb_layout");
    dg->addWidget(m_ui.ckb_layout, 0, 0);
    auto* sub = new QGridLayout;
    m_ui.ckb_layt_rot180 = made<QCheckBox>(dent, "ckb_layt_rot180");
    m_ui.ckb_layt_minZ = made<QCheckBox>(dent, "ckb_layt_minZ");
    m_ui.ckb_layt_dels = made<QCheckBox>(dent, "ckb_layt_dels");
    m_ui.ckb_layt_split = made<QCheckBox>(dent, "ckb_layt_split");
    m_ui.ckb_layt_repair = made<QCheckBox>(dent, "ckb_layt_repair");
    sub->addWidget(m_ui.ckb_layt_rot180, 0, 0);
    sub->addWidget(m_ui.ckb_layt_minZ, 0, 1);
    sub->addWidget(m_ui.ckb_layt_dels, 1, 0);
    sub->addWidget(m_ui.ckb_layt_split, 1, 1);
    sub->addWidget(m_ui.ckb_layt_repair, 2, 0);
    // The sub-options sit beside ckb_layout and span columns 1 and 2, which the rows below use for
    // their field and button.
    dg->addLayout(sub, 0, 1, 1, 2);

    m_ui.ckb_pack = made<QCheckBox>(dent, "ckb_pack");
    m_ui.cmb_pack_param = made<ParamComboxUI>(dent, "cmb_pack_param");
    m_ui.btn_pack_view = made<QPushButton>(dent, "btn_pack_view");
    m_ui.ckb_suprt = made<QCheckBox>(dent, "ckb_suprt");
    m_ui.cmb_suprt_param = made<ParamComboxUI>(dent, "cmb_suprt_param");
    m_ui.btn_suprt_view = made<QPushButton>(dent, "btn_suprt_view");
    m_ui.lbl_thickness = made<QLabel>(dent, "lbl_thickness");
    m_ui.spb_slic_thick = made<QDoubleSpinBox>(dent, "spb_slic_thick");
    m_ui.lbl_mm_3 = made<QLabel>(dent, "lbl_mm_3");
    m_ui.label_4 = made<QLabel>(dent, "label_4");
    m_ui.cmb_mater_param = made<ParamComboxUI>(dent, "cmb_mater_param");
    m_ui.btn_mater_view = made<QPushButton>(dent, "btn_mater_view");
    m_ui.ckb_slice = made<QCheckBox>(dent, "ckb_slice");
    m_ui.cmb_slice_param = made<ParamComboxUI>(dent, "cmb_slice_param");
    m_ui.btn_slice_view = made<QPushButton>(dent, "btn_slice_view");
    m_ui.ckb_save = made<QCheckBox>(dent, "ckb_save");
    m_ui.txt_save_path = made<QLineEdit>(dent, "txt_save_path");
    m_ui.txt_save_path->setReadOnly(true);
    m_ui.btn_path_view = made<QPushButton>(dent, "btn_path_view");
    m_ui.label_5 = made<QLabel>(dent, "label_5");
    m_ui.cmb_device_param = made<ParamComboxUI>(dent, "cmb_device_param");
    m_ui.btn_device_view = made<QPushButton>(dent, "btn_device_view");
    // One entry per grid row, holding caption or check box, field, and button or unit. The array
    // stores pointers to const, hence the const_cast below; the widgets themselves are not const.
    const QWidget* rows[7][3] = {
        {m_ui.ckb_pack, m_ui.cmb_pack_param, m_ui.btn_pack_view},
        {m_ui.ckb_suprt, m_ui.cmb_suprt_param, m_ui.btn_suprt_view},
        {m_ui.lbl_thickness, m_ui.spb_slic_thick, m_ui.lbl_mm_3},
        {m_ui.label_4, m_ui.cmb_mater_param, m_ui.btn_mater_view},
        {m_ui.ckb_slice, m_ui.cmb_slice_param, m_ui.btn_slice_view},
        {m_ui.ckb_save, m_ui.txt_save_path, m_ui.btn_path_view},
        {m_ui.label_5, m_ui.cmb_device_param, m_ui.btn_device_view},
    };
    // Grid row 0 is taken by ckb_layout, so entry r goes to row r + 1: the thickness entry, r = 2,
    // lands in row 3.
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 3; ++c)
            dg->addWidget(const_cast<QWidget*>(rows[r][c]), r + 1, c);
    }
    dg->setColumnStretch(1, 1);
    for (QLabel* l : {m_ui.label_4, m_ui.label_5, m_ui.lbl_thickness})
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Checked boxes match the dependent widgets, which start enabled. A later restore then emits
    // toggled only for the boxes it switches off, and just those need their widgets disabled. No
    // slot runs here, since the connections are not made yet.
    for (QCheckBox* c : {m_ui.ckb_layout, m_ui.ckb_layt_rot180, m_ui.ckb_layt_minZ, m_ui.ckb_layt_dels,
                         m_ui.ckb_layt_split, m_ui.ckb_layt_repair, m_ui.ckb_pack, m_ui.ckb_suprt, m_ui.ckb_slice,
                         m_ui.ckb_save})
        c->setChecked(true);
    column->addWidget(dent);
    // The stretch takes the spare height, so the boxes stay at the top, also when the dental box
    // is hidden.
    column->addStretch();

    retranslateUi();
}

// Sets the captions that are literals in this class; those taken from shared helpers are set in
// initTexts. Both must run on a language change. The caption of btn_group_part is also the name
// execClickGroup_ proposes for a group.
void Layout3dCtrlUI::retranslateUi()
{
    m_ui.btn_process->setText(tr("快速处理"));
    m_ui.btn_set_sprt->setText(tr("拖拽支撑"));
    m_ui.btn_group_part->setText(tr("组合"));
    m_ui.label->setText(tr("尺寸"));
    m_ui.label_2->setText(tr("位置"));
    m_ui.btn_zero->setText(tr("零位"));
    m_ui.btn_centerXY->setText(tr("X/Y 居中"));
    m_ui.btn_alignZ->setText(tr("Z 接触"));
    m_ui.btn_allZ->setText(QStringLiteral(">Z<"));
    m_ui.ckb_layout->setText(tr("布局管理"));
    m_ui.ckb_layt_rot180->setText(tr("自动翻转"));
    m_ui.ckb_layt_minZ->setText(tr("最小高度"));
    m_ui.ckb_layt_dels->setText(tr("删除支撑"));
    m_ui.ckb_layt_split->setText(tr("壳体分离"));
    m_ui.ckb_layt_repair->setText(tr("网格修复"));
    m_ui.ckb_pack->setText(tr("零件排样"));
    m_ui.ckb_suprt->setText(tr("支撑设计"));
    m_ui.label_4->setText(tr("粉末材料"));
    m_ui.ckb_slice->setText(tr("切片规划"));
    m_ui.ckb_save->setText(tr("导出数据"));
    m_ui.label_5->setText(tr("环境参数"));
}

// Sets units, shared captions, button faces and tooltips. It runs again after every language
// change, so it must not disturb what the user has entered or trigger the parameter filter.
void Layout3dCtrlUI::initTexts()
{
    const QString mm = QString::fromUtf8(gf_unitSymbol(6));
    m_ui.lbl_mm_1->setText(mm);
    m_ui.lbl_mm_2->setText(mm);
    {
        // The box takes the current thickness; that is no user change of the filter.
        const QSignalBlocker blocker(m_ui.spb_slic_thick);
        gf_setupThicknessBox(m_ui.lbl_mm_3, m_ui.spb_slic_thick);
    }
    // After the setup, which puts its unit behind the label's text: the label is the unit alone.
    m_ui.lbl_mm_3->setText(mm);
    m_ui.lbl_thickness->setText(gf_paramTypeName(kLayerThicknessName));
    gf_setupButton(m_ui.btn_add_part, BtnAdd, 24, false);
    gf_setupButton(m_ui.btn_del_part, BtnDelete, 24, false);
    gf_setupButton(m_ui.btn_clear_part, BtnClear, 24, false);
    m_ui.ckb_all->setText(Modify3dFuncUI::selectAllText(true));
    m_ui.btn_inv->setText(Modify3dFuncUI::selectAllText(false));
    gf_setChildTooltips(this);
}

// Runs once, from the constructor; a language change does not repeat it.
void Layout3dCtrlUI::initStyles()
{
    gf_setChildHeights(this, 30);
    gf_setChildHeights(m_ui.gpb_part, 30);
    gf_setChildHeights(m_ui.gpb_dental, 30);
    m_ui.gpb_part->setStyleSheet(gf_groupBoxStyleSheet(0));
    m_ui.gpb_dental->setStyleSheet(gf_groupBoxStyleSheet(0));
    for (QPushButton* b : {m_ui.btn_pack_view, m_ui.btn_suprt_view, m_ui.btn_mater_view, m_ui.btn_slice_view,
                           m_ui.btn_path_view, m_ui.btn_device_view})
        gf_setupButton(b, BtnSet, -24, false);
    // With the input method off, keystrokes reach these number fields directly instead of going
    // through a composition window.
    for (QLineEdit* pos : {m_ui.txt_posX, m_ui.txt_posY, m_ui.txt_posZ})
        pos->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The same colour is used for text and border, which sets the process button apart from the
    // plain buttons around it.
    const QString magenta = gf_colorHexText(255, 0, 255);
    StyleSheetBuilder sheet(QStringLiteral("QPushButton"));
    sheet.beginRule();
    sheet.addColor(magenta);
    sheet.addBorder(2, 3, magenta, QString());
    sheet.endRule();
    m_ui.btn_process->setStyleSheet(sheet.sheet);
}

// Makes the connections once. Running it a second time would connect the slots twice, and one
// click would then act twice.
void Layout3dCtrlUI::initConnects()
{
    gf_bindParamButton(m_ui.btn_pack_view, m_ui.cmb_pack_param, PackFlat);
    gf_bindParamButton(m_ui.btn_suprt_view, m_ui.cmb_suprt_param, StickSuprt);
    gf_bindParamButton(m_ui.btn_mater_view, m_ui.cmb_mater_param, Material);
    gf_bindParamButton(m_ui.btn_slice_view, m_ui.cmb_slice_param, SlicePlan);
    gf_bindParamButton(m_ui.btn_device_view, m_ui.cmb_device_param, PrintDevice);

    connect(m_ui.btn_add_part, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickAdd_);
    connect(m_ui.btn_group_part, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickGroup_);
    // The lambdas drop the checked argument of clicked and pass a fixed false, which for deletion
    // means that the user is asked first.
    connect(m_ui.btn_del_part, &QPushButton::clicked, this, [this] { delSelectedParts(false); });
    connect(m_ui.btn_clear_part, &QPushButton::clicked, this, [this] { execClickClear_(false); });
    // clicked comes from the user alone, not from setCheckState. The state that is reported back
    // to the box therefore does not select parts again.
    connect(m_ui.ckb_all, &QCheckBox::clicked, this, &Layout3dCtrlUI::selectAll);
    connect(m_ui.btn_inv, &QPushButton::clicked, m_layout, &bvk::Layout3D::inverseSelect);
    connect(m_ui.btn_set_sprt, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickSetSuprt_);
    connect(m_ui.btn_process, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickProcess_);
    connect(m_ui.btn_path_view, &QPushButton::clicked, this, &Layout3dCtrlUI::execChangeSaveDir_);
    // toggled also fires for setChecked, which both applyDentalMode and the cascade from ckb_slice
    // to ckb_save depend on.
    for (QCheckBox* c : {m_ui.ckb_layout, m_ui.ckb_pack, m_ui.ckb_suprt, m_ui.ckb_slice, m_ui.ckb_save})
        connect(c, &QCheckBox::toggled, this, &Layout3dCtrlUI::execToggleDental_);
    // valueChanged fires for setValue too, so code that only displays a thickness has to block the
    // box's signals, as initTexts and applyParamFilter do.
    connect(m_ui.spb_slic_thick, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Layout3dCtrlUI::execChangeParamFilter_);
    // activated is sent for a user's choice only, so setCurrentText on this combo does not start
    // the filter.
    connect(m_ui.cmb_mater_param, QOverload<int>::of(&QComboBox::activated), this,
            [this] { execChangeParamFilter_(); });
    connect(m_layout, &bvk::Layout3D::selectChanged, this, &Layout3dCtrlUI::execUpdateBox_);
    // A typed position takes effect on Enter. Leaving the field moves nothing, and the next
    // selection change overwrites the text.
    for (QLineEdit* pos : {m_ui.txt_posX, m_ui.txt_posY, m_ui.txt_posZ})
        connect(pos, &QLineEdit::returnPressed, this, &Layout3dCtrlUI::execChangePos_);
    connect(m_ui.btn_zero, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickZeroPos_);
    connect(m_ui.btn_centerXY, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickCenterXY_);
    connect(m_ui.btn_alignZ, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickAlignZ_);
    connect(m_ui.btn_allZ, &QPushButton::clicked, this, &Layout3dCtrlUI::execClickAllZ_);
}

// Qt sends LanguageChange when a translator is installed or removed. The two cases handled here
// are not passed on to QWidget.
void Layout3dCtrlUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        retranslateUi();
        initTexts();
        break;
    case QEvent::FontChange:
        ensurePolished();
        break;
    default:
        QWidget::changeEvent(event);
        break;
    }
}

// The reference point of a box is the centre of its footprint at its lowest height. A box with x
// 10 to 30, y 0 to 10 and z 2 to 8 gives (20, 5, 2). Display and movement both use it, so a typed
// position means the same point that is shown. An empty box gives the default point, not a mean of
// unusable bounds.
bvk::Point<3, float> Layout3dCtrlUI::placePoint(const bvk::Primitive<3, 2, float>& box)
{
    if (box.isEmpty())
        return bvk::Point<3, float>();
    return bvk::Point<3, float>((box.x0 + box.x1) * 0.5f, (box.y0 + box.y1) * 0.5f, box.z0);
}

// An emptied field counts as 0 and not as "leave unchanged", so clearing X and pressing Enter
// moves the selection to X = 0.
float Layout3dCtrlUI::fieldValue(const QString& text)
{
    // The leading number with a decimal point whatever the process locale; 0 for a text that
    // does not start with one.
    double value = 0.0;
    return gf_parseDouble(text.trimmed().toLatin1(), value) ? float(value) : 0.0f;
}

// Reads the part list under the scene lock. The mutex is recursive, so a thread that already holds
// it may call this. The answer describes the moment of the call, since the lock is released on
// return.
bool Layout3dCtrlUI::hasParts()
{
    std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
    return !PartsManager::parts().empty();
}

// A nonzero type marks an operation as current. The position slots test this first, so the parts
// are not moved under a running tool.
bool Layout3dCtrlUI::operationCurrent()
{
    return bvk::OperationState::instance().currentType != 0;
}

// ---- files and the whole layout ----

bool Layout3dCtrlUI::openLayoutFile(const QString& path, bool forProject)
{
    // Goes through the button's own signal, so the user gets the same question as on a click. The
    // connected slot runs before emit returns, which lets the next test see the outcome.
    emit m_ui.btn_clear_part->clicked(false);
    // For a project, parts that are still there, for instance because the user answered no, stop
    // the opening and the caller gets false. A plain layout is opened in either case.
    if (forProject && hasParts())
        return false;
    m_layout->openLayout(path, forProject);
    return true;
}

// The counterpart of execClickAdd_ for callers that already have the paths. An empty list leaves
// the recent files and the scene as they are.
void Layout3dCtrlUI::importPartFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    LastSettings::instance().addRecentFiles(paths, LastSettings::RecentParts);
    m_layout->openPartFiles(paths);
}

// Shows the extent of the whole layout, not of the selection. Each target may be null and is then
// skipped. With x from -20 to 35.26 the X field reads "55.3"; without parts the fields read "0.0".
void Layout3dCtrlUI::showLayoutSize(QLineEdit* x, QLineEdit* y, QLineEdit* z)
{
    const bvk::Primitive<3, 2, float> box = m_layout->layoutBounds();
    const bool none = !hasParts() || box.isEmpty();
    if (x)
        x->setText(oneDecimal(none ? 0.f : box.x1 - box.x0));
    if (y)
        y->setText(oneDecimal(none ? 0.f : box.y1 - box.y0));
    if (z)
        z->setText(oneDecimal(none ? 0.f : box.z1 - box.z0));
    execUpdateBox_();
}

// Clears without asking, unlike execClickClear_; a caller that wants a confirmation must get it
// first.
void Layout3dCtrlUI::resetLayout()
{
    m_layout->clear(false);
}

// A cancelled dialog gives an empty list and ends here, before the recent files are touched.
void Layout3dCtrlUI::execClickAdd_()
{
    const QString filter = gf_joinFilters(gf_openFileFilter(false));
    const QStringList files = gf_getOpenFileNames(filter);
    if (files.isEmpty())
        return;
    LastSettings::instance().addRecentFiles(files, LastSettings::RecentParts);
    m_layout->openPartFiles(files);
}

// The dialog edits name in place. It starts with the button's caption, so accepting it unchanged
// names the group in the current language.
void Layout3dCtrlUI::execClickGroup_()
{
    QString name = m_ui.btn_group_part->text();
    if (InputDialogUI::getText(tr("分组名称"), name, false, false))
        m_layout->groupSelected(name);
}

// The prefix starts as "s_" and can be changed in the dialog; cancelling attaches nothing. The
// closing message appears after attachByNamePrefix has returned.
void Layout3dCtrlUI::execClickSetSuprt_()
{
    if (!hasParts())
        return;
    QString prefix = QStringLiteral("s_");
    if (!InputDialogUI::getText(tr("支撑名称前缀"), prefix, true, false))
        return;
    m_layout->attachByNamePrefix(prefix);
    MessageDialogUI::showMessage(tr("自动拖拽支撑已经完成"), 0, 0);
}

// An empty scene ends before the question, so nobody has to confirm a clearing that does nothing.
// noSgl is only handed on to the layout and does not suppress the question.
void Layout3dCtrlUI::execClickClear_(bool noSgl)
{
    if (!hasParts())
        return;
    if (MessageDialogUI::askConfirm(tr("是否要清空当前零件布局？"), 1, BtnYes, 0))
        m_layout->clear(noSgl);
}

// Deletes the selected parts, with two behaviours. With noDlg nothing is asked and parts with
// isTopMesh are kept. Otherwise the user confirms first, and keepTop stays false unless the scope
// question below sets it.
void Layout3dCtrlUI::delSelectedParts(bool noDlg)
{
    std::vector<Part3D*> parts;
    if (!PartsManager::listParts(parts, 52))
        return;
    bool keepTop = noDlg;
    if (!noDlg) {
        if (!MessageDialogUI::askConfirm(tr("确定要删除所选零件吗？"), 1, BtnOk, 0))
            return;
        bool tops = false, others = false;
        // The conditional picks which of the two flags to set, so after the loop they tell which
        // kinds of part are in the selection.
        for (const Part3D* p : parts)
            (p->isTopMesh() ? tops : others) = true;
        // The scope question makes sense only for a mixed selection. Choice 0 keeps the top
        // meshes: with tops 3 and 4 and another part 7 the ids become {7}, while another choice
        // gives {3, 4, 7}. Cancelling deletes nothing, although the first question was confirmed.
        if (tops && others) {
            ComboItemMap choices;
            gf_supportScopeOptions(choices);
            int choice = 0;
            if (!InputDialogUI::getMapItem(tr("删除对象"), choice, choices))
                return;
            keepTop = choice == 0;
        }
    }
    std::vector<int> ids;
    for (const Part3D* p : parts) {
        if (!(keepTop && p->isTopMesh()))
            ids.push_back(p->id);
    }
    m_layout->removeParts(ids);
}

// ---- selection, platform ----

void Layout3dCtrlUI::selectAll(bool checked)
{
    // The tree reports the resulting state back; until then the box shows the click whole.
    m_ui.ckb_all->setTristate(false);
    // The box is set before the selection changes, so a state that comes back during selectPart is
    // written last and stays.
    m_ui.ckb_all->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_layout->selectPart(0, checked);
}

// Takes the state reported from outside without emitting clicked, so selectAll is not called. For
// a partial state Qt switches the box to tristate by itself, which is why selectAll switches that
// off again.
void Layout3dCtrlUI::setCheckState(Qt::CheckState i)
{
    m_ui.ckb_all->setCheckState(i);
    emit m_layout->updateGL();
}

// Works only as a slot of a ParamComboxUI, because the combo is taken from sender(); a direct call
// finds none and does nothing. The index is not needed, since name and parameters are read from
// the combo.
void Layout3dCtrlUI::updateBench(int index)
{
    Q_UNUSED(index);
    auto* combo = qobject_cast<ParamComboxUI*>(sender());
    if (!combo)
        return;
    const QString name = combo->currentText();
    LastSettings& last = LastSettings::instance();
    // Must run before last.bench is overwritten below, or a change could not be seen. The question
    // comes only if the name differs and there are manual assignments to lose; answering no keeps
    // them and still changes the platform.
    if (name != last.bench && m_layout->hasFieldAssignments() &&
        MessageDialogUI::askConfirm(tr("检测到打印平台发生变化, 是否清除手动平台指定?"), 1, BtnYes, 0))
        m_layout->resetBenchIndex();
    // A name with the project mark is used for the bench but not remembered as the last one.
    if (!gf_hasProjectMark(name))
        last.bench = name;
    // Done for an unchanged name too, since the parameters behind it may differ. The bench is
    // rebuilt from the new values before the redraw is requested.
    bvk::Bench3D* bench = bvk::Bench3D::instance();
    bench->param.copyFrom(combo->currentParam());
    bench->rebuild();
    emit m_layout->updateGL();
}

// ---- size and position ----

void Layout3dCtrlUI::execUpdateBox_()
{
    // Shows the selection's size and reference point, with sizes of 0.0 for an empty box. Setting
    // the texts does not emit returnPressed, so showing a position moves nothing.
    const bvk::Primitive<3, 2, float> box = m_layout->selectionBox();
    const bool none = box.isEmpty();
    m_ui.txt_sizeX->setText(oneDecimal(none ? 0.f : box.x1 - box.x0));
    m_ui.txt_sizeY->setText(oneDecimal(none ? 0.f : box.y1 - box.y0));
    m_ui.txt_sizeZ->setText(oneDecimal(none ? 0.f : box.z1 - box.z0));
    const bvk::Point<3, float> at = placePoint(box);
    m_ui.txt_posX->setText(threeDecimals(at.x));
    m_ui.txt_posY->setText(threeDecimals(at.y));
    m_ui.txt_posZ->setText(threeDecimals(at.z));
}

// Converts the typed absolute position into a move. With the reference point at (20, 5, 2) and 0
// typed for X, the offset is (-20, 0, 0). The box is read afresh here, because the fields hold
// only rounded values.
void Layout3dCtrlUI::execChangePos_()
{
    if (operationCurrent())
        return;
    const bvk::Point<3, float> now = placePoint(m_layout->selectionBox());
    const bvk::Point<3, float> offset(fieldValue(m_ui.txt_posX->text()) - now.x,
                                      fieldValue(m_ui.txt_posY->text()) - now.y,
                                      fieldValue(m_ui.txt_posZ->text()) - now.z);
    m_layout->translateSelected(offset);
}

// Writes zeros and takes the same path as typing them, so the centre of the footprint goes to X =
// Y = 0 and the lowest point to Z = 0.
void Layout3dCtrlUI::execClickZeroPos_()
{
    if (operationCurrent())
        return;
    for (QLineEdit* pos : {m_ui.txt_posX, m_ui.txt_posY, m_ui.txt_posZ})
        pos->setText(QStringLiteral("0"));
    execChangePos_();
}

// Asks the bench for the field position nearest to the selection, so with several fields the
// target depends on where the parts are now. The result passes through the text fields and is
// rounded to three decimals.
void Layout3dCtrlUI::execClickCenterXY_()
{
    if (operationCurrent())
        return;
    const bvk::Point<3, float> at = bvk::Bench3D::instance()->nearestField(placePoint(m_layout->selectionBox()));
    m_ui.txt_posX->setText(threeDecimals(at.x));
    m_ui.txt_posY->setText(threeDecimals(at.y));
    m_ui.txt_posZ->setText(threeDecimals(at.z));
    execChangePos_();
}

// Uses setSelectedHeight and not the offset of execChangePos_, so the X and Y fields play no part.
void Layout3dCtrlUI::execClickAlignZ_()
{
    if (operationCurrent())
        return;
    m_layout->setSelectedHeight(0.f);
}

// Like execClickAlignZ_, but with the height typed in the Z field; the text need not have been
// confirmed with Enter.
void Layout3dCtrlUI::execClickAllZ_()
{
    if (operationCurrent())
        return;
    m_layout->setSelectedHeight(fieldValue(m_ui.txt_posZ->text()));
}

// ---- the dental box and the automatic job ----

void Layout3dCtrlUI::applyDentalMode(bool restore)
{
    // Visibility is updated on every call, the saved choices only on a restore in dental mode. The
    // drag-support button follows dest_appl and not the dental flag, so the two can differ.
    const UiSettings& ui = UiSettings::instance();
    m_ui.btn_process->setVisible(ui.dental);
    m_ui.gpb_dental->setVisible(ui.dental);
    m_ui.btn_set_sprt->setVisible(ui.dest_appl != kScenarioDental);
    if (!restore || !ui.dental)
        return;
    DentSettings& dent = DentSettings::instance();
    const LastSettings& last = LastSettings::instance();
    const SliceSettings& slc = SliceSettings::instance();
    // The layout box must come before its five sub-options. When it changes, execToggleDental_
    // sets all five to the same state, which would overwrite choices restored earlier. Restored
    // after it, a saved del_suprt of false survives.
    m_ui.ckb_layout->setChecked(dent.exec_layt);
    m_ui.ckb_layt_dels->setChecked(dent.del_suprt);
    m_ui.ckb_layt_minZ->setChecked(dent.rot_minZ);
    m_ui.ckb_layt_rot180->setChecked(dent.turn_part);
    m_ui.ckb_layt_repair->setChecked(dent.fix_mesh);
    m_ui.ckb_layt_split->setChecked(dent.split_shell);
    m_ui.ckb_pack->setChecked(dent.exec_pack);
    m_ui.cmb_pack_param->setCurrentText(last.pkf2d);
    m_ui.ckb_suprt->setChecked(dent.exec_sprt);
    m_ui.cmb_suprt_param->setCurrentText(last.stick);
    // Comes before ckb_save for the same reason: a change of the slice box also sets the save box,
    // and the saved value has to win.
    m_ui.ckb_slice->setChecked(dent.exec_slic);
    m_ui.spb_slic_thick->setValue(gf_umToMm(slc.thickness));
    m_ui.cmb_mater_param->setCurrentText(slc.mater);
    // Announced before the slice and device names are chosen, so a receiver that narrows those
    // lists has done so when the names are looked up.
    emit syncParamFilter(true);
    m_ui.cmb_slice_param->setCurrentText(slc.param);
    m_ui.ckb_save->setChecked(dent.exec_save);
    m_ui.cmb_device_param->setCurrentText(last.devic);
    m_ui.txt_save_path->setText(dent.save_dir);
    AutoProcessRun::end();
}

// Uses sender() to tell which box changed, so it has an effect only as a slot of the five main
// boxes.
void Layout3dCtrlUI::execToggleDental_(bool checked)
{
    const QObject* from = sender();
    if (from == m_ui.ckb_layout) {
        for (QCheckBox* c : {m_ui.ckb_layt_dels, m_ui.ckb_layt_minZ, m_ui.ckb_layt_repair, m_ui.ckb_layt_rot180,
                             m_ui.ckb_layt_split}) {
            // Switching the group off also clears the options, and switching it on checks all
            // five, so an earlier mix is not remembered. The sub-options are not connected to this
            // slot.
            c->setEnabled(checked);
            c->setChecked(checked);
        }
    } else if (from == m_ui.ckb_pack) {
        m_ui.cmb_pack_param->setEnabled(checked);
        m_ui.btn_pack_view->setEnabled(checked);
    } else if (from == m_ui.ckb_suprt) {
        m_ui.cmb_suprt_param->setEnabled(checked);
        m_ui.btn_suprt_view->setEnabled(checked);
    } else if (from == m_ui.ckb_slice) {
        // The explicit element type is needed because the widgets have different classes and the
        // list type could not be deduced.
        for (QWidget* w : std::initializer_list<QWidget*>{m_ui.cmb_slice_param, m_ui.btn_slice_view, m_ui.spb_slic_thick,
                                                          m_ui.cmb_mater_param, m_ui.btn_mater_view, m_ui.ckb_save})
            w->setEnabled(checked);
        // Saving follows slicing in both directions. If the save box changes, its own toggled
        // signal enters this slot again and sets the device and path widgets: switching slicing
        // off with saving on disables those as well.
        m_ui.ckb_save->setChecked(checked);
    } else if (from == m_ui.ckb_save) {
        m_ui.cmb_device_param->setEnabled(checked);
        m_ui.btn_device_view->setEnabled(checked);
        m_ui.btn_path_view->setEnabled(checked);
    }
}

// Copies the box into the settings and starts the automatic job. Parameter names are stored only
// for steps that are switched on, so a skipped step keeps its last choice for the next time.
void Layout3dCtrlUI::execClickProcess_()
{
    if (!hasParts())
        return;
    DentSettings& dent = DentSettings::instance();
    LastSettings& last = LastSettings::instance();
    SliceSettings& slc = SliceSettings::instance();
    dent.exec_layt = m_ui.ckb_layout->isChecked();
    dent.del_suprt = m_ui.ckb_layt_dels->isChecked();
    dent.rot_minZ = m_ui.ckb_layt_minZ->isChecked();
    dent.turn_part = m_ui.ckb_layt_rot180->isChecked();
    dent.fix_mesh = m_ui.ckb_layt_repair->isChecked();
    dent.split_shell = m_ui.ckb_layt_split->isChecked();
    dent.exec_pack = m_ui.ckb_pack->isChecked();
    if (dent.exec_pack)
        last.pkf2d = m_ui.cmb_pack_param->currentText();
    dent.exec_sprt = m_ui.ckb_suprt->isChecked();
    if (dent.exec_sprt)
        last.stick = m_ui.cmb_suprt_param->currentText();
    dent.exec_slic = m_ui.ckb_slice->isChecked();
    if (dent.exec_slic) {
        slc.param = m_ui.cmb_slice_param->currentText();
        slc.mater = m_ui.cmb_mater_param->currentText();
        // The box works in millimetres and the setting in micrometres: 0.05 becomes 50.
        slc.thickness = gf_mmToUm(m_ui.spb_slic_thick->value());
    }
    dent.exec_save = m_ui.ckb_save->isChecked();
    if (dent.exec_save) {
        last.devic = m_ui.cmb_device_param->currentText();
        dent.save_dir = m_ui.txt_save_path->text();
    }
    // One chosen step is enough. The settings are complete at this point, and start comes before
    // the signal, so a receiver finds the run already begun. The signal is emitted here without a
    // finished step, as the first push.
    if (dent.exec_layt || dent.exec_pack || dent.exec_sprt || dent.exec_slic || dent.exec_save) {
        AutoProcessRun::start();
        emit autoProcDone();
    } else {
        // With no step chosen, the job flag and step counter are reset, so no state of an earlier
        // run stays behind.
        dent.auto_job = false;
        dent.step = 0;
    }
}

// Serves both the thickness and the material signal, so it ignores value and reads both widgets.
// The settings are written before the signal, and receivers can take the new pair from there.
void Layout3dCtrlUI::execChangeParamFilter_(double value)
{
    Q_UNUSED(value);
    SliceSettings& slc = SliceSettings::instance();
    slc.mater = m_ui.cmb_mater_param->currentText();
    slc.thickness = gf_mmToUm(m_ui.spb_slic_thick->value());
    emit syncParamFilter(true);
}

// The incoming direction of the filter: shows a given material and thickness and narrows the slice
// and device combos to them. It does not write the settings or emit syncParamFilter.
void Layout3dCtrlUI::applyParamFilter(const QString& material, int thickness)
{
    m_ui.cmb_mater_param->setCurrentText(material);
    {
        // Without the blocker a new value would call execChangeParamFilter_, which writes the
        // settings and announces the filter again.
        const QSignalBlocker blocker(m_ui.spb_slic_thick);
        m_ui.spb_slic_thick->setValue(gf_umToMm(thickness));
    }
    const QString qualifier = gf_joinQualifier(material, thickness);
    m_ui.cmb_slice_param->setQualifier(qualifier, true);
    m_ui.cmb_device_param->setQualifier(qualifier, true);
    // The saved names are selected after the qualifier is set, so they are looked up in the
    // filtered lists.
    m_ui.cmb_slice_param->setCurrentText(SliceSettings::instance().param);
    m_ui.cmb_device_param->setCurrentText(LastSettings::instance().devic);
}

// Cancelling keeps the old path. A new one stands only in the field until execClickProcess_ stores
// it, and that happens only with saving switched on.
void Layout3dCtrlUI::execChangeSaveDir_()
{
    const QString dir = gf_getExistingDirectory();
    if (!dir.isEmpty())
        m_ui.txt_save_path->setText(dir);
}
