/*
 * Hollows a part, fills it with a repeated lattice cell, or does both. The check boxes and the
 * core list are coupled by slots so that at least one kind of work stays selected. On execute the
 * lattice is built first into the shared latticeMesh, then the voxel step is checked against
 * available memory, and last Layout3D gets either a shell job with the lattice as core material or
 * a boolean with the lattice. A refusal at either check empties latticeMesh and starts no job.
 */
#include "ui/panels/Hollow3dFuncUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/ProcessState.h"
#include "params/HollowParam.h"
#include "scene/Layout3D.h"
#include "scene/PartGeometry.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/Create3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

#include <cmath>
#include <mutex>

// Shared by every panel of this class and handed to Layout3D by address; static storage keeps that
// address valid after execute returns. Its content stays until the next execute clears it.
bvk::Mesh3D Hollow3dFuncUI::latticeMesh;

struct Hollow3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QGridLayout* shellGrid = nullptr;
    QGridLayout* latticeGrid = nullptr;
    QCheckBox* ckb_shell = nullptr;
    QLabel* lbl_mm_3 = nullptr;
    QDoubleSpinBox* spb_shell_thick = nullptr;
    QLabel* lbl_mm_4 = nullptr;
    QDoubleSpinBox* spb_shell_error = nullptr;
    QLabel* label = nullptr;
    QDoubleSpinBox* spb_shell_simple = nullptr;
    QLabel* label_5 = nullptr;
    QComboBox* cmb_shell_inner = nullptr;
    QCheckBox* ckb_shell_bottom = nullptr;
    QCheckBox* ckb_hollow = nullptr;
    ParamComboxUI* cmb_shape = nullptr;
    QPushButton* btn_view = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* txt_size = nullptr;
    QLabel* lbl_mm_1 = nullptr;
    QLabel* label_4 = nullptr;
    QDoubleSpinBox* spb_leaf = nullptr;
    QLabel* lbl_mm_2 = nullptr;
    QLabel* label_3 = nullptr;
    QDoubleSpinBox* spb_scale = nullptr;
    QLabel* lbl_image = nullptr;

    // Decimals and range come before the value, since a fresh QDoubleSpinBox has two decimals and
    // the range 0 to 99.99 and would round or clamp what it is given. A value of 1.0 with three
    // decimals, for instance, then steps and displays as 1.000.
    static QDoubleSpinBox* real(QGridLayout* grid, QWidget* panel, const char* name, int row, int column,
                                int decimals, double low, double high, double step, double value)
    {
        auto* box = new QDoubleSpinBox(panel);
        box->setObjectName(QString::fromLatin1(name));
        box->setDecimals(decimals);
        box->setRange(low, high);
        box->setSingleStep(step);
        box->setValue(value);
        grid->addWidget(box, row, column);
        return box;
    }

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        shellGrid = new QGridLayout;
        latticeGrid = new QGridLayout;
        gridLayout->addLayout(shellGrid, 0, 0);
        gridLayout->addLayout(latticeGrid, 1, 0);

        ckb_shell = gf_addFormWidget<QCheckBox>(shellGrid, panel, "ckb_shell", 0, 0);
        ckb_shell->setChecked(true);
        lbl_mm_3 = gf_addFormWidget<QLabel>(shellGrid, panel, "lbl_mm_3", 0, 1);
        spb_shell_thick = real(shellGrid, panel, "spb_shell_thick", 0, 2, 1, 0.5, 99.9, 1.0, 5.0);
        lbl_mm_4 = gf_addFormWidget<QLabel>(shellGrid, panel, "lbl_mm_4", 0, 3);
        spb_shell_error = real(shellGrid, panel, "spb_shell_error", 0, 4, 2, 0.1, 1.0, 0.1, 0.5);
        label = gf_addFormWidget<QLabel>(shellGrid, panel, "label", 1, 1);
        // Both ends of this range mean no simplification: shellStepInMemory counts a ratio as
        // simplifying only above 0.001 and below 1.
        spb_shell_simple = real(shellGrid, panel, "spb_shell_simple", 1, 2, 2, 0.0, 1.0, 1.0, 0.0);
        label_5 = gf_addFormWidget<QLabel>(shellGrid, panel, "label_5", 1, 3);
        cmb_shell_inner = gf_addFormWidget<QComboBox>(shellGrid, panel, "cmb_shell_inner", 1, 4);
        ckb_shell_bottom = gf_addFormWidget<QCheckBox>(shellGrid, panel, "ckb_shell_bottom", 2, 1);

        ckb_hollow = gf_addFormWidget<QCheckBox>(latticeGrid, panel, "ckb_hollow", 0, 0);
        ckb_hollow->setChecked(true);
        cmb_shape = new ParamComboxUI(panel);
        cmb_shape->setObjectName(QStringLiteral("cmb_shape"));
        latticeGrid->addWidget(cmb_shape, 0, 1, 1, 2);
        btn_view = gf_addFormWidget<QPushButton>(latticeGrid, panel, "btn_view", 0, 3);
        label_2 = gf_addFormWidget<QLabel>(latticeGrid, panel, "label_2", 1, 1);
        txt_size = gf_addFormWidget<QLineEdit>(latticeGrid, panel, "txt_size", 1, 2);
        txt_size->setReadOnly(true);
        lbl_mm_1 = gf_addFormWidget<QLabel>(latticeGrid, panel, "lbl_mm_1", 1, 3);
        label_4 = gf_addFormWidget<QLabel>(latticeGrid, panel, "label_4", 2, 1);
        spb_leaf = real(latticeGrid, panel, "spb_leaf", 2, 2, 1, 0.1, 999.9, 1.0, 0.1);
        spb_leaf->setReadOnly(true);
        lbl_mm_2 = gf_addFormWidget<QLabel>(latticeGrid, panel, "lbl_mm_2", 2, 3);
        label_3 = gf_addFormWidget<QLabel>(latticeGrid, panel, "label_3", 3, 1);
        spb_scale = real(latticeGrid, panel, "spb_scale", 3, 2, 3, 0.01, 9.99, 0.1, 1.0);
        lbl_mm_1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lbl_mm_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lbl_image = new QLabel(panel);
        lbl_image->setObjectName(QStringLiteral("lbl_image"));
        lbl_image->setScaledContents(true);
        latticeGrid->addWidget(lbl_image, 0, 4, 4, 1);

        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        ckb_shell->setText(Hollow3dFuncUI::tr("抽壳"));
        label->setText(Hollow3dFuncUI::tr("简化"));
        lbl_mm_4->setText(Hollow3dFuncUI::tr("精度"));
        lbl_mm_3->setText(Hollow3dFuncUI::tr("壁厚"));
        ckb_shell_bottom->setText(Hollow3dFuncUI::tr("去除底壁面"));
        label_5->setText(Hollow3dFuncUI::tr("内芯"));
        label_2->setText(Hollow3dFuncUI::tr("单元尺寸"));
        label_3->setText(Hollow3dFuncUI::tr("缩放系数"));
        label_4->setText(Hollow3dFuncUI::tr("枝干尺寸"));
        ckb_hollow->setText(Hollow3dFuncUI::tr("结构化"));
    }
};

// Sets no operation, as execute works on Layout3D directly. The first signals, from checking the
// boxes in setupUi and filling the shapes, come before initConnects, so the two slots are called
// by hand afterwards to bring picture, sizes and enabled states in line.
Hollow3dFuncUI::Hollow3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    ui->setupUi(this);
    ui->cmb_shape->setParamType(HollowMesh, true);
    buildPanel();
    execChangeShape_(0);
    execToggleShell_(true);
}

Hollow3dFuncUI::~Hollow3dFuncUI()
{
    delete ui;
}

void Hollow3dFuncUI::initTexts()
{
    ui->lbl_mm_1->setText(QString::fromUtf8(gf_unitSymbol(6)));
    ui->lbl_mm_2->setText(ui->lbl_mm_1->text());
    gf_setUnitLabel(ui->lbl_mm_3, 6);
    gf_setUnitLabel(ui->lbl_mm_4, 6);
    // The position in this list carries meaning: the slots compare the current index with 2, and
    // execute passes the index to shellPart. New entries must not shift the existing ones.
    ComboItemMap inner;
    inner.insert(0, tr("直接删除"));
    inner.insert(1, tr("设为支撑"));
    // Borrows the check box caption, so retranslateUi must have run before; handleChange keeps
    // that order on a language change.
    inner.insert(2, ui->ckb_hollow->text());
    gf_fillComboFromMap(ui->cmb_shell_inner, inner, -1, false);
    gf_setChildTooltips(this);
}

void Hollow3dFuncUI::initStyles()
{
    gf_setupButton(ui->btn_view, BtnSet, 24, false);
    ui->lbl_image->setFixedSize(128, 128);
}

void Hollow3dFuncUI::initConnects()
{
    gf_bindParamButton(ui->btn_view, ui->cmb_shape, HollowMesh);
    connect(ui->ckb_shell, &QCheckBox::toggled, this, &Hollow3dFuncUI::execToggleShell_);
    connect(ui->ckb_hollow, &QCheckBox::toggled, this, &Hollow3dFuncUI::execToggleHollow_);
    connect(ui->spb_shell_error, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Hollow3dFuncUI::execChangeError_);
    connect(ui->cmb_shape, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Hollow3dFuncUI::execChangeShape_);
    connect(ui->cmb_shell_inner, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Hollow3dFuncUI::execChangeInner_);
}

// The two check boxes sit in separate grids, whose columns do not align by themselves. Widths of
// 60 and 72 both become 72, and later shows find them equal and change nothing.
void Hollow3dFuncUI::showEvent(QShowEvent* event)
{
    event->accept();
    const int shell = ui->ckb_shell->width();
    const int hollow = ui->ckb_hollow->width();
    if (shell != hollow) {
        ui->ckb_shell->setFixedWidth(std::max(shell, hollow));
        ui->ckb_hollow->setFixedWidth(std::max(shell, hollow));
    }
}

// While shelling, the lattice box is locked and follows the core list, being checked just for
// index 2. Without shelling it is checked and released, because the lattice is then the work to
// do. A change of its state also runs execToggleHollow_, which sets the scale box.
void Hollow3dFuncUI::execToggleShell_(bool checked)
{
    ui->ckb_hollow->setEnabled(!checked);
    ui->ckb_hollow->setChecked(checked ? ui->cmb_shell_inner->currentIndex() == 2 : true);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->spb_shell_thick, ui->spb_shell_error, ui->spb_shell_simple,
                                                      ui->ckb_shell_bottom, ui->cmb_shell_inner})
        w->setEnabled(checked);
}

void Hollow3dFuncUI::execToggleHollow_(bool checked)
{
    ui->spb_scale->setEnabled(checked);
    // With shelling off the lattice cannot be switched off. Checking the box again emits toggled
    // and re-enters this slot with true, which enables the scale box once more.
    if (!checked && !ui->ckb_shell->isChecked())
        ui->ckb_hollow->setChecked(true);
}

void Hollow3dFuncUI::execChangeInner_(int index)
{
    if (ui->ckb_shell->isChecked())
        ui->ckb_hollow->setChecked(index == 2);
}

void Hollow3dFuncUI::execChangeError_(double value)
{
    // Keeps the wall at least five voxels thick: an error of 0.5 allows 2.5 mm and up. Raising the
    // error to 1.0 makes the minimum 5.0, and Qt lifts a thickness of 3.0 to that value.
    ui->spb_shell_thick->setMinimum(5 * value);
}

void Hollow3dFuncUI::execChangeShape_(int)
{
    const auto* cell = dynamic_cast<const bvk::HollowParam*>(ui->cmb_shape->currentParam());
    if (!cell)
        return;
    // A set without a picture must not keep the previous set's one.
    QPixmap picture;
    if (cell->loadImage(picture))
        ui->lbl_image->setPixmap(picture);
    else
        ui->lbl_image->clear();
    ui->txt_size->setText(cell->cellSizeText(1, 1, 1));
    // Display only; the box rounds to one decimal and clamps to 0.1 through 999.9, and the lattice
    // is not computed from it.
    ui->spb_leaf->setValue(double(cell->leaf));
}

// Counts enough cells to cover the extent plus 0.2, with the fraction cut off after adding one:
// extent 50.2 with cell 10 and scale 1 gives 50.4 / 10 + 1 = 6.04, so 6 cells or 60 mm. A scaled
// cell below 0.001, or NaN, gives 0. A negative cell ends at 0 or less, which buildLattice rejects
// as well.
int Hollow3dFuncUI::latticeCount(float extent, float cellSize, float scale)
{
    const double cell = double(cellSize) * double(scale);
    if (!(std::fabs(cell) >= 0.001))
        return 0;
    return int((double(extent) + 0.2) / cell + 1.0);
}

// The result tells execute whether to go on: false follows a message to the operator, while true
// can also mean that no cell is chosen and latticeMesh is still empty.
bool Hollow3dFuncUI::buildLattice(const bvk::Primitive<3, 2, float>& partBox)
{
    const auto* cell = dynamic_cast<const bvk::HollowParam*>(ui->cmb_shape->currentParam());
    if (!cell)
        return true;
    bvk::Primitive<3, 2, float> box = partBox;
    // An empty box has no usable corners, so a cube of 0.2 around the origin stands in; otherwise
    // the box grows by 0.1 on each side.
    if (box.isEmpty()) {
        box.x0 = box.y0 = box.z0 = -0.1f;
        box.x1 = box.y1 = box.z1 = 0.1f;
    } else {
        box.x0 -= 0.1f;
        box.y0 -= 0.1f;
        box.z0 -= 0.1f;
        box.x1 += 0.1f;
        box.y1 += 0.1f;
        box.z1 += 0.1f;
    }
    const float scale = float(ui->spb_scale->value());
    const int nx = latticeCount(box.x1 - box.x0, cell->sizeX, scale);
    const int ny = latticeCount(box.y1 - box.y0, cell->sizeY, scale);
    const int nz = latticeCount(box.z1 - box.z0, cell->sizeZ, scale);
    if (nx <= 0 || ny <= 0 || nz <= 0) {
        gf_sendMessage(tr("结构化单元尺寸过小（不足 0.001 mm），无法生成结构化填充"), true);
        return false;
    }
    // Multiplied as doubles, because counts such as 2000 x 2000 x 2000 already exceed a 32-bit
    // int. A cell that reports no faces is counted as one triangle, so the limit still acts on the
    // number of cells.
    const double triangles = double(nx) * double(ny) * double(nz) * double(std::max(cell->faces, 1));
    if (triangles > kMaxLatticeTriangles) {
        gf_sendMessage(tr("结构化单元过多（%1 × %2 × %3），请增大缩放系数").arg(nx).arg(ny).arg(nz), true);
        return false;
    }
    if (!gf_buildLatticeArray(latticeMesh, ui->cmb_shape, nx, ny, nz))
        return true;
    // The array builder is not given the scale, though the counts already include it. For extent
    // 50.2, cell 10 and scale 0.5 there are 11 cells; they span 110 mm as built and 55 mm after
    // this step. A scale of 1 needs no matrix.
    if (std::fabs(scale) >= 0.001f && std::fabs(scale - 1.0f) >= 1e-6f) {
        const float m[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1};
        latticeMesh.applyMatrix(m);
    }
    // Measured after scaling, so the lower corner of the finished lattice lands on that of the
    // enlarged box. The shift sits in elements 12 to 14 of the matrix; one below 0.001 on all
    // three axes is skipped.
    const float dx = box.x0 - latticeMesh.box.x0;
    const float dy = box.y0 - latticeMesh.box.y0;
    const float dz = box.z0 - latticeMesh.box.z0;
    if (std::fabs(dx) >= 0.001f || std::fabs(dy) >= 0.001f || std::fabs(dz) >= 0.001f) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, dx, dy, dz, 1};
        latticeMesh.applyMatrix(m);
    }
    return true;
}

// Returns false only when the operator declines a coarser step. The step changes only on
// acceptance, so the caller's value otherwise stands.
bool Hollow3dFuncUI::shellStepInMemory(const bvk::Part3D* part, float& step)
{
    const uint64_t have = gf_shellAvailableMemory();
    const float ratio = float(ui->spb_shell_simple->value());
    const bool simplified = ratio > 0.001f && ratio < 1.0f;
    uint64_t need = 0;
    float within = step;
    {
        // The lock covers just the reading of the part and is released before the question, so the
        // scene is not held while the dialog waits.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        need = part->shellMemoryBytes(step, simplified);
        if (need > have)
            within = part->shellStepWithin(have, step, simplified);
    }
    // The job refuses a part that fits at no voxel size, and says why.
    if (need <= have || !(within > 0.0f))
        return true;
    const QString question = tr("%1。改用体素误差 %2 mm 继续抽壳吗？")
                                 .arg(bvk::Layout3D::shellMemoryText(need, have, step),
                                      QString::number(double(within), 'f', 2));
    if (!MessageDialogUI::askConfirm(question, 1, BtnYes, 0))
        return false;
    // Takes the unrounded value: 0.654 appears as 0.65 in the question, but 0.654 is used. The
    // spin box keeps its own setting.
    step = within;
    return true;
}

void Hollow3dFuncUI::execute(bool backup)
{
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    bvk::Part3D* part = bvk::PartsManager::firstPart(50);
    if (!part || part->dim != bvk::DimMesh)
        return;
    // Emptied first, so that with the lattice box unchecked the shell job gets an empty mesh
    // instead of the last run's lattice.
    latticeMesh.clear();
    if (ui->ckb_hollow->isChecked() && !buildLattice(part->box)) {
        latticeMesh.clear();
        return;
    }
    float step = float(ui->spb_shell_error->value());
    if (ui->ckb_shell->isChecked() && !shellStepInMemory(part, step)) {
        latticeMesh.clear();
        return;
    }
    // Without shelling the toggle slots hold the lattice box checked, so the boolean branch runs
    // after buildLattice has been called.
    if (ui->ckb_shell->isChecked())
        layout->shellPart(part, &latticeMesh, float(ui->spb_shell_thick->value()), step,
                          float(ui->spb_shell_simple->value()), ui->cmb_shell_inner->currentIndex(),
                          ui->ckb_shell_bottom->isChecked(), backup);
    else
        layout->booleanPartWithMesh(ProcessState::instance().currentOperationTitle, QStringLiteral("X"), part,
                                    &latticeMesh, 1, backup);
}

void Hollow3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
