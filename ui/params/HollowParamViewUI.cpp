/*
 * Edits a hollowing set: a leaf value, a cell mesh and a picture. The leaf value waits in its box
 * until saveParam, while a picked mesh or image goes into the set at once, inside execChangeMesh_
 * and execChangeImage_. Both slots refresh the widgets only after the set has accepted the file.
 */
#include "ui/params/HollowParamViewUI.h"

#include "ui_HollowParamViewUI.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "params/HollowParam.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"

#include <QEvent>
#include <QPixmap>

#include <memory>
#include <string>

HollowParamViewUI::HollowParamViewUI(QWidget* parent)
    : ParamViewUI_Interface(HollowMesh, parent), ui(new Ui::HollowParamViewUI)
{
    ui->setupUi(this);
    updateTexts();
    setupRanges();
    setupConnections();
}

HollowParamViewUI::~HollowParamViewUI()
{
    delete ui;
}

void HollowParamViewUI::updateTexts()
{
    ui->lbl_mm_1->setText(QString::fromUtf8(gf_unitSymbol(6)));
    ui->lbl_mm_2->setText(ui->lbl_mm_1->text());
    gf_setChildTooltips(this);
}

void HollowParamViewUI::setupRanges()
{
    gf_setChildHeights(this, 30);
    for (QPushButton* button : {ui->btn_mesh_file, ui->btn_image_file})
        gf_setupButton(button, BtnSet, 24, true);
    // A fixed size keeps the layout steady: a label otherwise takes its size hint from the
    // picture.
    ui->lbl_image->setFixedSize(140, 140);
}

void HollowParamViewUI::setupConnections()
{
    connect(ui->btn_mesh_file, &QPushButton::clicked, this, &HollowParamViewUI::execChangeMesh_);
    connect(ui->btn_image_file, &QPushButton::clicked, this, &HollowParamViewUI::execChangeImage_);
}

QSize HollowParamViewUI::sizeHint() const
{
    return QSize(650, QWidget::sizeHint().height() - 10);
}

void HollowParamViewUI::showImage()
{
    // When no image can be loaded the label is cleared, so the picture of the previously shown set
    // does not stay.
    QPixmap picture;
    if (param<bvk::HollowParam>()->loadImage(picture))
        ui->lbl_image->setPixmap(picture);
    else
        ui->lbl_image->clear();
}

void HollowParamViewUI::showParam()
{
    const bvk::HollowParam* p = param<bvk::HollowParam>();
    ui->spb_leaf_size->setValue(p->leaf);
    // Display texts only: nothing is read or written under these names.
    ui->txt_mesh_file->setText(p->baseName() + QStringLiteral(".3d"));
    ui->txt_image_file->setText(p->fileName(p->format));
    ui->txt_total_size->setText(p->cellSizeText(1, 1, 1));
    ui->txt_faces->setText(QString::number(p->faces));
    showImage();
}

bool HollowParamViewUI::saveParam()
{
    // Mesh and image need no line here; their slots have already put them into the set.
    param<bvk::HollowParam>()->leaf = float(ui->spb_leaf_size->value());
    return true;
}

void HollowParamViewUI::execChangeMesh_()
{
    const QString path = gf_getOpenFileName(gf_joinFilters(gf_openFileFilter(true)));
    if (path.isEmpty())
        return;
    // Large meshes: the record lives on the heap for the length of this pick only.
    auto record = std::make_unique<MeshFileData>();
    // A return of 0 means failure, and the record then supplies the reason for the message.
    if (record->loadMeshFile(path) == 0) {
        gf_sendMessage(gf_importFailureText(path, record->faultText(path)), true);
        return;
    }
    // Slice layers leave the mesh empty; the set would keep the blob of an empty mesh although
    // it refuses it.
    if (!record->mesh.isPresent()) {
        gf_sendMessage(gf_importFailureText(path, QObject::tr("文件中没有三角面片")), true);
        return;
    }
    bvk::HollowParam* p = param<bvk::HollowParam>();
    // On refusal the widgets keep their earlier texts.
    if (!p->setCellMesh(record->mesh))
        return;
    // The path stays visible until the next showParam puts the set's own name back. Size and faces
    // are read from the set, not from the record.
    ui->txt_mesh_file->setText(path);
    ui->txt_total_size->setText(p->cellSizeText(1, 1, 1));
    ui->txt_faces->setText(QString::number(p->faces));
    gf_sendMessage(tr("%1已经更新").arg(gf_bracketed(ui->lbl_mesh->text())), false);
}

void HollowParamViewUI::execChangeImage_()
{
    const QString path = gf_getOpenFileName(gf_imageFileFilter());
    bvk::HollowParam* p = param<bvk::HollowParam>();
    // The set takes the new suffix even when the file cannot be read; the old one goes back.
    const std::string format = p->format;
    // format is a copy taken before the call, as a reference would already show the new suffix.
    // showParam builds the image name from p->format, so a suffix left from a failed pick would
    // appear there.
    if (!p->setImageFile(path)) {
        p->format = format;
        return;
    }
    ui->txt_image_file->setText(path);
    // Loaded back from the set, so the label shows what the set holds instead of the picked file.
    QPixmap picture;
    if (p->loadImage(picture))
        ui->lbl_image->setPixmap(picture);
    gf_sendMessage(tr("%1已经更新").arg(gf_bracketed(ui->lbl_thumb->text())), false);
}

void HollowParamViewUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
