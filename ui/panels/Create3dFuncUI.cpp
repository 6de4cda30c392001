#include "ui/panels/Create3dFuncUI.h"

#include "external/cgal/CgalMesh3D.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "geometry/CgalMeshConvert.h"
#include "geometry/LayoutItem.h"
#include "geometry/PrimitiveMeshes.h"
#include "geometry/TextMeshes.h"
#include "params/HollowParam.h"
#include "params/NumberLists.h"
#include "scene/Layout3D.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/ParamComboxUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace {

// Picture names of the kinds 0-12; kind 13 shows its lattice set's own picture.
const char* const kKindPictures[] = {"cube_3d",  "cylinder_3d", "cone_3d", "ball_3d", "cross_3d",
                                     "face_3d",  "disk_3d",     "torus_3d", "star_3d", "prism_3d",
                                     "text_3d",  "digit_3d",    "grid_2d"};

} // namespace

struct Create3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QComboBox* cmb_type = nullptr;
    QStackedWidget* stkw_param = nullptr;
    QLabel* lbl_image = nullptr;

    QWidget* tab_xyzn = nullptr;
    QLabel *lbl_xyzn_X = nullptr, *lbl_xyzn_Y = nullptr, *lbl_xyzn_Z = nullptr, *lbl_xyzn_N = nullptr;
    QDoubleSpinBox *spb_xyzn_X = nullptr, *spb_xyzn_Y = nullptr, *spb_xyzn_Z = nullptr;
    QSpinBox* spb_xyzn_N = nullptr;

    QWidget* tab_disk = nullptr;
    QLabel *lbl_mm_1 = nullptr, *lbl_mm_2 = nullptr, *lbl_mm_3 = nullptr, *lbl_disk_dy = nullptr;
    QLabel *label_3 = nullptr, *lbl_disk_n = nullptr, *lbl_disk_HZ = nullptr;
    QDoubleSpinBox *spb_disk_DX = nullptr, *spb_disk_DY = nullptr, *spb_disk_dx = nullptr, *spb_disk_dy = nullptr;
    QDoubleSpinBox* spb_disk_HZ = nullptr;
    QSpinBox *spb_disk_N = nullptr, *spb_disk_n = nullptr;
    QCheckBox* ckb_star_bar = nullptr;

    QWidget* tab_text = nullptr;
    QLabel *label_9 = nullptr, *label_10 = nullptr, *label_11 = nullptr;
    QLabel *lbl_mm_10 = nullptr, *lbl_mm_11 = nullptr, *lbl_mm_12 = nullptr;
    QLineEdit* txt_text_words = nullptr;
    QPushButton *btn_text_font = nullptr, *btn_text_bold = nullptr, *btn_text_italic = nullptr;
    QComboBox* cmb_text_align = nullptr;
    QDoubleSpinBox *spb_text_GR = nullptr, *spb_text_TY = nullptr, *spb_text_HZ = nullptr;

    QWidget* tab_digit = nullptr;
    QLabel* label_12 = nullptr;
    QLabel *lbl_mm_13 = nullptr, *lbl_mm_14 = nullptr, *lbl_mm_15 = nullptr, *lbl_mm_16 = nullptr;
    QLabel *lbl_mm_17 = nullptr, *lbl_mm_9 = nullptr;
    QLineEdit* txt_digit_text = nullptr;
    QDoubleSpinBox *spb_digit_TX = nullptr, *spb_digit_TY = nullptr, *spb_digit_wx = nullptr;
    QDoubleSpinBox *spb_digit_gx = nullptr, *spb_digit_HZ = nullptr, *spb_digit_tc = nullptr;

    QWidget* tab_calib = nullptr;
    QLabel *lbl_mm_18 = nullptr, *lbl_mm_19 = nullptr, *lbl_mm_7 = nullptr, *lbl_mm_6 = nullptr;
    QLabel *label_13 = nullptr, *label_14 = nullptr, *lbl_mm_5 = nullptr, *lbl_mm_4 = nullptr;
    QDoubleSpinBox *spb_calib_SX = nullptr, *spb_calib_SY = nullptr, *spb_calib_gx = nullptr, *spb_calib_gy = nullptr;
    QSpinBox *spb_calib_NX = nullptr, *spb_calib_NY = nullptr;
    QDoubleSpinBox *spb_calib_HZ = nullptr, *spb_calib_B = nullptr;

    QWidget* tab_hollw = nullptr;
    QLabel *label_15 = nullptr, *lbl_mm_8 = nullptr, *label_4 = nullptr;
    QLabel *label_2 = nullptr, *label_5 = nullptr, *label_6 = nullptr;
    ParamComboxUI* cmb_unit_shape = nullptr;
    QPushButton* btn_unit_view = nullptr;
    QLineEdit* txt_unit_size = nullptr;
    QSpinBox *spb_unit_numX = nullptr, *spb_unit_numY = nullptr, *spb_unit_numZ = nullptr;
    QCheckBox* ckb_unit_repair = nullptr;

    static QWidget* page(QStackedWidget* stack, const char* name, QGridLayout*& grid)
    {
        auto* w = new QWidget(stack);
        w->setObjectName(QString::fromLatin1(name));
        grid = new QGridLayout(w);
        grid->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(w);
        return w;
    }
    // A caption and its double spin box in one cell pair.
    static QDoubleSpinBox* real(QGridLayout* grid, QWidget* page, QLabel*& label, const char* labelName,
                                const char* boxName, int row, int column, double value)
    {
        label = gf_addFormWidget<QLabel>(grid, page, labelName, row, column);
        auto* box = gf_addFormWidget<QDoubleSpinBox>(grid, page, boxName, row, column + 1);
        box->setRange(0.0, 999.999);
        box->setValue(value);
        return box;
    }
    static QSpinBox* whole(QGridLayout* grid, QWidget* page, QLabel*& label, const char* labelName,
                           const char* boxName, int row, int column, int value)
    {
        label = gf_addFormWidget<QLabel>(grid, page, labelName, row, column);
        auto* box = gf_addFormWidget<QSpinBox>(grid, page, boxName, row, column + 1);
        box->setRange(1, 999);
        box->setValue(value);
        return box;
    }

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 0, 0);
        cmb_type = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_type", 0, 1);
        stkw_param = new QStackedWidget(panel);
        stkw_param->setObjectName(QStringLiteral("stkw_param"));
        gridLayout->addWidget(stkw_param, 1, 0, 1, 2);
        lbl_image = new QLabel(panel);
        lbl_image->setObjectName(QStringLiteral("lbl_image"));
        gridLayout->addWidget(lbl_image, 0, 2, 2, 1);

        QGridLayout* g = nullptr;
        tab_xyzn = page(stkw_param, "tab_xyzn", g);
        spb_xyzn_X = real(g, tab_xyzn, lbl_xyzn_X, "lbl_xyzn_X", "spb_xyzn_X", 0, 0, 10);
        spb_xyzn_Y = real(g, tab_xyzn, lbl_xyzn_Y, "lbl_xyzn_Y", "spb_xyzn_Y", 0, 2, 10);
        spb_xyzn_Z = real(g, tab_xyzn, lbl_xyzn_Z, "lbl_xyzn_Z", "spb_xyzn_Z", 1, 0, 10);
        spb_xyzn_N = whole(g, tab_xyzn, lbl_xyzn_N, "lbl_xyzn_N", "spb_xyzn_N", 1, 2, 30);

        tab_disk = page(stkw_param, "tab_disk", g);
        spb_disk_DX = real(g, tab_disk, lbl_mm_1, "lbl_mm_1", "spb_disk_DX", 0, 0, 20);
        spb_disk_DY = real(g, tab_disk, lbl_mm_2, "lbl_mm_2", "spb_disk_DY", 0, 2, 20);
        spb_disk_dx = real(g, tab_disk, lbl_mm_3, "lbl_mm_3", "spb_disk_dx", 1, 0, 10);
        spb_disk_dy = real(g, tab_disk, lbl_disk_dy, "lbl_disk_dy", "spb_disk_dy", 1, 2, 10);
        spb_disk_N = whole(g, tab_disk, label_3, "label_3", "spb_disk_N", 2, 0, 6);
        spb_disk_n = whole(g, tab_disk, lbl_disk_n, "lbl_disk_n", "spb_disk_n", 2, 2, 6);
        spb_disk_HZ = real(g, tab_disk, lbl_disk_HZ, "lbl_disk_HZ", "spb_disk_HZ", 3, 0, 10);
        ckb_star_bar = gf_addFormWidget<QCheckBox>(g, tab_disk, "ckb_star_bar", 3, 3);

        tab_text = page(stkw_param, "tab_text", g);
        label_9 = gf_addFormWidget<QLabel>(g, tab_text, "label_9", 0, 0);
        txt_text_words = new QLineEdit(tab_text);
        txt_text_words->setObjectName(QStringLiteral("txt_text_words"));
        g->addWidget(txt_text_words, 0, 1, 1, 3);
        label_10 = gf_addFormWidget<QLabel>(g, tab_text, "label_10", 1, 0);
        btn_text_font = gf_addFormWidget<QPushButton>(g, tab_text, "btn_text_font", 1, 1);
        btn_text_bold = gf_addFormWidget<QPushButton>(g, tab_text, "btn_text_bold", 1, 2);
        btn_text_italic = gf_addFormWidget<QPushButton>(g, tab_text, "btn_text_italic", 1, 3);
        btn_text_bold->setCheckable(true);
        btn_text_italic->setCheckable(true);
        label_11 = gf_addFormWidget<QLabel>(g, tab_text, "label_11", 2, 0);
        cmb_text_align = gf_addFormWidget<QComboBox>(g, tab_text, "cmb_text_align", 2, 1);
        spb_text_GR = real(g, tab_text, lbl_mm_10, "lbl_mm_10", "spb_text_GR", 2, 2, 1);
        spb_text_TY = real(g, tab_text, lbl_mm_11, "lbl_mm_11", "spb_text_TY", 3, 0, 10);
        spb_text_HZ = real(g, tab_text, lbl_mm_12, "lbl_mm_12", "spb_text_HZ", 3, 2, 10);

        tab_digit = page(stkw_param, "tab_digit", g);
        label_12 = gf_addFormWidget<QLabel>(g, tab_digit, "label_12", 0, 0);
        txt_digit_text = new QLineEdit(tab_digit);
        txt_digit_text->setObjectName(QStringLiteral("txt_digit_text"));
        g->addWidget(txt_digit_text, 0, 1, 1, 3);
        spb_digit_TX = real(g, tab_digit, lbl_mm_13, "lbl_mm_13", "spb_digit_TX", 1, 0, 10);
        spb_digit_TY = real(g, tab_digit, lbl_mm_14, "lbl_mm_14", "spb_digit_TY", 1, 2, 15);
        spb_digit_wx = real(g, tab_digit, lbl_mm_15, "lbl_mm_15", "spb_digit_wx", 2, 0, 1);
        spb_digit_gx = real(g, tab_digit, lbl_mm_16, "lbl_mm_16", "spb_digit_gx", 2, 2, 1);
        spb_digit_HZ = real(g, tab_digit, lbl_mm_17, "lbl_mm_17", "spb_digit_HZ", 3, 0, 5);
        spb_digit_tc = real(g, tab_digit, lbl_mm_9, "lbl_mm_9", "spb_digit_tc", 3, 2, 0.5);

        tab_calib = page(stkw_param, "tab_calib", g);
        spb_calib_SX = real(g, tab_calib, lbl_mm_18, "lbl_mm_18", "spb_calib_SX", 0, 0, 10);
        spb_calib_SY = real(g, tab_calib, lbl_mm_19, "lbl_mm_19", "spb_calib_SY", 0, 2, 10);
        spb_calib_gx = real(g, tab_calib, lbl_mm_7, "lbl_mm_7", "spb_calib_gx", 1, 0, 15);
        spb_calib_gy = real(g, tab_calib, lbl_mm_6, "lbl_mm_6", "spb_calib_gy", 1, 2, 15);
        spb_calib_NX = whole(g, tab_calib, label_13, "label_13", "spb_calib_NX", 2, 0, 7);
        spb_calib_NY = whole(g, tab_calib, label_14, "label_14", "spb_calib_NY", 2, 2, 7);
        spb_calib_HZ = real(g, tab_calib, lbl_mm_5, "lbl_mm_5", "spb_calib_HZ", 3, 0, 10);
        spb_calib_B = real(g, tab_calib, lbl_mm_4, "lbl_mm_4", "spb_calib_B", 3, 2, 0.1);

        tab_hollw = page(stkw_param, "tab_hollw", g);
        label_15 = gf_addFormWidget<QLabel>(g, tab_hollw, "label_15", 0, 0);
        cmb_unit_shape = new ParamComboxUI(tab_hollw);
        cmb_unit_shape->setObjectName(QStringLiteral("cmb_unit_shape"));
        g->addWidget(cmb_unit_shape, 0, 1, 1, 5);
        btn_unit_view = gf_addFormWidget<QPushButton>(g, tab_hollw, "btn_unit_view", 0, 6);
        lbl_mm_8 = gf_addFormWidget<QLabel>(g, tab_hollw, "lbl_mm_8", 1, 0);
        txt_unit_size = new QLineEdit(tab_hollw);
        txt_unit_size->setObjectName(QStringLiteral("txt_unit_size"));
        txt_unit_size->setReadOnly(true);
        g->addWidget(txt_unit_size, 1, 1, 1, 6);
        spb_unit_numX = whole(g, tab_hollw, label_4, "label_4", "spb_unit_numX", 2, 0, 1);
        label_2 = gf_addFormWidget<QLabel>(g, tab_hollw, "label_2", 2, 2);
        spb_unit_numY = gf_addFormWidget<QSpinBox>(g, tab_hollw, "spb_unit_numY", 2, 3);
        label_5 = gf_addFormWidget<QLabel>(g, tab_hollw, "label_5", 2, 4);
        spb_unit_numZ = gf_addFormWidget<QSpinBox>(g, tab_hollw, "spb_unit_numZ", 2, 5);
        label_6 = gf_addFormWidget<QLabel>(g, tab_hollw, "label_6", 2, 6);
        ckb_unit_repair = gf_addFormWidget<QCheckBox>(g, tab_hollw, "ckb_unit_repair", 3, 0);
        ckb_unit_repair->setChecked(true);

        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        label->setText(Create3dFuncUI::tr("零件类型"));
        lbl_xyzn_X->setText(QStringLiteral("LX"));
        lbl_xyzn_Y->setText(QStringLiteral("WY"));
        lbl_xyzn_Z->setText(QStringLiteral("HZ"));
        lbl_xyzn_N->setText(QStringLiteral("N"));
        lbl_mm_1->setText(QStringLiteral("DX"));
        lbl_mm_2->setText(QStringLiteral("DY"));
        lbl_mm_3->setText(QStringLiteral("dx"));
        lbl_disk_dy->setText(QStringLiteral("dy"));
        label_3->setText(QStringLiteral("N"));
        lbl_disk_n->setText(QStringLiteral("n"));
        lbl_disk_HZ->setText(QStringLiteral("HZ"));
        ckb_star_bar->setText(Create3dFuncUI::tr("柱状"));
        label_9->setText(Create3dFuncUI::tr("文本"));
        label_10->setText(Create3dFuncUI::tr("字体"));
        btn_text_bold->setText(QStringLiteral("B"));
        btn_text_italic->setText(QStringLiteral("I"));
        label_11->setText(Create3dFuncUI::tr("对齐"));
        lbl_mm_10->setText(QStringLiteral("GX"));
        lbl_mm_11->setText(QStringLiteral("TY"));
        lbl_mm_12->setText(QStringLiteral("HZ"));
        label_12->setText(Create3dFuncUI::tr("数字"));
        lbl_mm_13->setText(QStringLiteral("TX"));
        lbl_mm_14->setText(QStringLiteral("TY"));
        lbl_mm_15->setText(QStringLiteral("wx"));
        lbl_mm_16->setText(QStringLiteral("gx"));
        lbl_mm_17->setText(QStringLiteral("HZ"));
        lbl_mm_9->setText(QStringLiteral("tc"));
        lbl_mm_18->setText(QStringLiteral("SX"));
        lbl_mm_19->setText(QStringLiteral("SY"));
        lbl_mm_7->setText(QStringLiteral("gx"));
        lbl_mm_6->setText(QStringLiteral("gy"));
        label_13->setText(QStringLiteral("NX"));
        label_14->setText(QStringLiteral("NY"));
        lbl_mm_5->setText(QStringLiteral("HZ"));
        lbl_mm_4->setText(QStringLiteral("B"));
        label_15->setText(Create3dFuncUI::tr("填充形状"));
        lbl_mm_8->setText(Create3dFuncUI::tr("尺寸"));
        label_4->setText(Create3dFuncUI::tr("阵列数量"));
        label_2->setText(QStringLiteral("X"));
        label_5->setText(QStringLiteral("Y"));
        label_6->setText(QStringLiteral("Z"));
        ckb_unit_repair->setText(Create3dFuncUI::tr("修复缺陷"));
    }
};

void gf_reportBadSetting(const QString& name)
{
    MessageDialogUI::showMessage(Create3dFuncUI::tr("%1设置不合理").arg(name), 2, 0);
}

bool gf_buildLatticeArray(bvk::Mesh3D& mesh, ParamComboxUI* combo, int nx, int ny, int nz)
{
    mesh.clear();
    const auto* cell = combo ? dynamic_cast<const bvk::HollowParam*>(combo->currentParam()) : nullptr;
    if (!cell || !cell->loadCellMesh(mesh))
        return false;
    std::vector<bvk::Point<3, float>> positions;
    gf_arrayGrid3d(positions, nx, cell->sizeX, ny, cell->sizeY, nz, cell->sizeZ);
    if (positions.size() > 1) {
        mesh.updateBox();
        bvk::TriangleSoup one;
        mesh.appendTriangles(one);
        const bvk::Point<3, float> origin{mesh.box.x0, mesh.box.y0, mesh.box.z0};
        bvk::TriangleSoup all;
        all.reserve(one.size() * positions.size());
        for (const bvk::Point<3, float>& p : positions) {
            const size_t first = all.size();
            all.insert(all.end(), one.begin(), one.end());
            for (size_t t = first; t < all.size(); ++t)
                for (bvk::Point<3, float>& c : all[t].v) {
                    c.x += p.x - origin.x;
                    c.y += p.y - origin.y;
                    c.z += p.z - origin.z;
                }
        }
        mesh.clear();
        mesh.fromTriangleSoup(all);
        mesh.updateBox();
    }
    return mesh.isPresent();
}

Create3dFuncUI::Create3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    ui->setupUi(this);
    buildPanel();
    execChangeShape_(0);
}

Create3dFuncUI::~Create3dFuncUI()
{
    delete ui;
}

void Create3dFuncUI::initTexts()
{
    for (QWidget* page : {ui->tab_xyzn, ui->tab_disk, ui->tab_text, ui->tab_digit, ui->tab_calib, ui->tab_hollw})
        gf_setPrefixedLabelUnits(page, QStringLiteral("lbl_mm"), 6);
    ComboItemMap kinds;
    static const char* const captions[] = {QT_TR_NOOP("长方体"), QT_TR_NOOP("圆柱体"), QT_TR_NOOP("圆锥体"),
        QT_TR_NOOP("球面体"), QT_TR_NOOP("十字体"), QT_TR_NOOP("面片体"), QT_TR_NOOP("碟形体"),
        QT_TR_NOOP("圆环体"), QT_TR_NOOP("星形体"), QT_TR_NOOP("棱柱体"), QT_TR_NOOP("三维文字"), QT_TR_NOOP("数显数字"),
        QT_TR_NOOP("校正网格"), QT_TR_NOOP("镂空单元")};
    for (int i = 0; i < 14; ++i)
        kinds.insert(i, tr(captions[i]));
    ComboItemMap aligns;
    aligns.insert(0, tr("横向"));
    aligns.insert(1, tr("纵向"));
    aligns.insert(2, tr("圆形"));
    aligns.insert(3, tr("半圆"));
    {
        const QSignalBlocker typeBlock(ui->cmb_type);
        const QSignalBlocker alignBlock(ui->cmb_text_align);
        gf_fillComboFromMap(ui->cmb_type, kinds, -1, false);
        gf_fillComboFromMap(ui->cmb_text_align, aligns, -1, false);
    }
    gf_setChildTooltips(this);
}

void Create3dFuncUI::initStyles()
{
    for (QWidget* page : {ui->tab_xyzn, ui->tab_disk, ui->tab_text, ui->tab_digit, ui->tab_calib, ui->tab_hollw}) {
        gf_setChildHeights(page, 30);
        gf_setChildDoubleSpinRanges(page, 3, 999.999, 0.1, 1.0);
        gf_setChildSpinRanges(page, 999, 3, 1);
    }
    gf_setChildHeights(this, 30);
    ui->spb_digit_tc->setMinimum(0.0);
    ui->spb_calib_B->setMinimum(0.0);
    for (QSpinBox* count : {ui->spb_unit_numX, ui->spb_unit_numY, ui->spb_unit_numZ}) {
        count->setMinimum(1);
        count->setValue(1);
    }
    ui->btn_text_bold->setFixedWidth(40);
    ui->btn_text_italic->setFixedWidth(40);
    gf_showFont(ui->btn_text_font, nullptr, QFont(gf_installedFontFamily(FuncSettings::instance().label_font)));
    gf_setupButton(ui->btn_unit_view, BtnSet, 24, false);
    ui->lbl_image->setFixedSize(144, 144);
    ui->lbl_image->setScaledContents(true);
}

void Create3dFuncUI::initConnects()
{
    connect(ui->cmb_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Create3dFuncUI::execChangeShape_);
    connect(ui->cmb_unit_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Create3dFuncUI::execChangeUnitShape_);
    for (QSpinBox* count : {ui->spb_unit_numX, ui->spb_unit_numY, ui->spb_unit_numZ})
        connect(count, QOverload<int>::of(&QSpinBox::valueChanged), this, &Create3dFuncUI::execUpdateUnitSize_);
    connect(ui->cmb_text_align, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Create3dFuncUI::execChangeTextAlign_);
    connect(ui->btn_text_font, &QPushButton::clicked, this, &Create3dFuncUI::execChangeTextFont_);
    gf_bindParamButton(ui->btn_unit_view, ui->cmb_unit_shape, HollowMesh);
}

void Create3dFuncUI::execChangeShape_(int)
{
    const int kind = ui->cmb_type->currentIndex();
    QWidget* target = ui->tab_xyzn;
    ui->spb_xyzn_N->show();
    ui->lbl_xyzn_N->setText(QStringLiteral("N"));
    ui->lbl_xyzn_Z->setText(QStringLiteral("HZ"));
    ui->spb_xyzn_N->setMinimum(3);
    for (QDoubleSpinBox* size : {ui->spb_xyzn_X, ui->spb_xyzn_Y, ui->spb_xyzn_Z})
        size->setMinimum(0.1);
    ui->lbl_disk_n->show();
    ui->spb_disk_n->show();
    ui->ckb_star_bar->hide();
    ui->spb_xyzn_X->setValue(10);
    ui->spb_xyzn_Y->setValue(10);
    ui->spb_xyzn_Z->setValue(10);
    ui->spb_xyzn_N->setValue(30);
    const auto asCuboid = [this] {
        ui->spb_xyzn_N->hide();
        ui->lbl_xyzn_N->clear();
        ui->lbl_xyzn_X->setText(QStringLiteral("LX"));
        ui->lbl_xyzn_Y->setText(QStringLiteral("WY"));
    };
    switch (kind) {
    case 0:
        asCuboid();
        break;
    case 1:
    case 2:
    case 3:
        ui->lbl_xyzn_X->setText(QStringLiteral("DX"));
        ui->lbl_xyzn_Y->setText(QStringLiteral("DY"));
        if (kind == 3)
            ui->lbl_xyzn_Z->setText(QStringLiteral("DZ"));
        break;
    case 4:
        ui->spb_xyzn_N->setMinimum(2);
        ui->spb_xyzn_Y->setMinimum(0.0);
        ui->lbl_xyzn_X->setText(QStringLiteral("LX"));
        ui->lbl_xyzn_Y->setText(QStringLiteral("WY"));
        ui->spb_xyzn_Y->setValue(1);
        ui->spb_xyzn_N->setValue(2);
        break;
    case 5:
        for (QDoubleSpinBox* size : {ui->spb_xyzn_X, ui->spb_xyzn_Y, ui->spb_xyzn_Z})
            size->setMinimum(0.0);
        ui->spb_xyzn_Z->setValue(0);
        asCuboid();
        break;
    case 6:
    case 7:
    case 8:
    case 9:
        target = ui->tab_disk;
        ui->ckb_star_bar->setVisible(kind == 8);
        ui->lbl_disk_n->setVisible(kind < 8);
        ui->spb_disk_n->setVisible(kind < 8);
        if (kind == 7) {
            ui->lbl_disk_dy->setText(QStringLiteral("dz"));
            ui->lbl_disk_HZ->clear();
            ui->spb_disk_HZ->hide();
        } else {
            ui->lbl_disk_dy->setText(QStringLiteral("dy"));
            ui->lbl_disk_HZ->setText(QStringLiteral("HZ"));
            gf_setUnitLabel(ui->lbl_disk_HZ, 6);
            ui->spb_disk_HZ->show();
        }
        gf_setUnitLabel(ui->lbl_disk_dy, 6);
        break;
    case 10:
        target = ui->tab_text;
        execChangeTextAlign_(ui->cmb_text_align->currentIndex());
        break;
    case 11:
        target = ui->tab_digit;
        break;
    case 12:
        target = ui->tab_calib;
        break;
    case 13:
        target = ui->tab_hollw;
        ui->stkw_param->setCurrentWidget(target);
        execChangeUnitShape_(ui->cmb_unit_shape->currentIndex());
        break;
    default:
        break;
    }
    if (kind >= 0 && kind < 13)
        ui->lbl_image->setPixmap(QPixmap(gf_iconResource(QString::fromLatin1(kKindPictures[kind]))));
    if (target == ui->tab_xyzn)
        for (QLabel* label : {ui->lbl_xyzn_X, ui->lbl_xyzn_Y, ui->lbl_xyzn_Z})
            gf_setUnitLabel(label, 6);
    ui->stkw_param->setCurrentWidget(target);
    if (kind == 10 || kind == 11) {
        const std::vector<QLabel*> row = kind == 10 ? std::vector<QLabel*>{ui->lbl_mm_10, ui->lbl_mm_12}
                                                    : std::vector<QLabel*>{ui->lbl_mm_9, ui->lbl_mm_16, ui->lbl_mm_14};
        int width = 0;
        for (QLabel* label : row)
            width = std::max(width, label->sizeHint().width());
        for (QLabel* label : row)
            label->setFixedWidth(width);
    }
}

void Create3dFuncUI::execChangeTextAlign_(int)
{
    const int index = ui->cmb_text_align->currentIndex();
    ui->spb_text_GR->setValue(1);
    ui->lbl_mm_10->setText(index == 0 ? QStringLiteral("GX") : index == 1 ? QStringLiteral("GY") : QStringLiteral("R"));
    if (index == 2 || index == 3)
        ui->spb_text_GR->setValue(50);
    gf_setUnitLabel(ui->lbl_mm_10, 6);
}

void Create3dFuncUI::execChangeTextFont_()
{
    QFont font(FuncSettings::instance().label_font);
    gf_pickFont(ui->btn_text_font, nullptr, font);
}

void Create3dFuncUI::execChangeUnitShape_(int)
{
    const auto* cell = dynamic_cast<const bvk::HollowParam*>(ui->cmb_unit_shape->currentParam());
    if (!cell)
        return;
    // The library may refill the combo while another kind is shown: its picture stays. A set
    // without a picture must not keep the previous set's one.
    QPixmap picture;
    if (ui->stkw_param->currentWidget() == ui->tab_hollw) {
        if (cell->loadImage(picture))
            ui->lbl_image->setPixmap(picture);
        else
            ui->lbl_image->clear();
    }
    execUpdateUnitSize_(0);
}

void Create3dFuncUI::execUpdateUnitSize_(int)
{
    const auto* cell = dynamic_cast<const bvk::HollowParam*>(ui->cmb_unit_shape->currentParam());
    if (cell)
        ui->txt_unit_size->setText(
            cell->cellSizeText(ui->spb_unit_numX->value(), ui->spb_unit_numY->value(), ui->spb_unit_numZ->value()));
}

bool Create3dFuncUI::checkInputs()
{
    switch (ui->cmb_type->currentIndex()) {
    case 5: {
        int zeros = 0;
        for (const QDoubleSpinBox* size : {ui->spb_xyzn_X, ui->spb_xyzn_Y, ui->spb_xyzn_Z})
            zeros += std::fabs(size->value()) < 0.001 ? 1 : 0;
        if (zeros != 1) {
            MessageDialogUI::showMessage(tr("X/Y/Z 坐标必须有且仅有一个参数为 0"), 2, 0);
            return false;
        }
        break;
    }
    case 6:
    case 7:
        if (!(ui->spb_disk_dx->value() < ui->spb_disk_DX->value() && ui->spb_disk_dy->value() < ui->spb_disk_DY->value())) {
            gf_reportBadSetting(tr("内接圆直径"));
            return false;
        }
        break;
    case 11: {
        const double wx = ui->spb_digit_wx->value();
        if (!(ui->spb_digit_tc->value() <= wx)) {
            gf_reportBadSetting(tr("倒角"));
            return false;
        }
        if (!(ui->spb_digit_TX->value() > 2 * wx && ui->spb_digit_TY->value() > 3 * wx)) {
            gf_reportBadSetting(tr("数字笔宽"));
            return false;
        }
        break;
    }
    case 12:
        if (!(ui->spb_calib_SX->value() < ui->spb_calib_gx->value() && ui->spb_calib_SY->value() < ui->spb_calib_gy->value())) {
            gf_reportBadSetting(tr("十字尺寸"));
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

std::string Create3dFuncUI::primitiveText() const
{
    std::string text;
    TextListWriter writer(text, ',');
    QWidget* page = ui->stkw_param->currentWidget();
    if (page == ui->tab_disk) {
        for (const QDoubleSpinBox* v : {ui->spb_disk_DX, ui->spb_disk_DY, ui->spb_disk_dx, ui->spb_disk_dy, ui->spb_disk_HZ})
            writer.addDouble(v->value());
        writer.addInt(ui->spb_disk_N->value());
        writer.addInt(ui->spb_disk_n->value());
    } else if (page == ui->tab_calib) {
        for (const QDoubleSpinBox* v : {ui->spb_calib_SX, ui->spb_calib_SY, ui->spb_calib_gx, ui->spb_calib_gy, ui->spb_calib_HZ})
            writer.addDouble(v->value());
        writer.addInt(ui->spb_calib_NX->value());
        writer.addInt(ui->spb_calib_NY->value());
        writer.addDouble(ui->spb_calib_B->value());
    } else {
        for (const QDoubleSpinBox* v : {ui->spb_xyzn_X, ui->spb_xyzn_Y, ui->spb_xyzn_Z})
            writer.addDouble(v->value());
        writer.addInt(ui->spb_xyzn_N->value());
    }
    return text;
}

bool Create3dFuncUI::trimToInnerBox(bvk::Mesh3D& mesh)
{
    mesh.updateBox();
    bvk::Mesh3D inner;
    inner.box = mesh.box;
    inner.box.x0 += 0.001f;
    inner.box.y0 += 0.001f;
    inner.box.z0 += 0.001f;
    inner.box.x1 -= 0.001f;
    inner.box.y1 -= 0.001f;
    inner.box.z1 -= 0.001f;
    bvk::CgalMesh3D lattice;
    bvk::CgalMesh3D box;
    bvk::CgalMesh3D result;
    bvk::TriangleSoup soup;
    if (!gf_meshToCgalMesh(mesh, lattice, nullptr) || !makeBoxOfMesh(soup, inner))
        return false;
    inner.fromTriangleSoup(soup);
    if (!gf_meshToCgalMesh(inner, box, nullptr) || !lattice.execIntersection(result, box))
        return false;
    bvk::Mesh3D trimmed;
    if (!gf_cgalMeshOutput(result, trimmed))
        return false;
    trimmed.updateBox();
    mesh.swap(trimmed);
    return mesh.isPresent();
}

void Create3dFuncUI::execute(bool backup)
{
    Q_UNUSED(backup);
    if (!checkInputs())
        return;
    bvk::Mesh3D mesh;
    bvk::TriangleSoup soup;
    QString name = ui->cmb_type->currentText();
    QWidget* page = ui->stkw_param->currentWidget();
    if (page == ui->tab_hollw) {
        name = ui->cmb_unit_shape->currentText();
        if (gf_buildLatticeArray(mesh, ui->cmb_unit_shape, ui->spb_unit_numX->value(), ui->spb_unit_numY->value(),
                                 ui->spb_unit_numZ->value()) &&
            ui->ckb_unit_repair->isChecked() && !trimToInnerBox(mesh)) {
            // Without this check the trimming box itself would become the part.
            MessageDialogUI::showMessage(tr("%1失败，未创建零件").arg(gf_bracketed(ui->ckb_unit_repair->text())), 2, 0);
            return;
        }
    } else if (page == ui->tab_text) {
        name = ui->txt_text_words->text();
        QString refusal;
        if (!makeTextMesh(soup, name, ui->btn_text_font->text(), ui->btn_text_bold->isChecked(),
                          ui->btn_text_italic->isChecked(), ui->cmb_text_align->currentIndex(),
                          float(ui->spb_text_GR->value()), float(ui->spb_text_TY->value()),
                          float(ui->spb_text_HZ->value()), &refusal) &&
            !refusal.isEmpty()) {
            MessageDialogUI::showMessage(refusal, 2, 0);
            return;
        }
    } else if (page == ui->tab_digit) {
        name = ui->txt_digit_text->text();
        makeTextOutlineMesh(soup, name, float(ui->spb_digit_TX->value()), float(ui->spb_digit_TY->value()),
                            float(ui->spb_digit_wx->value()), float(ui->spb_digit_gx->value()),
                            float(ui->spb_digit_HZ->value()), float(ui->spb_digit_tc->value()));
    } else {
        const int kind = ui->cmb_type->currentIndex();
        const bool caps = kind == 8 ? ui->ckb_star_bar->isChecked() : true;
        makePrimitiveMesh(soup, kind, primitiveText(), ',', caps, caps);
    }
    if (!soup.empty()) {
        mesh.fromTriangleSoup(soup);
        mesh.updateBox();
    }
    if (mesh.isPresent())
        bvk::Layout3D::instance()->addPart(mesh, name, true);
}

void Create3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
