/*
 * Edits a mesh type through a combo box and three check boxes that show the same value. A click on
 * a box runs execChangeOption_, which applies the implications and sets the combo index; a changed
 * index comes back through setOptions, and the round ends once the index stays the same. editType
 * fills the boxes, runs the dialog modally and reads the boxes back only if execClickOkay_ has set
 * m_okay.
 */
#include "ui/views/MeshTypeCtrlUI.h"

#include "scene/MeshData3D.h"
#include "scene/PartsManager.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/WindowHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Listed in combo index order, which execChangeOption_ relies on when it picks an index from 0 to
// 3. The values are bit sets (1 offset, 2 hatch, 4 boolean), each holding the bits of the one
// before it.
const int kTypes[4] = {0, 1, 3, 7};

// Returned by reference so that instance can store the new dialog in it.
MeshTypeCtrlUI*& dialogPointer()
{
    static MeshTypeCtrlUI* dialog = nullptr;
    return dialog;
}

} // namespace

const char* gf_meshTypeIcon(int type)
{
    switch (type) {
    case 0:
        return "part_piece";
    case 1:
        return "part_shell";
    case 3:
        return "part_hyper";
    case 7:
        return "part_solid";
    default:
        return "";
    }
}

MeshTypeCtrlUI* MeshTypeCtrlUI::instance(QWidget* parent)
{
    if (!dialogPointer())
        dialogPointer() = new MeshTypeCtrlUI(parent);
    return dialogPointer();
}

MeshTypeCtrlUI::MeshTypeCtrlUI(QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MeshTypeCtrlUI"));
    resize(283, 97);
    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(5, 5, 5, 5);
    cmb_type = new QComboBox(this);
    cmb_type->setObjectName(QStringLiteral("cmb_type"));
    cmb_type->setIconSize(QSize(32, 32));
    verticalLayout->addWidget(cmb_type);
    auto* gridLayout = new QGridLayout;
    gridLayout->setHorizontalSpacing(5);
    gridLayout->setVerticalSpacing(3);
    for (int c = 0; c < 3; ++c)
        gridLayout->setColumnStretch(c, 1);
    ckb_bool = new QCheckBox(this);
    ckb_bool->setObjectName(QStringLiteral("ckb_bool"));
    ckb_hatch = new QCheckBox(this);
    ckb_hatch->setObjectName(QStringLiteral("ckb_hatch"));
    ckb_offset = new QCheckBox(this);
    ckb_offset->setObjectName(QStringLiteral("ckb_offset"));
    btn_okay = new QPushButton(this);
    btn_okay->setObjectName(QStringLiteral("btn_okay"));
    btn_cancel = new QPushButton(this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    gridLayout->addWidget(ckb_bool, 0, 0);
    gridLayout->addWidget(ckb_hatch, 0, 1);
    gridLayout->addWidget(ckb_offset, 0, 2);
    gridLayout->addWidget(btn_okay, 1, 1);
    gridLayout->addWidget(btn_cancel, 1, 2);
    verticalLayout->addLayout(gridLayout);
    initTexts();
    gf_setChildHeights(this, 30);
    // Must follow the common height of 30, which would leave no room for the 32 pixel icons.
    cmb_type->setFixedHeight(40);

    // clicked comes from the user only, so the setChecked calls in the slots do not re-enter them.
    // currentIndexChanged also comes from setCurrentIndex, and execChangeOption_ has to allow for
    // that.
    connect(ckb_hatch, &QCheckBox::clicked, this, &MeshTypeCtrlUI::execChangeOption_);
    connect(ckb_bool, &QCheckBox::clicked, this, &MeshTypeCtrlUI::execChangeOption_);
    connect(ckb_offset, &QCheckBox::clicked, this, &MeshTypeCtrlUI::execChangeOption_);
    connect(cmb_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &MeshTypeCtrlUI::execChangeIndex_);
    connect(btn_okay, &QPushButton::clicked, this, &MeshTypeCtrlUI::execClickOkay_);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::close);
}

void MeshTypeCtrlUI::initTexts()
{
    setWindowTitle(tr("更改零件类型"));
    ckb_bool->setText(tr("布尔运算"));
    ckb_hatch->setText(tr("填充线段"));
    ckb_offset->setText(tr("光斑补偿"));
    // clear drops the index to -1, so it is saved first; on the first call it is -1 already and
    // becomes 0. Without the blocker, clear would run execChangeIndex_ with no current data, which
    // reads as type 0 and would untick the boxes during a language change.
    const int index = cmb_type->currentIndex();
    const QSignalBlocker block(cmb_type);
    cmb_type->clear();
    for (int type : kTypes)
        cmb_type->addItem(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(gf_meshTypeIcon(type)))),
                          gf_meshTypeName(type), type);
    cmb_type->setCurrentIndex(index < 0 ? 0 : index);
    gf_setupButton(btn_okay, BtnOk, 24, true);
    gf_setupButton(btn_cancel, BtnCancel, 24, true);
    gf_setChildTooltips(this);
}

void MeshTypeCtrlUI::setOptions(int type)
{
    // Type 3 ticks hatch and offset. execChangeOption_ then completes a value with gaps: 4 ends
    // with all three boxes ticked, which is type 7.
    ckb_hatch->setChecked(type & 2);
    ckb_bool->setChecked(type & 4);
    ckb_offset->setChecked(type & 1);
    execChangeOption_();
}

int MeshTypeCtrlUI::editType(uchar& type, ushort partId)
{
    // The dialog is reused, so an earlier OK must not count for this run. Cancel and the window's
    // close button leave the flag false.
    m_okay = false;
    setOptions(type);
    exec();
    if (!m_okay)
        return 0;
    // The highest ticked box decides, because it implies the lower ones.
    const uchar chosen = ckb_bool->isChecked() ? 7 : ckb_hatch->isChecked() ? 3 : ckb_offset->isChecked() ? 1 : 0;
    if (chosen == type)
        return 0;
    if (bvk::PartsManager::partsSharingMesh(partId).size() < 2) {
        type = chosen;
        return 1;
    }
    if (MessageDialogUI::askConfirm(tr("检测到该零件存在副本，是否将类型同步至所有副本零件？"), 1, 2, 0)) {
        // Here the manager writes the type to the parts and the caller's type stays unchanged, so
        // a caller that gets 2 must refresh instead of storing type.
        bvk::PartsManager::setTypeForMesh(partId, chosen);
        return 2;
    }
    type = chosen;
    return 1;
}

void MeshTypeCtrlUI::execChangeOption_(bool)
{
    int index;
    // An implied box is ticked and locked. Unticking the boolean box unlocks hatch but leaves it
    // ticked, so the type falls from 7 to 3 and not to 0.
    if (ckb_bool->isChecked()) {
        ckb_hatch->setChecked(true);
        ckb_hatch->setEnabled(false);
        ckb_offset->setChecked(true);
        ckb_offset->setEnabled(false);
        index = 3;
    } else {
        ckb_hatch->setEnabled(true);
        if (ckb_hatch->isChecked()) {
            ckb_offset->setChecked(true);
            ckb_offset->setEnabled(false);
            index = 2;
        } else {
            ckb_offset->setEnabled(true);
            index = ckb_offset->isChecked() ? 1 : 0;
        }
    }
    // If the index is already right, no signal follows; this ends the round through
    // execChangeIndex_ and setOptions.
    cmb_type->setCurrentIndex(index);
}

void MeshTypeCtrlUI::execChangeIndex_(int)
{
    setOptions(cmb_type->currentData().toInt());
}

void MeshTypeCtrlUI::execClickOkay_()
{
    // Set before close, which ends the exec call that editType is waiting in.
    m_okay = true;
    close();
}

void MeshTypeCtrlUI::showEvent(QShowEvent* event)
{
    event->accept();
    gf_fixSizeAndCenter(this, 0, 0);
}

void MeshTypeCtrlUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        initTexts();
    else if (event->type() == QEvent::FontChange)
        ensurePolished();
    else
        QDialog::changeEvent(event);
}
