/*
 * Builds the export page, which writes parts, slices or parameter sets to files. setPartMode and
 * showParamPage choose what is exported, and execChangePartType_ fits the option rows to the
 * chosen format. A click on export goes through execClickExport_ to one of three export methods;
 * the slice one first has the format's own filler turn the controls into option text. FuncSettings
 * is the shared state: controls are loaded from it and the fillers write them back on export. The
 * slice record is a member because a background job may read it after the click has returned, so a
 * new export or destruction has to respect a running job.
 */
#include "ui/views/ExportDockUI.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "params/BenchParam.h"
#include "params/DlpGooParam.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "slicing/ExportJobs.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/UnitText.h"
#include "ui/params/DlpGooParamViewUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace {

// Holds the one path asker shared by all instances of the page. It stays empty until setPathAsker
// stores something, and askPath tests for that.
ExportDockUI::PathAsker& pathAsker()
{
    static ExportDockUI::PathAsker asker;
    return asker;
}

// Names for the encoding flags, keyed by flag value. The map is built anew on each call so that
// tr() answers in the current language. Keys have to match what encodingsOf returns: a flag
// without an entry here would get an empty label in execChangePartType_.
ComboItemMap encodingLabels()
{
    const QString binary = ExportDockUI::tr("二进制");
    const QString text = ExportDockUI::tr("文本");
    return {{1, binary},
            {2, binary + ExportDockUI::tr("(16位)")},
            {4, binary + QStringLiteral("(ZIP)")},
            {8, text},
            {16, text + QStringLiteral("(ZIP)")}};
}

// Red sits in the lowest byte, then green, then blue: 0x00FF8040 gives red 64, green 128, blue
// 255. The stored alpha is ignored and 255 used, so the button swatch is opaque whatever the
// setting holds.
QColor colourOf(uint32_t rgba)
{
    return QColor(int(rgba & 0xFF), int((rgba >> 8) & 0xFF), int((rgba >> 16) & 0xFF), 255);
}

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// A null parent is allowed: setupForm creates both stack pages that way, and the stacked widget
// takes ownership when they are added to it.
template <class W>
W* make(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The row has no parent yet; it gets its owner when the caller passes it to addLayout.
QHBoxLayout* rowLayout(const char* name, int spacing)
{
    auto* row = new QHBoxLayout;
    row->setObjectName(QLatin1String(name));
    row->setSpacing(spacing);
    return row;
}

// One of the extra rows below the part grid: a plain widget with a tight horizontal layout.
QHBoxLayout* extraRow(QWidget* row, const char* layoutName)
{
    auto* layout = new QHBoxLayout(row);
    layout->setObjectName(QLatin1String(layoutName));
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

// The column of a page of the stack: tight margins, 3 pixels between rows.
QVBoxLayout* pageColumn(QWidget* page, const char* name)
{
    auto* column = new QVBoxLayout(page);
    column->setObjectName(QLatin1String(name));
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

// The caption grid of a page: captions in column 0, controls beside them.
QGridLayout* captionGrid(const char* name)
{
    auto* grid = new QGridLayout;
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    return grid;
}

} // namespace

// The order matters: setupForm creates every widget the later calls touch, and initStyles sets the
// spin box ranges before values are loaded. The file type combo is still empty afterwards;
// setPartMode fills it.
ExportDockUI::ExportDockUI(QWidget* parent) : QWidget(parent)
{
    setupForm();
    cmb_goo_param->setParamType(DlpGooProj, true);
    initTexts();
    initStyles();
    initConnects();
    const FuncSettings& s = FuncSettings::instance();
    // Loaded after initStyles on purpose: a new QSpinBox ends at 99, so a stored width of 1600
    // would be cut to 99 if the range had not been widened first.
    spb_svg_width->setValue(s.svg_width);
    spb_svg_height->setValue(s.svg_height);
    spb_jpg_width->setValue(s.jpg_width);
    spb_jpg_height->setValue(s.jpg_height);
    spb_jpg_dpi->setValue(double(s.jpg_dpi));
    // initStyles selected the picture format before initConnects ran, so execChangeJpgCode_ has
    // not seen that selection and its effect is applied here by hand.
    cmb_jpg_gray->setEnabled(s.jpg_code == 0);
}

// Members are destroyed after this body, so the wait comes before the record is freed. It blocks
// the calling thread in steps of 1 ms; a page that has never exported slices has no record and
// does not wait.
ExportDockUI::~ExportDockUI()
{
    // Behind the modal progress window the job has ended by now; without one, the record must
    // outlive the job that reads it.
    if (m_record) {
        while (gf_backgroundJobRunning())
            QThread::msleep(1);
    }
}

// Creates the widgets and layouts only; texts that depend on the language come from
// retranslateForm and initTexts, and sizes, ranges and icons mostly from initStyles. The check box
// and buttons of the bottom row lie outside the stack, so they stay when the page changes and must
// be hidden by hand where they do not apply.
void ExportDockUI::setupForm()
{
    resize(512, 313);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_2"));
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);
    stkw_save = make<QStackedWidget>(this, "stkw_save");
    column->addWidget(stkw_save);
    auto* bottom = rowLayout("horizontalLayout_4", 5);
    ckb_slc_zero = make<QCheckBox>(this, "ckb_slc_zero");
    ckb_slc_zero->setChecked(true);
    label_8 = makeLabel(this, "label_8");
    btn_export = make<QPushButton>(this, "btn_export");
    btn_close = make<QPushButton>(this, "btn_close");
    bottom->addWidget(ckb_slc_zero);
    // The label takes all spare width, which keeps the two buttons at the right end of the row.
    bottom->addWidget(label_8, 1);
    bottom->addWidget(btn_export);
    bottom->addWidget(btn_close);
    column->addLayout(bottom);

    // The part page, shared by part and slice export.
    tab_part = make<QWidget>(nullptr, "tab_part");
    QVBoxLayout* partColumn = pageColumn(tab_part, "verticalLayout");
    QGridLayout* grid = captionGrid("gridLayout");
    grid->setColumnStretch(1, 1);
    lbl_part_file = makeLabel(tab_part, "lbl_part_file");
    cmb_part_file = make<QComboBox>(tab_part, "cmb_part_file");
    grid->addWidget(lbl_part_file, 0, 0);
    grid->addWidget(cmb_part_file, 0, 1);
    label_2 = makeLabel(tab_part, "label_2");
    auto* objects = rowLayout("horizontalLayout", 5);
    cmb_part_obj = make<QComboBox>(tab_part, "cmb_part_obj");
    lbl_part_format = makeLabel(tab_part, "lbl_part_format");
    lbl_part_format->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cmb_part_format = make<QComboBox>(tab_part, "cmb_part_format");
    objects->addWidget(cmb_part_obj, 1);
    objects->addWidget(lbl_part_format);
    objects->addWidget(cmb_part_format, 1);
    grid->addWidget(label_2, 1, 0);
    grid->addLayout(objects, 1, 1);
    label_4 = makeLabel(tab_part, "label_4");
    auto* way = rowLayout("horizontalLayout_2", 5);
    cmb_part_mode = make<QComboBox>(tab_part, "cmb_part_mode");
    lbl_part_space = makeLabel(tab_part, "lbl_part_space");
    ckb_slc_hatch = make<QCheckBox>(tab_part, "ckb_slc_hatch");
    way->addWidget(cmb_part_mode);
    way->addWidget(lbl_part_space, 1);
    way->addWidget(ckb_slc_hatch);
    grid->addWidget(label_4, 2, 0);
    grid->addLayout(way, 2, 1);
    partColumn->addLayout(grid);

    // The three option rows that follow are children of tab_part and sit below the grid.
    // execChangePartType_ shows the one that belongs to the chosen format and hides the others.
    wgt_slic_goo = make<QWidget>(tab_part, "wgt_slic_goo");
    QHBoxLayout* goo = extraRow(wgt_slic_goo, "horizontalLayout_9");
    lbl_goo_param = makeLabel(wgt_slic_goo, "lbl_goo_param");
    cmb_goo_param = make<ParamComboxUI>(wgt_slic_goo, "cmb_goo_param");
    btn_goo_param = make<QPushButton>(wgt_slic_goo, "btn_goo_param");
    goo->addWidget(lbl_goo_param);
    goo->addWidget(cmb_goo_param, 1);
    goo->addWidget(btn_goo_param);
    partColumn->addWidget(wgt_slic_goo);

    wgt_slic_svg = make<QWidget>(tab_part, "wgt_slic_svg");
    QHBoxLayout* svg = extraRow(wgt_slic_svg, "horizontalLayout_3");
    lbl_svg_size = makeLabel(wgt_slic_svg, "lbl_svg_size");
    spb_svg_width = make<QSpinBox>(wgt_slic_svg, "spb_svg_width");
    spb_svg_height = make<QSpinBox>(wgt_slic_svg, "spb_svg_height");
    lbl_px_1 = makeLabel(wgt_slic_svg, "lbl_px_1");
    btn_svg_screen = make<QPushButton>(wgt_slic_svg, "btn_svg_screen");
    btn_svg_screen->setIcon(QIcon(QStringLiteral(":/icons/3d_scale.png")));
    svg->addWidget(lbl_svg_size);
    svg->addWidget(spb_svg_width, 1);
    svg->addWidget(spb_svg_height, 1);
    svg->addWidget(lbl_px_1);
    svg->addWidget(btn_svg_screen);
    partColumn->addWidget(wgt_slic_svg);

    wgt_slic_jpg = make<QWidget>(tab_part, "wgt_slic_jpg");
    QGridLayout* jpg = captionGrid("gridLayout_2");
    wgt_slic_jpg->setLayout(jpg);
    jpg->setContentsMargins(0, 0, 0, 0);
    jpg->setColumnStretch(1, 1);
    jpg->setColumnStretch(2, 1);
    lbl_jpg_size = makeLabel(wgt_slic_jpg, "lbl_jpg_size");
    spb_jpg_width = make<QSpinBox>(wgt_slic_jpg, "spb_jpg_width");
    spb_jpg_height = make<QSpinBox>(wgt_slic_jpg, "spb_jpg_height");
    lbl_px_2 = makeLabel(wgt_slic_jpg, "lbl_px_2");
    jpg->addWidget(lbl_jpg_size, 0, 0);
    jpg->addWidget(spb_jpg_width, 0, 1);
    jpg->addWidget(spb_jpg_height, 0, 2);
    jpg->addWidget(lbl_px_2, 0, 3);
    label_6 = makeLabel(wgt_slic_jpg, "label_6");
    btn_jpg_fill = make<QPushButton>(wgt_slic_jpg, "btn_jpg_fill");
    spb_jpg_dpi = make<QDoubleSpinBox>(wgt_slic_jpg, "spb_jpg_dpi");
    label = makeLabel(wgt_slic_jpg, "label");
    // Set here and not in retranslateForm, as the text is the same in every language.
    label->setText(QStringLiteral("DPI"));
    jpg->addWidget(label_6, 1, 0);
    jpg->addWidget(btn_jpg_fill, 1, 1);
    jpg->addWidget(spb_jpg_dpi, 1, 2);
    jpg->addWidget(label, 1, 3);
    label_7 = makeLabel(wgt_slic_jpg, "label_7");
    btn_jpg_bkgd = make<QPushButton>(wgt_slic_jpg, "btn_jpg_bkgd");
    auto* ssaa = rowLayout("horizontalLayout_7", 6);
    lbl_jpg_ssaa = makeLabel(wgt_slic_jpg, "lbl_jpg_ssaa");
    cmb_jpg_ssaa = make<QComboBox>(wgt_slic_jpg, "cmb_jpg_ssaa");
    ssaa->addWidget(lbl_jpg_ssaa);
    ssaa->addWidget(cmb_jpg_ssaa, 1);
    jpg->addWidget(label_7, 2, 0);
    jpg->addWidget(btn_jpg_bkgd, 2, 1);
    jpg->addLayout(ssaa, 2, 2);
    label_11 = makeLabel(wgt_slic_jpg, "label_11");
    cmb_jpg_code = make<QComboBox>(wgt_slic_jpg, "cmb_jpg_code");
    auto* gray = rowLayout("horizontalLayout_8", 6);
    lbl_jpg_gray = makeLabel(wgt_slic_jpg, "lbl_jpg_gray");
    cmb_jpg_gray = make<QComboBox>(wgt_slic_jpg, "cmb_jpg_gray");
    gray->addWidget(lbl_jpg_gray);
    gray->addWidget(cmb_jpg_gray, 1);
    jpg->addWidget(label_11, 3, 0);
    jpg->addWidget(cmb_jpg_code, 3, 1);
    jpg->addLayout(gray, 3, 2);
    partColumn->addWidget(wgt_slic_jpg);

    // The parameter page.
    tab_param = make<QWidget>(nullptr, "tab_param");
    QVBoxLayout* paramColumn = pageColumn(tab_param, "verticalLayout_3");
    QGridLayout* paramGrid = captionGrid("gridLayout_3");
    label_3 = makeLabel(tab_param, "label_3");
    auto* typeRow = rowLayout("horizontalLayout_5", 5);
    cmb_param_type = make<QComboBox>(tab_param, "cmb_param_type");
    lbl_param_text = makeLabel(tab_param, "lbl_param_text");
    cmb_param_name = make<QComboBox>(tab_param, "cmb_param_name");
    typeRow->addWidget(cmb_param_type);
    typeRow->addWidget(lbl_param_text);
    typeRow->addWidget(cmb_param_name, 1);
    btn_param_add = make<QPushButton>(tab_param, "btn_param_add");
    paramGrid->addWidget(label_3, 0, 0);
    paramGrid->addLayout(typeRow, 0, 1);
    paramGrid->addWidget(btn_param_add, 0, 2);
    label_5 = makeLabel(tab_param, "label_5");
    auto* queryRow = rowLayout("horizontalLayout_6", 5);
    txt_param_query = make<QLineEdit>(tab_param, "txt_param_query");
    btn_param_all = make<QPushButton>(tab_param, "btn_param_all");
    btn_param_all->setIcon(QIcon(QStringLiteral(":/icons/all.png")));
    btn_param_del = make<QPushButton>(tab_param, "btn_param_del");
    queryRow->addWidget(txt_param_query);
    queryRow->addWidget(btn_param_all);
    queryRow->addWidget(btn_param_del);
    btn_param_clear = make<QPushButton>(tab_param, "btn_param_clear");
    paramGrid->addWidget(label_5, 1, 0);
    paramGrid->addLayout(queryRow, 1, 1);
    paramGrid->addWidget(btn_param_clear, 1, 2);
    paramColumn->addLayout(paramGrid);
    lsw_params = make<QListWidget>(tab_param, "lsw_params");
    paramColumn->addWidget(lsw_params);

    // Adding the pages makes the stack their parent, which ends their time without an owner. Other
    // methods compare page pointers, not indexes, so the order of these two lines matters only for
    // the start page.
    stkw_save->addWidget(tab_part);
    stkw_save->addWidget(tab_param);
    stkw_save->setCurrentIndex(0);
    retranslateForm();
}

// Holds just the fixed captions. Combo contents and texts taken from other modules are set in
// initTexts, so a language change has to run both.
void ExportDockUI::retranslateForm()
{
    ckb_slc_zero->setText(tr("起始层高置零"));
    lbl_part_file->setText(tr("文件类型"));
    label_2->setText(tr("零件对象"));
    lbl_part_format->setText(tr("编码格式"));
    label_4->setText(tr("导出方式"));
    lbl_goo_param->setText(tr("投影参数"));
    lbl_svg_size->setText(tr("显示尺寸"));
    lbl_jpg_size->setText(tr("图片尺寸"));
    label_6->setText(tr("填充颜色"));
    label_7->setText(tr("背景颜色"));
    label_11->setText(tr("图片格式"));
    label_3->setText(tr("类型"));
    label_5->setText(tr("查询"));
}

// Runs at construction and again on each language change, so everything here must replace and not
// append.
void ExportDockUI::initTexts()
{
    // Both combos are later read by row, not by data: row 1 here means one merged file, and row 1
    // of the next combo means the selected parts only. Reordering the entries would change what
    // gets exported.
    gf_fillComboFromMap(cmb_part_mode, {{0, tr("逐个")}, {1, tr("合并")}}, -1, false);
    gf_fillComboFromMap(cmb_part_obj, {{0, tr("所有")}, {1, tr("选取")}}, -1, false);
    const FuncSettings& s = FuncSettings::instance();
    DlpGooParamViewUI::fillAntiAliasCombo(lbl_jpg_ssaa, cmb_jpg_ssaa, s.jpg_ssaa);
    DlpGooParamViewUI::fillGreyLevelCombo(lbl_jpg_gray, cmb_jpg_gray, 0);
    // The grey level is stored as item data, so it is selected by data; fillJpgOptions reads it
    // back the same way.
    gf_selectComboData(cmb_jpg_gray, int(s.jpg_gray));
    lbl_px_1->setText(tr("像素"));
    lbl_px_2->setText(lbl_px_1->text());
    lbl_param_text->setText(gf_paramTypeName(kParameterName));
    ckb_slc_hatch->setText(gf_lineKindText(0));
    // Without the clear, a language change would list every type a second time.
    cmb_param_type->clear();
    for (int id = 0; id < kParamCatalogSize; ++id) {
        if (!gf_isLibraryType(id))
            continue;
        // The id travels as item data because skipped types make the row number differ from it.
        cmb_param_type->addItem(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(gf_paramIconName(id)))),
                                gf_paramTypeName(id), id);
    }
    gf_setChildTooltips(this);
}

void ExportDockUI::initStyles()
{
    for (QWidget* page : {static_cast<QWidget*>(this), tab_part, tab_param, wgt_slic_jpg, wgt_slic_svg, wgt_slic_goo})
        gf_setChildHeights(page, 30);
    gf_setupButton(btn_export, BtnExport, 24, true);
    gf_setupButton(btn_close, BtnClose, 0, true);
    gf_setupButton(btn_svg_screen, BtnIconSizeOnly, 24, false);
    gf_setupButton(btn_param_all, BtnIconSizeOnly, 24, false);
    // Negative sizes: the kind's text goes to the tooltip only.
    gf_setupButton(btn_param_add, BtnAdd, -24, false);
    gf_setupButton(btn_param_del, BtnDelete, -24, false);
    gf_setupButton(btn_param_clear, BtnClear, -24, false);
    gf_setupButton(btn_goo_param, BtnSet, 24, false);
    gf_setChildSpinRanges(wgt_slic_svg, 99999, 10, 1);
    gf_setChildSpinRanges(wgt_slic_jpg, 99999, 10, 1);
    // Comes after the call above, so the DPI box ends up with this range whatever that call gave
    // it.
    spb_jpg_dpi->setRange(1., 9999.99);
    const FuncSettings& s = FuncSettings::instance();
    gf_setColorButton(btn_jpg_bkgd, colourOf(s.jpg_bkgd), 0);
    gf_setColorButton(btn_jpg_fill, colourOf(s.jpg_fill), 0);
    ComboItemMap kinds;
    // Kinds 0 to 2 fill the combo in order, so the row equals the stored jpg_code. fillJpgOptions
    // relies on this when it saves the current index.
    for (int kind = 0; kind < 3; ++kind)
        kinds.insert(kind, gf_sliceImageSuffix(kind).toUpper());
    gf_fillComboFromMap(cmb_jpg_code, kinds, s.jpg_code, false);
    gf_setParamTag(btn_goo_param, DlpGooProj);
}

// currentIndexChanged also fires when code changes the selection, while activated is for the
// user's choice. So the file type follows refills by itself, but whoever refills or shows the
// parameter types has to call execChangeParamType_.
void ExportDockUI::initConnects()
{
    connect(cmb_part_file, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExportDockUI::execChangePartType_);
    connect(cmb_jpg_code, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ExportDockUI::execChangeJpgCode_);
    connect(btn_jpg_bkgd, &QPushButton::clicked, this, &ExportDockUI::execChangeJpgColor_);
    connect(btn_jpg_fill, &QPushButton::clicked, this, &ExportDockUI::execChangeJpgColor_);
    connect(btn_svg_screen, &QPushButton::clicked, this, &ExportDockUI::execFitSvgScreen_);
    connect(btn_export, &QPushButton::clicked, this, &ExportDockUI::execClickExport_);
    // The click is forwarded as the updateDock signal, with the button's checked state as
    // argument: false for a button that is not checkable, where execChangePartType_ sends true.
    connect(btn_close, &QPushButton::clicked, this, &ExportDockUI::updateDock);
    connect(cmb_param_type, QOverload<int>::of(&QComboBox::activated), this, &ExportDockUI::execChangeParamType_);
    connect(btn_param_add, &QPushButton::clicked, this, &ExportDockUI::execClickParamAdd_);
    connect(btn_param_all, &QPushButton::clicked, this, &ExportDockUI::execClickParamAll_);
    connect(btn_param_del, &QPushButton::clicked, this, &ExportDockUI::execClickParamDel_);
    connect(btn_param_clear, &QPushButton::clicked, lsw_params, &QListWidget::clear);
    connect(txt_param_query, &QLineEdit::returnPressed, this, &ExportDockUI::execQueryParams_);
    gf_bindParamButton(btn_goo_param, cmb_goo_param, DlpGooProj);
}

// Whatever is not the parameter page counts as the part page; whether that one exports parts or
// slices is told by m_partMode.
ExportDockUI::Page ExportDockUI::page() const
{
    return stkw_save->currentWidget() == tab_param ? Page::Param : Page::Part;
}

// Uses the hint of the current page alone, where the stack's own hint would cover its largest
// page. A page hint of 400 x 120 becomes 400 x 163. The result changes as option rows are shown or
// hidden.
QSize ExportDockUI::sizeHint() const
{
    const QWidget* current = stkw_save->currentWidget();
    const QSize inner = current ? current->sizeHint() : QSize();
    return QSize(inner.width(), inner.height() + 43);
}

// Switches the shared page between part export (true) and slice export (false). The mode is stored
// before the combo is refilled, as the refill can already trigger execChangePartType_.
void ExportDockUI::setPartMode(bool part)
{
    stkw_save->setCurrentWidget(tab_part);
    m_partMode = part;
    if (part) {
        wgt_slic_jpg->hide();
        wgt_slic_svg->hide();
        gf_fillFormatCombo(cmb_part_file, kMeshFormat);
        ckb_slc_zero->hide();
    } else {
        gf_fillFormatCombo(cmb_part_file, kSliceFormat);
        ckb_slc_zero->show();
    }
    // Called outright, because a refill need not produce an index change. It also decides the
    // final visibility of the option rows and of ckb_slc_zero.
    execChangePartType_();
}

// m_partMode is left as it was, so execClickExport_ must test the current page first. The type
// combo's signal does not fire for a mere page change, hence the explicit call that lists the
// sets.
void ExportDockUI::showParamPage()
{
    ckb_slc_zero->hide();
    stkw_save->setCurrentWidget(tab_param);
    execChangeParamType_();
}

std::vector<int> ExportDockUI::encodingsOf(int format)
{
    return gf_formatEncodings(format);
}

// Text encodings, zipped or not, give 1 and everything else gives 2. The mode therefore does not
// tell 16-bit or zipped data from plain; only the encoding does.
int ExportDockUI::writeModeOf(int encoding)
{
    return encoding == kEncodeText || encoding == kEncodeTextZip ? 1 : 2;
}

// The one table that ties a format to its option row and its filler, both as member pointers so
// that it can be shared by all instances. A null widget means no extra row, a null filler no
// option text; the CLI format has a filler but no row. An unknown id gives null, which callers
// treat like a row with neither.
const ExportDockUI::FormatRow* ExportDockUI::formatRow(int format)
{
    static const FormatRow rows[] = {
        {kFormatStl, nullptr, nullptr},
        {kFormatObj, nullptr, nullptr},
        {kFormatAmf, nullptr, nullptr},
        {kFormat3mf, nullptr, nullptr},
        {kFormatOff, nullptr, nullptr},
        {kFormatPly, nullptr, nullptr},
        {kFormatX3d, nullptr, nullptr},
        {kFormat3ds, nullptr, nullptr},
        {kFormatVtk, nullptr, nullptr},
        {kFormatSlc, nullptr, nullptr},
        {kFormatCli, nullptr, &ExportDockUI::fillCliOptions},
        {kFormatSvg, &ExportDockUI::wgt_slic_svg, &ExportDockUI::fillSvgOptions},
        {kFormatJpg, &ExportDockUI::wgt_slic_jpg, &ExportDockUI::fillJpgOptions},
        {kFormatGoo, &ExportDockUI::wgt_slic_goo, &ExportDockUI::fillGooOptions},
    };
    for (const FormatRow& row : rows) {
        if (row.id == format)
            return &row;
    }
    return nullptr;
}

bool ExportDockUI::hasFormatRow(int format)
{
    return formatRow(format) != nullptr;
}

// Brings every control that depends on the file type in line with it. The index argument is
// ignored and the combo read instead, so the method can be called directly, as setPartMode and
// showEvent do.
void ExportDockUI::execChangePartType_(int)
{
    // An empty combo gives -1, which matches no table row, so all three option rows are hidden.
    const int f = cmb_part_file->currentData().isValid() ? cmb_part_file->currentData().toInt() : -1;
    const FormatRow* chosen = formatRow(f);
    // Compares member pointers: with the SVG format chosen, only wgt_slic_svg equals the table
    // entry and is shown.
    for (QWidget* ExportDockUI::*options : {&ExportDockUI::wgt_slic_svg, &ExportDockUI::wgt_slic_jpg,
                                            &ExportDockUI::wgt_slic_goo})
        (this->*options)->setVisible(chosen && chosen->options == options);
    // One file of all parts: no choice of parts nor of export way.
    const bool fixedWay = gf_formatHas(f, kWholeStack);
    if (fixedWay) {
        // Row 0 is all parts and row 1 is merged. exportSlices reads these rows even when the
        // combos are disabled, so disabling alone would not be enough. Going back to another
        // format enables them again but leaves the forced rows selected.
        cmb_part_obj->setCurrentIndex(0);
        cmb_part_mode->setCurrentIndex(1);
    }
    cmb_part_obj->setEnabled(!fixedWay);
    cmb_part_mode->setEnabled(!fixedWay);
    // Per-part layer files: hatching and layer zero are the operator's choice.
    const bool sliceFile = gf_formatHas(f, kSliceFormat) && !gf_formatHas(f, kWholeStack);
    ckb_slc_hatch->setVisible(sliceFile);
    ckb_slc_zero->setVisible(sliceFile);
    // The zero-layer tick is taken from the settings again on every pass, and goes back to them
    // when fillSliceOptions runs. In the other case both ticks are cleared, because exportSlices
    // reads the boxes even while they are hidden.
    if (sliceFile) {
        ckb_slc_zero->setChecked(FuncSettings::instance().slc_zero);
    } else {
        ckb_slc_zero->setChecked(false);
        ckb_slc_hatch->setChecked(false);
    }
    // Offers only the encodings of this format, with the flag as item data; the export methods
    // read that flag back, not the row.
    const ComboItemMap labels = encodingLabels();
    ComboItemMap offered;
    for (int flag : encodingsOf(f))
        offered.insert(flag, labels.value(flag));
    gf_fillComboFromMap(cmb_part_format, offered, -1, false);
    // Rows may have appeared or vanished, so sizeHint may now give another height.
    emit updateDock(true);
}

// The option rows have layouts of their own, so their columns do not line up with the main grid by
// themselves. Widths of the grid's widgets are copied to them here, at show time, and stay fixed
// until the next show.
void ExportDockUI::showEvent(QShowEvent* event)
{
    event->accept();
    if (stkw_save->currentWidget() == tab_part) {
        for (QWidget* w : {static_cast<QWidget*>(lbl_jpg_size), static_cast<QWidget*>(lbl_svg_size)})
            w->setFixedWidth(lbl_part_file->width());
        for (QWidget* w : {static_cast<QWidget*>(cmb_part_mode), static_cast<QWidget*>(spb_jpg_width),
                           static_cast<QWidget*>(spb_svg_width), static_cast<QWidget*>(btn_jpg_bkgd),
                           static_cast<QWidget*>(btn_jpg_fill)})
            w->setFixedWidth(cmb_part_obj->width());
        ckb_slc_hatch->setFixedWidth(cmb_part_format->width());
        execChangePartType_();
    }
}

// A language change refreshes captions and combos, a font change only makes sure the widget is
// polished; neither is passed on to QWidget, all other events are.
void ExportDockUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
        initTexts();
        return;
    }
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QWidget::changeEvent(event);
}

void ExportDockUI::execChangeJpgCode_(int index)
{
    // The grey level matters only for raw images.
    cmb_jpg_gray->setEnabled(index == 0);
}

// Serves both colour buttons and tells them apart by sender(), so it has to run as a slot: called
// directly, it would take the fill colour. The choice goes into the settings at once, without
// waiting for an export.
void ExportDockUI::execChangeJpgColor_()
{
    FuncSettings& s = FuncSettings::instance();
    const bool background = sender() == btn_jpg_bkgd;
    uint32_t& stored = background ? s.jpg_bkgd : s.jpg_fill;
    // Unpacked lowest byte first, so 0xFF102030 becomes 0x30, 0x20, 0x10, 0xFF, the order colourOf
    // uses too. The picker edits the bytes in place, and they are packed again only when it
    // returns true. The casts to uint32_t before shifting keep an alpha above 127 from overflowing
    // a signed int.
    uint8_t rgba[4] = {uint8_t(stored & 0xFF), uint8_t((stored >> 8) & 0xFF), uint8_t((stored >> 16) & 0xFF),
                       uint8_t(stored >> 24)};
    if (gf_pickColor(background ? btn_jpg_bkgd : btn_jpg_fill, rgba))
        stored = uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

void ExportDockUI::execFitSvgScreen_()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // Uses the first screen in the list, less a margin: 1920 x 1080 gives 1820 x 880. Results
    // outside the spin box range are clamped by the boxes.
    const QRect area = screens.first()->geometry();
    spb_svg_width->setValue(area.width() - 100);
    spb_svg_height->setValue(area.height() - 200);
}

// Replaces the file dialogs for all instances of the page. Storing an empty asker brings the
// dialogs back.
void ExportDockUI::setPathAsker(PathAsker asker)
{
    pathAsker() = std::move(asker);
}

// The single place where this class asks for a path. The asker gets both arguments, while the
// folder dialog has no use for the filter.
QString ExportDockUI::askPath(bool folder, const QString& filter) const
{
    if (pathAsker())
        return pathAsker()(folder, filter);
    return folder ? gf_getExistingDirectory() : gf_getSaveFileName(filter);
}

// The page is tested before the mode, since m_partMode keeps its last value while the parameter
// page is shown.
void ExportDockUI::execClickExport_()
{
    if (stkw_save->currentWidget() == tab_param)
        exportParams();
    else if (m_partMode)
        exportParts();
    else
        exportSlices();
}

void ExportDockUI::exportParts()
{
    std::vector<int> ids;
    bvk::PartsManager::partIds(ids, cmb_part_obj->currentIndex() == 1 ? 100 : 68);
    const int format = cmb_part_file->currentData().toInt();
    const int mode = writeModeOf(cmb_part_format->currentData().toInt());
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    // With fewer than two parts there is nothing to separate, so a file is asked for even if one
    // file per part is chosen. The merged call gets no format, just a path picked under that
    // format's filter; the other call gets a folder and therefore needs the format.
    if (ids.size() < 2 || cmb_part_mode->currentIndex() != 0)
        layout->exportPartsMerged(askPath(false, gf_formatFilterText(format)), ids, mode);
    else
        layout->exportPartsEach(askPath(true, QString()), ids, format, mode);
}

namespace {

// Returns a copy of the build box, or a default-constructed one when there is no current bench, so
// the fillers need no null check.
bvk::Primitive<3, 2, float> benchBox()
{
    return bvk::currentBenchParam ? bvk::currentBenchParam->box() : bvk::Primitive<3, 2, float>();
}

} // namespace

// Stores the zero-layer choice, empties the option text and runs the format's filler. A format
// without a filler succeeds with empty options. False means the export must not go on; among the
// fillers here only fillGooOptions can return it.
bool ExportDockUI::fillSliceOptions(MeshFileData& record, int format, int encoding)
{
    FuncSettings::instance().slc_zero = ckb_slc_zero->isChecked();
    record.options.clear();
    const FormatRow* row = formatRow(format);
    return !row || !row->fill || (this->*row->fill)(record, encoding);
}

// Only the 16-bit encoding needs options: its coordinates must fit 0 to 65535, so a scale for the
// build box and the box's lower corner are passed along. Other encodings leave the text empty.
bool ExportDockUI::fillCliOptions(MeshFileData& record, int encoding)
{
    if (encoding == kEncodeBinary16) {
        const bvk::Primitive<3, 2, float> box = benchBox();
        gf_cliOptionText(record.options, gf_fitImageScale(65535, 65535, box), box.x0, box.y0);
    }
    return true;
}

// Saves the size to the settings, from where the next page built will load it, then writes origin
// and scale for the picture.
bool ExportDockUI::fillSvgOptions(MeshFileData& record, int)
{
    FuncSettings& s = FuncSettings::instance();
    const int w = spb_svg_width->value();
    const int h = spb_svg_height->value();
    s.svg_width = w;
    s.svg_height = h;
    // Single-precision halves truncated toward zero: 1601 x 901 gives the origin of 1600 x 900.
    const int x = 20 - int(std::trunc(-0.5f * float(w)));
    // Subtracting the negative half adds it: 1600 x 900 gives x = 20 + 800 = 820 and y = -20 + 450
    // = 430.
    const int y = -20 - int(std::trunc(-0.5f * float(h)));
    gf_svgOptionText(record.options, x, y, gf_fitImageScale(w, h, benchBox()));
    return true;
}

// Saves every picture control to the settings first, then builds the text from those.
// Supersampling and format are stored as rows, the grey level as item data; this must match how
// initTexts and initStyles select them. The two colours are not read here, as execChangeJpgColor_
// has stored them already.
bool ExportDockUI::fillJpgOptions(MeshFileData& record, int)
{
    FuncSettings& s = FuncSettings::instance();
    const int w = spb_jpg_width->value();
    const int h = spb_jpg_height->value();
    s.jpg_width = w;
    s.jpg_height = h;
    s.jpg_ssaa = cmb_jpg_ssaa->currentIndex();
    s.jpg_dpi = float(spb_jpg_dpi->value());
    s.jpg_code = uint8_t(cmb_jpg_code->currentIndex());
    s.jpg_gray = uint8_t(cmb_jpg_gray->currentData().toInt());
    gf_imageOptionText(record.options, s.jpg_fill, s.jpg_bkgd, w, h, s.jpg_dpi, gf_fitImageScale(w, h, benchBox()),
                       s.jpg_ssaa, s.jpg_code, s.jpg_gray);
    return true;
}

// Passes a whole parameter set as option text, completed with platform, scale and totals. Without
// any set in the combo it returns false and the export stops before a path is asked for.
bool ExportDockUI::fillGooOptions(MeshFileData& record, int)
{
    if (cmb_goo_param->count() == 0)
        return false;
    const FuncSettings& s = FuncSettings::instance();
    const bvk::Primitive<3, 2, float> box = benchBox();
    // Works on a copy, so the values filled in below do not reach the set held by the combo.
    bvk::DlpGooParam goo;
    goo.copyFrom(cmb_goo_param->currentParam());
    // The printer's own platform is what its display shows: the pictures are drawn at its pixel
    // size in each axis and the header says the same. A set without one takes the build platform.
    const bool empty = box.isEmpty();
    // Written as a negated test so that NaN counts as missing too. If either side is missing both
    // are replaced, since a mix of printer and bench sizes would describe no real platform.
    if (!(goo.hx_platform > 0.f && goo.vy_platform > 0.f)) {
        goo.hx_platform = empty ? 0.f : box.x1 - box.x0;
        goo.vy_platform = empty ? 0.f : box.y1 - box.y0;
        goo.scalar_xy = gf_fitImageScale(goo.hx_resolution, goo.vy_resolution, box);
    } else if (goo.hx_resolution > 0) {
        // Pixels per unit of length along x: 3840 pixels over 192 give 20. With a resolution of 0
        // the scale copied from the set is kept.
        goo.scalar_xy = float(goo.hx_resolution) / goo.hx_platform;
    }
    // Checked apart from the other two: a set can have a valid width and depth and still lack the
    // height.
    if (!(goo.lz_platform > 0.f))
        goo.lz_platform = empty ? 0.f : box.z1 - box.z0;
    goo.total_volume = bvk::PartsManager::totalVolume();
    // A volume of 20000 at density 1.1 gives 20000 * 1.1 * 0.001 = 22. The density comes from the
    // settings, not from the parameter set.
    goo.total_weight = goo.total_volume * s.goo_density * 0.001f;
    KeyValueConfig config;
    goo.writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    record.options = text.toStdString();
    return true;
}

// Builds a fresh record, lets the filler complete it and hands it to the slicer by raw pointer.
// The steps depend on each other: job check, new record, options, then the path question, so a
// filler that refuses does so before any dialog opens.
void ExportDockUI::exportSlices()
{
    // The running job still reads the last record; the slicer would refuse a second job anyway.
    if (gf_backgroundJobRunning())
        return;
    std::vector<int> ids;
    bvk::PartsManager::partIds(ids, cmb_part_obj->currentIndex() == 1 ? 36 : 4);
    const int encoding = cmb_part_format->currentData().toInt();
    const int format = cmb_part_file->currentData().toInt();
    // Frees the previous record, which is why the check for a running job has to come first. A
    // local object would not do, because the job may still read the record after this method
    // returns.
    m_record = std::make_unique<MeshFileData>();
    MeshFileData& record = *m_record;
    // The setting is in micrometres and the record in millimetres: 50 becomes 0.05.
    record.layers.thickness = float(gf_umToMm(SliceSettings::instance().thickness));
    record.layers.step = 1;
    record.layers.flag = ckb_slc_hatch->isChecked() ? 1 : 0;
    if (!fillSliceOptions(record, format, encoding))
        return;
    // Must follow fillSliceOptions, which has just copied the check box into slc_zero; read
    // earlier, this would be the value of the previous export.
    g_halfLayerExport = FuncSettings::instance().slc_zero;
    const int mode = writeModeOf(encoding);
    bvk::Slicer2D* slicer = bvk::Slicer2D::instance();
    if (ids.size() <= 1 || cmb_part_mode->currentIndex() != 0) {
        // The combo's text serves as dialog filter, since gf_fillFormatCombo uses the filter texts
        // as item texts.
        const QString target = askPath(false, cmb_part_file->currentText());
        // SVG pages and layer pictures go into the archive <name>.zip beside the chosen name,
        // which the file dialog did not ask about: an archive there (another export's) is
        // replaced only when the user agrees.
        const QString archive = gf_replaceSuffix(target, QStringLiteral("zip"));
        // For layers.svg the question is about layers.zip. If the chosen name is itself the
        // archive name, nothing more is asked here. Refusing ends the export before the slicer is
        // called.
        if ((format == kFormatSvg || format == kFormatJpg) && !target.isEmpty() && archive != target &&
            gf_fileExists(archive) &&
            !MessageDialogUI::askConfirm(tr("压缩文件%1已存在，是否替换？").arg(gf_bracketed(archive)), 1, 0, 0))
            return;
        slicer->exportSlices(&record, target, ids, mode);
    } else
        slicer->exportPartSlices(&record, askPath(true, QString()), ids, format, mode);
}

// Writes the collected rows to one file, grouped by type: one library call per type, in ascending
// order of type id, all with the same path. An empty list or an empty path ends it without a
// message.
void ExportDockUI::exportParams()
{
    if (lsw_params->count() == 0)
        return;
    const QString path = askPath(false, gf_fileFilter(QStringLiteral("Param File"), QStringLiteral("mpf")));
    if (path.isEmpty())
        return;
    std::map<int, std::vector<std::string>> byType;
    for (int row = 0; row < lsw_params->count(); ++row) {
        const QListWidgetItem* item = lsw_params->item(row);
        // Row keys are 8-bit texts, carried as Latin-1 so every byte survives.
        byType[item->data(Qt::UserRole).toInt()].push_back(item->whatsThis().toLatin1().toStdString());
    }
    bool ok = true;
    // The call stands before "&& ok", so that after a failure the remaining types are still
    // exported. One failure is enough to make the single report at the end negative.
    for (const auto& entry : byType)
        ok = bvk::ParamLibManager::instance()->exportParams(entry.first, entry.second, path) && ok;
    gf_reportExport(lbl_param_text->text(), path, ok);
}

// Reloads the full list of sets for the chosen type, dropping any filter. Each entry's second part
// is shown and its first part, the key, kept as bytes in the item data.
void ExportDockUI::execChangeParamType_(int)
{
    cmb_param_name->clear();
    const int type = cmb_param_type->currentData().toInt();
    ParamNameList list;
    bvk::ParamLibManager::instance()->listParams(list, type);
    for (const auto& entry : list)
        cmb_param_name->addItem(entry.second, QByteArray::fromStdString(entry.first));
}

// Filters what the combo holds at the moment, so successive queries narrow the list further; an
// empty query or * loads all sets again.
void ExportDockUI::execQueryParams_()
{
    const QString query = txt_param_query->text();
    if (query.isEmpty() || query == QLatin1String("*")) {
        execChangeParamType_();
        return;
    }
    // Matches are copied with their keys before the combo is cleared, as clearing discards the
    // item data.
    QList<QPair<QString, QVariant>> kept;
    for (int i = 0; i < cmb_param_name->count(); ++i) {
        if (gf_matchesQuery(query, cmb_param_name->itemText(i)))
            kept.append({cmb_param_name->itemText(i), cmb_param_name->itemData(i)});
    }
    cmb_param_name->clear();
    for (const auto& item : kept)
        cmb_param_name->addItem(item.first, item.second);
}

void ExportDockUI::addMaterialDependency()
{
    addMaterialOf(cmb_param_name->currentText());
}

// Adds the material named in a set's text to the export list, for types whose names are qualified.
// "Base|Steel|0.03" adds Steel; a text with fewer than two parts adds nothing. A material already
// listed is not repeated, as gf_addParamListItem drops duplicates.
void ExportDockUI::addMaterialOf(const QString& listText)
{
    if (!gf_isQualifiedType(cmb_param_type->currentData().toInt()))
        return;
    // "base|material|thickness": the set cannot be used without its material.
    const QStringList parts = listText.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return;
    const QString& material = parts.at(1);
    gf_addParamListItem(lsw_params, Material, material, gf_paramRowKey(material, false));
}

void ExportDockUI::execClickParamAdd_()
{
    if (cmb_param_name->count() == 0)
        return;
    addMaterialDependency();
    gf_addParamListItem(lsw_params, cmb_param_type->currentData().toInt(), cmb_param_name->currentText(),
                        cmb_param_name->currentData().toByteArray().toStdString());
}

// Takes the sets now in the combo, so after a query only the matches are added. Three sets of the
// same material bring in one material row.
void ExportDockUI::execClickParamAll_()
{
    if (cmb_param_name->count() == 0)
        return;
    const int type = cmb_param_type->currentData().toInt();
    // Every listed set brings its own material, so the file opens with all it depends on.
    for (int i = 0; i < cmb_param_name->count(); ++i)
        addMaterialOf(cmb_param_name->itemText(i));
    for (int i = 0; i < cmb_param_name->count(); ++i)
        gf_addParamListItem(lsw_params, type, cmb_param_name->itemText(i),
                            cmb_param_name->itemData(i).toByteArray().toStdString());
}

// Removes the current row, but refuses for a material that another row still names.
void ExportDockUI::execClickParamDel_()
{
    QListWidgetItem* current = lsw_params->currentItem();
    if (!current)
        return;
    if (current->data(Qt::UserRole).toInt() == Material) {
        // The bars on both sides make it match a whole name: Steel is found in "Base|Steel|0.03"
        // but not in "Base|Steel2|0.03".
        const QString needle = QLatin1Char('|') + current->text() + QLatin1Char('|');
        for (int row = 0; row < lsw_params->count(); ++row) {
            const QListWidgetItem* other = lsw_params->item(row);
            if (other != current && other->text().contains(needle)) {
                MessageDialogUI::showMessage(tr("检测到其他导出参数依赖当前选取的%1参数，拒绝删除操作")
                                                 .arg(gf_bracketed(gf_paramTypeName(Material))),
                                             2, 0);
                return;
            }
        }
    }
    // Deleting a QListWidgetItem also takes it out of its list.
    delete current;
}

// Type and text together identify a row, so a material and another kind of set may share a name.
// Returns null when there is no match; a found item still belongs to the list.
QListWidgetItem* gf_findParamListItem(QListWidget* list, int type, const QString& text)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(Qt::UserRole).toInt() == type && item->text() == text)
            return item;
    }
    return nullptr;
}

// Does nothing if a row with this type and text exists, even if its key differs. Passing the list
// to the item's constructor appends the item and gives the list ownership.
void gf_addParamListItem(QListWidget* list, int type, const QString& text, const std::string& key)
{
    if (gf_findParamListItem(list, type, text))
        return;
    auto* item = new QListWidgetItem(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(gf_paramIconName(type)))),
                                     text, list);
    // exportParams and execClickParamDel_ read the type from this role; the key goes into the
    // What's This text below. It is converted with its explicit length and as Latin-1, one
    // character per byte, so exportParams gets the same bytes back.
    item->setData(Qt::UserRole, type);
    item->setToolTip(gf_paramTypeName(type));
    item->setWhatsThis(QString::fromLatin1(key.data(), int(key.size())));
}

// Lists the formats that are writable and have the given trait, with the format id as item data.
void gf_fillFormatCombo(QComboBox* box, unsigned trait)
{
    ComboItemMap items;
    for (int id = 0; id < kFormatCount; ++id) {
        if (gf_formatHas(id, trait | kWritable))
            items.insert(id, gf_formatFilterText(id));
    }
    gf_fillComboFromMap(box, items, 0, false);
    // Qt sends activated only for a user's choice, so it is emitted here for listeners of that
    // signal. The export page listens to currentIndexChanged instead, and setPartMode makes its
    // own call after the fill.
    emit box->activated(0);
}
