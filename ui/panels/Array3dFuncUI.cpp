/*
 * Two panels drive the array operation, one for copies on a grid or circle and one for a mirrored
 * copy. Each sets arrayMode before it activates the operation, since the other panel may have left
 * it in the opposite mode. In the array panel a click first settles which directions may be on
 * together, then execUpdateArray_ reads all widgets and sends either a grid or a circle. The
 * operation answers with syncData or syncMirr, which set new distances or make the mirror panel
 * send its axes again.
 */
#include "ui/panels/Array3dFuncUI.h"

#include "operations/ArrayPart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

// --- Array ---------------------------------------------------------------------------------

struct Array3dFuncUI::Form {
    // Index 0 is the X row, 1 the Y row and 2 the circle row, though the last carries the Z name
    // and icon. The four arrays are read in step, so an index has to mean the same row in each.
    QGridLayout* gridLayout = nullptr;
    QCheckBox* ckb_dir[3] = {};
    QSpinBox* spb_num[3] = {};
    QDoubleSpinBox* spb_dist[3] = {};
    QLabel* lbl_mm[3] = {};

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        const char* const axes[3] = {"X", "Y", "Z"};
        for (int row = 0; row < 3; ++row) {
            const QString axis = QString::fromLatin1(axes[row]);
            ckb_dir[row] = new QCheckBox(panel);
            ckb_dir[row]->setObjectName(QStringLiteral("ckb_dir") + axis);
            ckb_dir[row]->setIcon(QIcon(gf_iconResource(axis)));
            ckb_dir[row]->setChecked(true);
            spb_num[row] = new QSpinBox(panel);
            spb_num[row]->setObjectName(QStringLiteral("spb_num") + axis);
            // A direction that is on makes at least two; a single one is expressed by unchecking
            // the direction, which execUpdateArray_ sends as a count of 1.
            spb_num[row]->setRange(2, 999);
            spb_num[row]->setValue(2);
            spb_dist[row] = new QDoubleSpinBox(panel);
            spb_dist[row]->setObjectName(QStringLiteral("spb_dist") + axis);
            spb_dist[row]->setDecimals(3);
            spb_dist[row]->setRange(-99.9, 999.9);
            spb_dist[row]->setValue(0.0);
            lbl_mm[row] = new QLabel(panel);
            lbl_mm[row]->setObjectName(QStringLiteral("lbl_mm_%1").arg(row + 1));
            gridLayout->addWidget(ckb_dir[row], row, 0);
            gridLayout->addWidget(spb_num[row], row, 1);
            gridLayout->addWidget(spb_dist[row], row, 2);
            gridLayout->addWidget(lbl_mm[row], row, 3);
        }
        for (int column = 0; column < 3; ++column)
            gridLayout->setColumnStretch(column, 1);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        ckb_dir[0]->setText(QCoreApplication::translate("Array3dFuncUI", "线性"));
        ckb_dir[2]->setText(QCoreApplication::translate("Array3dFuncUI", "圆形"));
    }
};

Array3dFuncUI::Array3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ArrayPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    // setupUi checked all three boxes, so this is a real change and emits toggled. With
    // initConnects done, execToggleType_ then disables the circle row's spin boxes, and the panel
    // starts in grid mode.
    ui->ckb_dir[2]->setChecked(false);
}

Array3dFuncUI::~Array3dFuncUI()
{
    delete ui;
}

bvk::ArrayPart3D* Array3dFuncUI::array() const
{
    return static_cast<bvk::ArrayPart3D*>(operation);
}

void Array3dFuncUI::initTexts()
{
    ui->lbl_mm[0]->setText(QStringLiteral("mm"));
    ui->lbl_mm[1]->setText(ui->lbl_mm[0]->text());
    ui->lbl_mm[2]->setText(ui->lbl_mm[0]->text());
    ui->ckb_dir[1]->setText(ui->ckb_dir[0]->text());
    gf_setChildTooltips(this);
}

void Array3dFuncUI::initStyles()
{
    gf_setChildHeights(this, 30);
    // The same limits stand in setupUi, so a new limit has to be entered in both places.
    gf_setChildSpinRanges(this, 999, 2, 1);
    gf_setChildDoubleSpinRanges(this, 3, 999.9, -99.9, 1.0);
}

void Array3dFuncUI::initConnects()
{
    connect(array(), &bvk::ArrayPart3D::syncData, this, &Array3dFuncUI::execSyncData_);
    for (int row = 0; row < 3; ++row) {
        // clicked comes from the user alone, toggled also from setChecked. The exclusion rules
        // listen to clicked so that their own setChecked calls do not start them again, while the
        // enabling of a row listens to toggled so that it follows those calls too.
        connect(ui->ckb_dir[row], &QCheckBox::clicked, this, &Array3dFuncUI::execChangeType_);
        connect(ui->ckb_dir[row], &QCheckBox::toggled, this, &Array3dFuncUI::execToggleType_);
        connect(ui->spb_num[row], QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this](int value) { execUpdateArray_(value); });
        connect(ui->spb_dist[row], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &Array3dFuncUI::execUpdateArray_);
    }
}

// Keeps either the circle or at least one grid direction on. Turning X on switches the circle off
// and leaves Y alone; turning X off while Y is off puts X back on. A click on the circle box
// always ends with it on and X and Y off, even when the click had just unchecked it.
void Array3dFuncUI::execChangeType_(bool checked)
{
    QCheckBox* const x = ui->ckb_dir[0];
    QCheckBox* const y = ui->ckb_dir[1];
    QCheckBox* const z = ui->ckb_dir[2];
    // The sender is read once, before the setChecked calls below start nested slots.
    const QObject* from = sender();
    if (from == x || from == y) {
        QCheckBox* other = from == x ? y : x;
        QCheckBox* self = from == x ? x : y;
        if (checked)
            z->setChecked(false);
        else if (!other->isChecked())
            self->setChecked(true);
    } else if (from == z) {
        x->setChecked(false);
        y->setChecked(false);
        z->setChecked(true);
    }
    execUpdateArray_(0);
}

// Finds the row by its sender, so it has to be reached through a box's signal; a plain call with
// no sender changes nothing.
void Array3dFuncUI::execToggleType_(bool checked)
{
    for (int row = 0; row < 3; ++row) {
        if (sender() == ui->ckb_dir[row]) {
            ui->spb_num[row]->setEnabled(checked);
            ui->spb_dist[row]->setEnabled(checked);
        }
    }
}

void Array3dFuncUI::execUpdateArray_(double value)
{
    Q_UNUSED(value);
    // The circle box decides alone: when it is on, X and Y are not looked at.
    if (ui->ckb_dir[2]->isChecked()) {
        array()->setCopies(ui->spb_num[2]->value(), float(ui->spb_dist[2]->value()));
        return;
    }
    // A direction that is off keeps one copy and no gap. With X on at 4 copies and 2.5, and Y off,
    // setGrid gets counts 4 and 1 and gaps 2.5 and 0.
    int counts[2] = {1, 1};
    float gaps[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis) {
        if (ui->ckb_dir[axis]->isChecked()) {
            counts[axis] = ui->spb_num[axis]->value();
            gaps[axis] = float(ui->spb_dist[axis]->value());
        }
    }
    array()->setGrid(counts, gaps);
}

// Takes over distances proposed by the operation. With disXy 10 and disZ 5 the rows become 10, 10
// and 15; the spin boxes clamp what lies outside their range.
void Array3dFuncUI::execSyncData_(double disXy, double disZ)
{
    for (int row = 0; row < 3; ++row) {
        // Without the blocker each setValue would run execUpdateArray_ with the rows only partly
        // filled. The single call after the loop sends the finished set.
        const QSignalBlocker blocker(ui->spb_dist[row]);
        ui->spb_dist[row]->setValue(row < 2 ? disXy : disXy + disZ);
    }
    execUpdateArray_(0);
}

void Array3dFuncUI::activate()
{
    array()->arrayMode = true;
    array()->activate();
}

void Array3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}

// --- Mirror --------------------------------------------------------------------------------

struct Mirror3dFuncUI::Form {
    QHBoxLayout* horizontalLayout = nullptr;
    QCheckBox* ckb_inv[3] = {};

    void setupUi(QWidget* panel)
    {
        horizontalLayout = new QHBoxLayout(panel);
        horizontalLayout->setSpacing(5);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        const char* const names[3] = {"ckb_invX", "ckb_invY", "ckb_invZ"};
        for (int axis = 0; axis < 3; ++axis) {
            ckb_inv[axis] = new QCheckBox(panel);
            ckb_inv[axis]->setObjectName(QString::fromLatin1(names[axis]));
            // Starts with X as the sole mirror axis.
            ckb_inv[axis]->setChecked(axis == 0);
            horizontalLayout->addWidget(ckb_inv[axis]);
        }
        QMetaObject::connectSlotsByName(panel);
    }
};

Mirror3dFuncUI::Mirror3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::ArrayPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
}

Mirror3dFuncUI::~Mirror3dFuncUI()
{
    delete ui;
}

bvk::ArrayPart3D* Mirror3dFuncUI::array() const
{
    return static_cast<bvk::ArrayPart3D*>(operation);
}

// The width of 2 pads a single letter on the left, so "X" becomes " X" and the result is " X|- X".
QString Mirror3dFuncUI::axisText(const QString& axis)
{
    const QString letter = QStringLiteral("%1").arg(axis, 2);
    return QStringLiteral("%1|-%2").arg(letter, letter);
}

void Mirror3dFuncUI::initTexts()
{
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        ui->ckb_inv[axis]->setText(axisText(QString::fromLatin1(axes[axis])));
    gf_setChildTooltips(this);
}

void Mirror3dFuncUI::initConnects()
{
    connect(array(), &bvk::ArrayPart3D::syncMirr, this, &Mirror3dFuncUI::execUpdateDir_);
    for (QCheckBox* box : ui->ckb_inv)
        connect(box, &QCheckBox::clicked, this, &Mirror3dFuncUI::execUpdateDir_);
}

void Mirror3dFuncUI::execUpdateDir_(bool checked)
{
    // The boxes are read after this call, so whatever it changes in them reaches setMirror. The
    // sender is a box after a click, but the operation itself after syncMirr.
    gf_keepOneChecked(sender(), checked, ui->ckb_inv[0], ui->ckb_inv[1], ui->ckb_inv[2]);
    array()->setMirror(ui->ckb_inv[0]->isChecked(), ui->ckb_inv[1]->isChecked(), ui->ckb_inv[2]->isChecked());
}

void Mirror3dFuncUI::activate()
{
    array()->arrayMode = false;
    array()->activate();
    // Sends the current axes after activation, since the boxes keep their state while another
    // panel is in use.
    execUpdateDir_(true);
}

void Mirror3dFuncUI::changeEvent(QEvent* event)
{
    // The form has no translated texts.
    handleChange(event, nullptr);
}
