/*
 * Holds the widget work that the rod views share: the shape rule, the captions and the transfer of
 * a rod to and from the boxes. The shape is not saved as such but follows from the number of
 * edges. Showing a rod relies on the owning view having connected the shape list to applyShape,
 * and writes the stored values over the defaults which that rule sets.
 */
#include "ui/params/StickParamForm.h"

#include "foundation/TextHelpers.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"

#include <QCoreApplication>
#include <QSignalBlocker>

namespace {

constexpr int kUnitDegree = 2;
constexpr int kUnitMm = 6;
constexpr int kUnitMm2 = 7;

} // namespace

void StickParamForm::applyShape()
{
    const struct {
        bool edgesEnabled;
        int edgesMin;
        int edges;
        bool solid;
        bool solidEnabled;
        bool adjoin;
        bool adjoinEnabled;
    } rules[] = {
        {true, 6, 8, false, true, false, false},  // cylinder
        {false, 2, 4, true, false, false, false}, // block
        {false, 2, 2, false, false, true, true},  // line or cross
    };
    // An empty list has index -1 and is treated as a cylinder.
    const int index = qBound(0, cmb_shape->currentIndex(), 2);
    const auto& rule = rules[index];
    spb_edges->setEnabled(rule.edgesEnabled);
    // The minimum goes first: from cylinder to block, a 4 set under the old minimum of 6 would end
    // up as 6.
    spb_edges->setMinimum(rule.edgesMin);
    spb_edges->setValue(rule.edges);
    ckb_solid->setChecked(rule.solid);
    ckb_solid->setEnabled(rule.solidEnabled);
    ckb_adjoin->setChecked(rule.adjoin);
    ckb_adjoin->setEnabled(rule.adjoinEnabled);
}

void StickParamForm::hideStickExtras()
{
    ckb_solid->hide();
    ckb_adjoin->hide();
    lbl_egoffs->hide();
    spb_egoffs->hide();
    // A zero keeps the hidden box out of the correction in saveStick, unless showStick loads
    // another value into it.
    spb_egoffs->setValue(0.0);
}

void StickParamForm::updateFormTexts(const QString& thirdShape)
{
    // This class is no QObject and has no tr(), so the translation context is named explicitly.
    lbl_angle->setText(QCoreApplication::translate("StickParamViewUI", "临界角度"));
    for (QLabel* label : {lbl_mm, lbl_size, lbl_height, lbl_space, lbl_mdist, lbl_hitz, lbl_egoffs, lbl_outin})
        gf_setUnitLabel(label, kUnitMm);
    gf_setUnitLabel(lbl_area, kUnitMm2);
    gf_setUnitLabel(lbl_angle, kUnitDegree);
    ComboItemMap shapes;
    shapes.insert(0, QCoreApplication::translate("StickParamViewUI", "圆柱"));
    shapes.insert(1, QCoreApplication::translate("StickParamViewUI", "方块"));
    if (!thirdShape.isEmpty())
        shapes.insert(2, thirdShape);
    gf_fillComboFromMap(cmb_shape, shapes, -1, false);
}

void StickParamForm::showRebarFields(const bvk::RebarSettings& rod)
{
    // Not blocked: a new shape runs the shape rule before the stored values arrive.
    cmb_shape->setCurrentIndex(rod.edges == 4 ? 1 : rod.edges == 2 ? 2 : 0);
    spb_size->setValue(rod.size);
    spb_cone->setValue(rod.cone);
    spb_height->setValue(rod.height);
    spb_extend->setValue(rod.extend);
    // After the shape, whose rule may just have put 8 here; a rod with 12 edges gets its 12 back.
    spb_edges->setValue(rod.edges);
}

void StickParamForm::saveRebarFields(bvk::RebarSettings& rod)
{
    rod.size = float(spb_size->value());
    rod.cone = float(spb_cone->value());
    rod.height = float(spb_height->value());
    rod.extend = float(spb_extend->value());
    rod.edges = int16_t(spb_edges->value());
    // Tests the rod, not the boxes, so the fields above must be filled first.
    if (bvk::StickParam::tiltTooSteep(rod)) {
        // Only a warning: the values are stored as entered.
        const QString text =
            QCoreApplication::translate("StickParamViewUI", "检测到支撑连接倾斜角度太大，建议修改%1和%2");
        MessageDialogUI::showMessage(text.arg(gf_bracketed(lbl_cone->text()), gf_bracketed(lbl_height->text())), 1, 0);
    }
}
