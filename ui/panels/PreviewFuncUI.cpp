/*
 * Shows the inside of the selected part by steering the shared ClipPart3D operation and the global
 * mesh transparency. The operation's syncData signal carries the dimension of the data: 2 opens
 * the layer page, 3 the axis-plane page, and in both cases the ranges are refilled from the
 * operation before the new state is pushed back to it. One slider above both pages drives
 * whichever page is current. User input ends in execChangeClip_, execChangeStep_ or
 * execChangeAlpha_, which read the widgets afresh, ignore their argument and redraw the view.
 * Widgets written from code are mostly signal-blocked, so that a single explicit call follows
 * instead of a chain of slots.
 */
#include "ui/panels/PreviewFuncUI.h"

#include "operations/ClipPart3D.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/OperationScene.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/state/AppState.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

// Holds plain pointers only. The widgets live in the Qt parent tree of the panel, so deleting the
// Form does not delete them.
struct PreviewFuncUI::Form {
    QSlider* sld_value = nullptr;
    QStackedWidget* stkw_view = nullptr;
    QWidget* tab_sect3d = nullptr;
    QCheckBox* ckb_dirX = nullptr;
    QCheckBox* ckb_dirY = nullptr;
    QCheckBox* ckb_dirZ = nullptr;
    QDoubleSpinBox* spb_distX = nullptr;
    QDoubleSpinBox* spb_distY = nullptr;
    QDoubleSpinBox* spb_distZ = nullptr;
    QCheckBox* ckb_invX = nullptr;
    QCheckBox* ckb_invY = nullptr;
    QCheckBox* ckb_invZ = nullptr;
    QLabel* lbl_cent = nullptr;
    QSpinBox* spb_alpha = nullptr;
    QWidget* tab_poly2d = nullptr;
    QLabel* label_2 = nullptr;
    QRadioButton* rdb_single = nullptr;
    QSpinBox* spb_layer = nullptr;
    QLabel* label = nullptr;
    QRadioButton* rdb_multi = nullptr;
    QSpinBox* spb_step = nullptr;
    QRadioButton* rdb_all = nullptr;
    QLineEdit* txt_hz = nullptr;
    QLabel* lbl_mm = nullptr;

    void setupUi(QWidget* panel)
    {
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        sld_value = new QSlider(Qt::Horizontal, panel);
        sld_value->setObjectName(QStringLiteral("sld_value"));
        column->addWidget(sld_value);
        stkw_view = new QStackedWidget(panel);
        stkw_view->setObjectName(QStringLiteral("stkw_view"));
        column->addWidget(stkw_view);

        tab_sect3d = new QWidget(stkw_view);
        tab_sect3d->setObjectName(QStringLiteral("tab_sect3d"));
        auto* grid3d = new QGridLayout(tab_sect3d);
        grid3d->setContentsMargins(0, 0, 0, 0);
        ckb_dirX = gf_addFormWidget<QCheckBox>(grid3d, tab_sect3d, "ckb_dirX", 0, 0);
        spb_distX = gf_addFormWidget<QDoubleSpinBox>(grid3d, tab_sect3d, "spb_distX", 0, 1);
        ckb_invX = gf_addFormWidget<QCheckBox>(grid3d, tab_sect3d, "ckb_invX", 0, 2);
        ckb_dirY = gf_addFormWidget<QCheckBox>(grid3d, tab_sect3d, "ckb_dirY", 1, 0);
        spb_distY = gf_addFormWidget<QDoubleSpinBox>(grid3d, tab_sect3d, "spb_distY", 1, 1);
        ckb_invY = gf_addFormWidget<QCheckBox>(grid3d, tab_sect3d, "ckb_invY", 1, 2);
        ckb_dirZ = gf_addFormWidget<QCheckBox>(grid3d, tab_sect3d, "ckb_dirZ", 2, 0);
        spb_distZ = gf_addFormWidget<QDoubleSpinBox>(grid3d, tab_sect3d, "spb_distZ", 2, 1);
        ckb_invZ = gf_addFormWidget<QCheckBox>(grid3d, tab_sect3d, "ckb_invZ", 2, 2);
        lbl_cent = gf_addFormWidget<QLabel>(grid3d, tab_sect3d, "lbl_cent", 1, 3);
        spb_alpha = gf_addFormWidget<QSpinBox>(grid3d, tab_sect3d, "spb_alpha", 2, 3);
        stkw_view->addWidget(tab_sect3d);

        tab_poly2d = new QWidget(stkw_view);
        tab_poly2d->setObjectName(QStringLiteral("tab_poly2d"));
        auto* grid2d = new QGridLayout(tab_poly2d);
        grid2d->setContentsMargins(0, 0, 0, 0);
        // The three radio buttons share one parent, and Qt makes such buttons exclude each other,
        // so no button group is needed.
        rdb_single = gf_addFormWidget<QRadioButton>(grid2d, tab_poly2d, "rdb_single", 0, 0);
        label_2 = gf_addFormWidget<QLabel>(grid2d, tab_poly2d, "label_2", 0, 1);
        spb_layer = gf_addFormWidget<QSpinBox>(grid2d, tab_poly2d, "spb_layer", 0, 2);
        rdb_multi = gf_addFormWidget<QRadioButton>(grid2d, tab_poly2d, "rdb_multi", 1, 0);
        label = gf_addFormWidget<QLabel>(grid2d, tab_poly2d, "label", 1, 1);
        spb_step = gf_addFormWidget<QSpinBox>(grid2d, tab_poly2d, "spb_step", 1, 2);
        rdb_all = gf_addFormWidget<QRadioButton>(grid2d, tab_poly2d, "rdb_all", 2, 0);
        txt_hz = gf_addFormWidget<QLineEdit>(grid2d, tab_poly2d, "txt_hz", 2, 1);
        lbl_mm = gf_addFormWidget<QLabel>(grid2d, tab_poly2d, "lbl_mm", 2, 2);
        stkw_view->addWidget(tab_poly2d);

        const std::pair<QCheckBox*, const char*> axes[] = {{ckb_dirX, "X"}, {ckb_dirY, "Y"}, {ckb_dirZ, "Z"}};
        for (const auto& axis : axes)
            axis.first->setIcon(QIcon(gf_iconResource(QString::fromLatin1(axis.second))));
        ckb_invX->setIcon(QIcon(gf_iconResource(QStringLiteral("dir_inv"))));
        // Only the Z plane cuts at the start; the X and Y rows stay disabled until their boxes are
        // ticked.
        ckb_dirZ->setChecked(true);
        for (QDoubleSpinBox* box : {spb_distX, spb_distY, spb_distZ}) {
            // A spin box rounds its range and value to its decimals. Three are needed for the
            // 0.005 step and for the 0.001 margin that execSyncData_ puts around the range.
            box->setDecimals(3);
            box->setSingleStep(0.005);
        }
        spb_alpha->setRange(0, 100);
        // A step of 1 would show the same as the all-layers button, so skipping starts at 2.
        spb_step->setMinimum(2);
        spb_step->setValue(10);
        txt_hz->setReadOnly(true);
        stkw_view->setCurrentWidget(tab_sect3d);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        lbl_cent->setText(QCoreApplication::translate("PreviewFuncUI", "透明度"));
        label_2->setText(QCoreApplication::translate("PreviewFuncUI", "预览层号"));
        rdb_single->setText(QCoreApplication::translate("PreviewFuncUI", "单层"));
        label->setText(QCoreApplication::translate("PreviewFuncUI", "间隔层数"));
        rdb_multi->setText(QCoreApplication::translate("PreviewFuncUI", "隔层"));
        rdb_all->setText(QCoreApplication::translate("PreviewFuncUI", "所有层"));
    }
};

// The operation has to be set first, because clip() casts that pointer and the two calls at the
// end go through it. The single-layer button is ticked before execChangeStep_ runs; with no button
// ticked that slot would fall through to step 1, which is all layers.
PreviewFuncUI::PreviewFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ClipPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    ui->rdb_single->setChecked(true);
    execChangeClip_(0);
    execChangeStep_(0);
}

PreviewFuncUI::~PreviewFuncUI()
{
    delete ui;
}

bvk::ClipPart3D* PreviewFuncUI::clip() const
{
    return static_cast<bvk::ClipPart3D*>(operation);
}

void PreviewFuncUI::initTexts()
{
    ui->lbl_mm->setText(QStringLiteral("mm"));
    gf_setUnitLabel(ui->lbl_cent, 1);
    gf_setChildTooltips(this);
}

void PreviewFuncUI::initStyles()
{
    gf_setChildHeights(ui->tab_sect3d, 30);
    gf_setChildHeights(ui->tab_poly2d, 30);
    for (QCheckBox* side : {ui->ckb_invX, ui->ckb_invY, ui->ckb_invZ})
        side->setIconSize(QSize(24, 24));
    // setupUi loads the side icon for X only; the other two rows take it over from there.
    ui->ckb_invY->setIcon(ui->ckb_invX->icon());
    ui->ckb_invZ->setIcon(ui->ckb_invX->icon());
    const QString blanks(5, QLatin1Char(' '));
    for (QCheckBox* box : {ui->ckb_dirX, ui->ckb_dirY, ui->ckb_dirZ, ui->ckb_invX, ui->ckb_invY, ui->ckb_invZ})
        box->setText(blanks);
}

// Spin boxes and the slider report valueChanged, which also fires when code sets a value, hence
// the signal blockers in the other methods. Check boxes and radio buttons report clicked, which
// only a user action or click() raises, so setChecked triggers nothing here.
void PreviewFuncUI::initConnects()
{
    connect(clip(), &bvk::ClipPart3D::syncData, this, &PreviewFuncUI::execSyncData_);
    connect(ui->sld_value, &QSlider::valueChanged, this, &PreviewFuncUI::execChangeIndex_);
    for (QDoubleSpinBox* box : {ui->spb_distX, ui->spb_distY, ui->spb_distZ})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &PreviewFuncUI::execChangeClip_);
    for (QCheckBox* box : {ui->ckb_dirX, ui->ckb_dirY, ui->ckb_dirZ, ui->ckb_invX, ui->ckb_invY, ui->ckb_invZ})
        connect(box, &QCheckBox::clicked, this, &PreviewFuncUI::execChangeClip_);
    connect(ui->spb_alpha, QOverload<int>::of(&QSpinBox::valueChanged), this, &PreviewFuncUI::execChangeAlpha_);
    connect(ui->spb_layer, QOverload<int>::of(&QSpinBox::valueChanged), this, &PreviewFuncUI::execChangeStep_);
    connect(ui->spb_step, QOverload<int>::of(&QSpinBox::valueChanged), this, &PreviewFuncUI::execChangeStep_);
    for (QRadioButton* radio : {ui->rdb_single, ui->rdb_multi, ui->rdb_all})
        connect(radio, &QRadioButton::clicked, this, &PreviewFuncUI::execChangeStep_);
}

// The operation gets position and side even when the axis is off, so ticking the box later needs
// no extra step. The side flag is the reverse of the box: an unticked inversion box passes true.
void PreviewFuncUI::applyPlane(QAbstractButton* dirBox, QDoubleSpinBox* distBox, QAbstractButton* invBox, int axis)
{
    const bool enabled = dirBox->isChecked();
    distBox->setEnabled(enabled);
    invBox->setEnabled(enabled);
    clip()->setPlane(axis, enabled, !invBox->isChecked(), float(distBox->value()));
}

void PreviewFuncUI::fitSpinToRange(QDoubleSpinBox* box, const float range[2], float margin)
{
    // A nearly flat range is skipped, and the box then keeps its earlier range and value.
    if (range[1] - range[0] < 0.001f)
        return;
    const QSignalBlocker block(box);
    // With range 0 to 20 and margin -0.001 the box runs from -0.001 to 20.001 and stands at 10, so
    // the plane can move just past either end.
    box->setRange(range[0] + margin, range[1] - margin);
    box->setValue((range[0] + range[1]) / 2.0f);
}

void PreviewFuncUI::setSpinFraction(QDoubleSpinBox* box, double fraction)
{
    const QSignalBlocker block(box);
    // A box running from -10 to 30 with fraction 0.25 is set to -10 + 40 x 0.25 = 0.
    box->setValue(box->minimum() + (box->maximum() - box->minimum()) * fraction);
}

// On the plane page the slider value counts as a percentage and moves all three boxes, including
// those of disabled axes, which therefore already stand at the slider's position when they are
// switched on. On the layer page it is the layer number itself.
void PreviewFuncUI::execChangeIndex_(int value)
{
    if (ui->stkw_view->currentWidget() == ui->tab_sect3d) {
        const double fraction = value * 0.01;
        for (QDoubleSpinBox* box : {ui->spb_distX, ui->spb_distY, ui->spb_distZ})
            setSpinFraction(box, fraction);
        execChangeClip_(0);
    } else {
        // Blocked so that execChangeStep_ runs once, by the direct call, and not a second time
        // through the spin box.
        const QSignalBlocker block(ui->spb_layer);
        ui->spb_layer->setValue(value);
        execChangeStep_(value);
    }
}

void PreviewFuncUI::execChangeClip_(double)
{
    applyPlane(ui->ckb_dirX, ui->spb_distX, ui->ckb_invX, 0);
    applyPlane(ui->ckb_dirY, ui->spb_distY, ui->ckb_invY, 1);
    applyPlane(ui->ckb_dirZ, ui->spb_distZ, ui->ckb_invZ, 2);
    bvk::Layout3D::instance()->updateGL();
}

void PreviewFuncUI::execChangeStep_(int)
{
    // Only a change made in the layer box has to be carried to the slider. When the slider started
    // the change it already holds the value. The blocker keeps the slider from calling
    // execChangeIndex_ in return.
    if (sender() == ui->spb_layer) {
        const QSignalBlocker block(ui->sld_value);
        ui->sld_value->setValue(ui->spb_layer->value());
    }
    const bool single = ui->rdb_single->isChecked();
    const bool multi = ui->rdb_multi->isChecked();
    ui->spb_layer->setEnabled(single);
    ui->sld_value->setEnabled(single);
    ui->spb_step->setEnabled(multi);
    // Negative: one layer by its number; positive: every step-th layer (1 all of them).
    const int step = single ? -ui->spb_layer->value() : multi ? ui->spb_step->value() : 1;
    const float height = clip()->setStep(step);
    ui->txt_hz->setText(QString::number(double(height), 'f', 3));
    bvk::Layout3D::instance()->updateGL();
}

// Runs when the operation reports new data. While showPlane is set, the panel leaves its widgets
// alone; activate clears that flag. Dimensions other than 2 and 3 change nothing.
void PreviewFuncUI::execSyncData_(int dim)
{
    if (clip()->showPlane)
        return;
    const std::pair<int, int> range = clip()->stepRange();
    if (dim == 2) {
        {
            // setRange can itself move the value and emit. Unblocked, the slots would run while
            // the two ranges still differ and the old page is still current. Both controls get the
            // same range because each copies its value into the other.
            const QSignalBlocker blockLayer(ui->spb_layer);
            const QSignalBlocker blockSlider(ui->sld_value);
            ui->spb_layer->setRange(range.first, range.second);
            ui->spb_layer->setValue(range.first);
            ui->sld_value->setRange(range.first, range.second);
            ui->sld_value->setValue(range.first);
        }
        ui->stkw_view->setCurrentWidget(ui->tab_poly2d);
        execChangeStep_(0);
    } else if (dim == 3) {
        // A slice part shown with skipped or all layers leaves the slider disabled, but the plane
        // page needs it.
        ui->sld_value->setEnabled(true);
        {
            const QSignalBlocker block(ui->sld_value);
            ui->sld_value->setRange(range.first, range.second);
            // With a range of 0 to 100 the slider lands on 50, matching the middle position that
            // fitSpinToRange gives the boxes.
            ui->sld_value->setValue((range.first + range.second) / 2);
        }
        QDoubleSpinBox* boxes[] = {ui->spb_distX, ui->spb_distY, ui->spb_distZ};
        for (int axis = 0; axis < 3; ++axis) {
            const std::pair<float, float> r = clip()->planeRange(axis);
            const float span[2] = {r.first, r.second};
            fitSpinToRange(boxes[axis], span, -0.001f);
        }
        ui->stkw_view->setCurrentWidget(ui->tab_sect3d);
        execChangeClip_(0);
    }
}

void PreviewFuncUI::execChangeAlpha_(int)
{
    // Turns percent into a byte and cuts off the fraction: 25 gives 63.5 and so 63, 100 gives 254,
    // which still fits uint8_t.
    bvk::meshTransparency = uint8_t(ui->spb_alpha->value() * 2.54);
    bvk::Layout3D::instance()->updateGL();
}

void PreviewFuncUI::activate()
{
    // Read before the operation's activate, so that the comparison below sees which operation was
    // in force when the page was opened.
    const int previous = bvk::currentOperationType;
    // Cleared before activating, so that a syncData arriving from here on is not turned away by
    // execSyncData_.
    clip()->setShowPlane(false);
    clip()->activate();
    if (previous != bvk::FUNC_CLIP)
        updatePreviewView(true);
    // hideEvent sets the global transparency to 0 while the spin box keeps its number, so the
    // number is applied again here.
    execChangeAlpha_(0);
}

void PreviewFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}

void PreviewFuncUI::hideEvent(QHideEvent* event)
{
    event->accept();
    bvk::meshTransparency = 0;
}
