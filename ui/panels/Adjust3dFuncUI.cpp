/*
 * Shows four check boxes and passes their states to the 3D layout's rotateAdjust. The constructor
 * creates the boxes through Form, and the other methods reach them through ui. loadAutoOptions
 * presets two of them from DentSettings, clicks change them, and execute reads whatever is ticked
 * at the moment it runs.
 */
#include "ui/panels/Adjust3dFuncUI.h"

#include "foundation/WorkSettings.h"
#include "scene/Layout3D.h"
#include "ui/kit/FormWalkers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>

struct Adjust3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QCheckBox* ckb_rotX = nullptr;
    QCheckBox* ckb_minZ = nullptr;
    QCheckBox* ckb_maxZ = nullptr;
    QCheckBox* ckb_areaXY = nullptr;

    void setupUi(QWidget* panel)
    {
        // Two by two: in one row the longer English texts were cut off in the tool frame.
        gridLayout = new QGridLayout(panel);
        gridLayout->setSpacing(5);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        const auto box = [panel, this](const char* name, bool checked, int row, int column) {
            auto* b = new QCheckBox(panel);
            b->setObjectName(QString::fromLatin1(name));
            b->setChecked(checked);
            gridLayout->addWidget(b, row, column);
            return b;
        };
        ckb_rotX = box("ckb_rotX", true, 0, 0);
        ckb_minZ = box("ckb_minZ", true, 0, 1);
        ckb_maxZ = box("ckb_maxZ", false, 1, 0);
        ckb_areaXY = box("ckb_areaXY", false, 1, 1);
        // Comes after the boxes are made, since it writes to all four without a null check.
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        ckb_rotX->setText(QCoreApplication::translate("Adjust3dFuncUI", "水平翻转"));
        ckb_minZ->setText(QCoreApplication::translate("Adjust3dFuncUI", "最小高度"));
        ckb_maxZ->setText(QCoreApplication::translate("Adjust3dFuncUI", "最大高度"));
        ckb_areaXY->setText(QCoreApplication::translate("Adjust3dFuncUI", "最小面积"));
    }
};

Adjust3dFuncUI::Adjust3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    ui->setupUi(this);
    buildPanel();
}

Adjust3dFuncUI::~Adjust3dFuncUI()
{
    // Frees the Form alone: the layout and the boxes are children of the panel, and Qt deletes
    // them with it.
    delete ui;
}

void Adjust3dFuncUI::initStyles()
{
    gf_setChildHeights(this, 30);
}

void Adjust3dFuncUI::initConnects()
{
    // setChecked does not emit clicked, so the slot can clear boxes without calling itself again.
    // ckb_rotX stays out: ticking it clears nothing, and it can be combined with either height.
    for (QCheckBox* box : {ui->ckb_minZ, ui->ckb_maxZ, ui->ckb_areaXY})
        connect(box, &QCheckBox::clicked, this, &Adjust3dFuncUI::execChangeHgtZ_);
}

void Adjust3dFuncUI::execute(bool backup)
{
    Q_UNUSED(backup);
    bvk::Layout3D::instance()->rotateAdjust(ui->ckb_rotX->isChecked(), ui->ckb_minZ->isChecked(),
                                            ui->ckb_maxZ->isChecked(), ui->ckb_areaXY->isChecked());
}

void Adjust3dFuncUI::loadAutoOptions()
{
    const DentSettings& dent = DentSettings::instance();
    ui->ckb_rotX->setChecked(dent.turn_part);
    ui->ckb_minZ->setChecked(dent.rot_minZ);
}

void Adjust3dFuncUI::execChangeHgtZ_(bool checked)
{
    // Unticking a box changes no other, so all of them may end up off.
    if (!checked)
        return;
    const QObject* from = sender();
    if (from == ui->ckb_minZ) {
        ui->ckb_maxZ->setChecked(false);
        ui->ckb_areaXY->setChecked(false);
    } else if (from == ui->ckb_maxZ) {
        ui->ckb_minZ->setChecked(false);
        ui->ckb_areaXY->setChecked(false);
    } else if (from == ui->ckb_areaXY) {
        // The area choice also drops the flip, while the two height choices leave it as it was.
        ui->ckb_rotX->setChecked(false);
        ui->ckb_minZ->setChecked(false);
        ui->ckb_maxZ->setChecked(false);
    }
}

void Adjust3dFuncUI::changeEvent(QEvent* event)
{
    // Only the captions are rewritten; the ticks stay as they are.
    handleChange(event, [this] { ui->retranslateUi(this); });
}
