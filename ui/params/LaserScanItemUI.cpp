/*
 * Shows one scan record in spin boxes and derives its energy density from power, speed, hatch
 * spacing and layer thickness. showItem fills the boxes with their signals blocked and recomputes
 * once, while a user edit recomputes through updateEnergy. saveItem writes the boxes back into the
 * owner's record. The layer thickness and the copy/paste buffer are shared by the rows, whereas
 * spacing and scanFactor belong to one row. The scenario setting decides which boxes are visible
 * and whether the outer ring counts towards the energy.
 */
#include "ui/params/LaserScanItemUI.h"

#include "ui_LaserScanItemUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/UiSettings.h"
#include "params/ScanPlan.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/params/ParamViewUI_Interface.h"

#include <QSignalBlocker>

#include <algorithm>

namespace {

// Held in micrometres and starts at 1, so the divisor in refreshEnergy is not zero because of
// thickness even before an owner sets it.
int& thicknessUm()
{
    static int um = 1;
    return um;
}

// A repeat count of 0 marks the buffer empty.
struct LaserClipboard {
    float power = 0.f;
    float ringx = 0.f;
    float speed = 0.f;
    int8_t repeat = 0;
};

LaserClipboard& clipboard()
{
    static LaserClipboard board;
    return board;
}

bool ringPowerShown()
{
    return UiSettings::instance().dest_appl > kScenarioDental;
}

// Without the blocker, each setValue would run updateEnergy on a half-filled row. Callers
// therefore have to call refreshEnergy themselves once the last box is set.
template <class Box, class Value>
void setQuietly(Box* box, Value value)
{
    const QSignalBlocker blocker(box);
    box->setValue(value);
}

} // namespace

LaserScanItemUI::LaserScanItemUI(QWidget* parent) : QWidget(parent), ui(new Ui::LaserScanItemUI)
{
    ui->setupUi(this);
    updateTexts();
    gf_setChildHeights(this, 30);
    gf_setKindIcon(ui->btn_copy, BtnCopy, 24);
    gf_setKindIcon(ui->btn_paste, BtnPaste, 24);
    connect(ui->btn_copy, &QPushButton::clicked, this, &LaserScanItemUI::execClickCopy_);
    connect(ui->btn_paste, &QPushButton::clicked, this, &LaserScanItemUI::execClickPaste_);
    for (QDoubleSpinBox* box : {ui->spb_power, ui->spb_speed, ui->spb_ringx})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &LaserScanItemUI::updateEnergy);
}

LaserScanItemUI::~LaserScanItemUI()
{
    delete ui;
}

void LaserScanItemUI::updateTexts()
{
    gf_setLabelSuffix(ui->lbl_W, QString::fromUtf8(gf_unitSymbol(14)));
    gf_setLabelSuffix(ui->lbl_mm_s, QString::fromUtf8(gf_unitSymbol(8)));
    gf_setLabelSuffix(ui->lbl_J_mm3, QStringLiteral("J/mm^3"));
    ui->spb_repeat->setToolTip(tr("扫描次数"));
    if (ringPowerShown()) {
        ui->spb_power->setToolTip(tr("内芯"));
        ui->spb_ringx->setToolTip(tr("外环"));
    }
    gf_setChildTooltips(this);
}

void LaserScanItemUI::showItem(const LaserScanItem& item)
{
    setQuietly(ui->spb_power, double(item.power));
    setQuietly(ui->spb_ringx, double(item.ringx));
    setQuietly(ui->spb_speed, double(item.speed));
    setQuietly(ui->spb_repeat, int(item.repeat));
    refreshEnergy();
}

// The ring power is written even when its box is hidden, so a value loaded by showItem passes
// through a scenario that does not show it, within the box's range and decimals.
void LaserScanItemUI::saveItem(LaserScanItem& item) const
{
    item.power = float(ui->spb_power->value());
    item.ringx = float(ui->spb_ringx->value());
    item.speed = float(ui->spb_speed->value());
    item.repeat = int8_t(ui->spb_repeat->value());
}

void LaserScanItemUI::setTitle(const QString& text)
{
    ui->lbl_type->setText(text);
}

QString LaserScanItemUI::title() const
{
    return ui->lbl_type->text();
}

int LaserScanItemUI::titleWidth() const
{
    return ui->lbl_type->sizeHint().width();
}

void LaserScanItemUI::setTitleWidth(int width)
{
    ui->lbl_type->setFixedWidth(width);
}

// Energy is power divided by speed, spacing and thickness; the factor 1000 turns the thickness
// from micrometres into millimetres. For example, 200 W at 1000 mm/s with 0.1 mm spacing and 50 µm
// layers gives a divisor of 5000 and 200 * 1000 / 5000 = 40 J/mm^3; a scanFactor of 0.5 makes it
// 20.
void LaserScanItemUI::refreshEnergy()
{
    double power = ui->spb_power->value();
    if (ringPowerShown())
        power += ui->spb_ringx->value();
    // A speed of 0 is allowed by its box; the row then shows 0 rather than an unbounded value.
    const double divisor = double(thicknessUm()) * ui->spb_speed->value() * m_spacing;
    const double energy = divisor > 0. ? double(scanFactor) * power * 1000. / divisor : 0.;
    ui->spb_energy->setValue(energy);
}

double LaserScanItemUI::energy() const
{
    return ui->spb_energy->value();
}

// One slot serves two kinds of caller, told apart by sender(). From the row's own three boxes the
// value is ignored and the boxes are read afresh; from anything else, including a direct call
// without a sender, the value is taken as the new spacing.
void LaserScanItemUI::updateEnergy(double value)
{
    const QObject* from = sender();
    if (from != ui->spb_power && from != ui->spb_ringx && from != ui->spb_speed) {
        // A fill distance: spacings of a micrometre or less are not a plan's.
        if (value <= 0.001)
            return;
        m_spacing = value;
    }
    refreshEnergy();
}

// Rows already on screen are not recomputed here; each shows its old energy until its
// refreshEnergy runs.
void LaserScanItemUI::setCurrentThickness(int um)
{
    thicknessUm() = std::max(um, 1);
}

int LaserScanItemUI::currentThickness()
{
    return thicknessUm();
}

void LaserScanItemUI::clearClipboard()
{
    clipboard() = LaserClipboard();
}

void LaserScanItemUI::execClickCopy_()
{
    LaserClipboard& board = clipboard();
    board.power = float(ui->spb_power->value());
    board.ringx = float(ui->spb_ringx->value());
    board.speed = float(ui->spb_speed->value());
    board.repeat = int8_t(ui->spb_repeat->value());
}

void LaserScanItemUI::execClickPaste_()
{
    const LaserClipboard& board = clipboard();
    if (board.repeat == 0)
        return;
    setQuietly(ui->spb_power, double(board.power));
    setQuietly(ui->spb_ringx, double(board.ringx));
    setQuietly(ui->spb_speed, double(board.speed));
    setQuietly(ui->spb_repeat, int(board.repeat));
    refreshEnergy();
}

// The scenario is read at each show, so a row follows a changed setting the next time it appears.
// The dental scenario hides the count, copy and paste, and only scenarios above it show the ring
// box.
void LaserScanItemUI::showEvent(QShowEvent* event)
{
    const int scenario = UiSettings::instance().dest_appl;
    ui->spb_repeat->setVisible(scenario != kScenarioDental);
    ui->btn_copy->setVisible(scenario != kScenarioDental);
    ui->btn_paste->setVisible(scenario != kScenarioDental);
    ui->spb_ringx->setVisible(scenario > kScenarioDental);
    QWidget::showEvent(event);
}

void LaserScanItemUI::changeEvent(QEvent* event)
{
    const bool handled = gf_formChangeEvent(this, event, [this]() {
        ui->retranslateUi(this);
        updateTexts();
    });
    if (!handled)
        QWidget::changeEvent(event);
}
