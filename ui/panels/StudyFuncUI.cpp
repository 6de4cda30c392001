/*
 * Builds a parameter study: an array of copies of one part, laid out in a grid, with a numbered
 * process plan for each combination of power, speed and fill distance. Five counts and five steps
 * describe the dimensions, and their product is shown in the total label, which execute reads back
 * as the number of copies. execute copies the base plan, removes the variants of an earlier study,
 * adds the new ones to the parameter library and has Layout3D make the array. effectiveCounts
 * serves both the label and the loops, so the two agree.
 */
#include "ui/panels/StudyFuncUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "geometry/LayoutItem.h"
#include "params/ParamLibManager.h"
#include "params/ParamNames.h"
#include "params/ProcessParam.h"
#include "scene/Layout3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StyleSheetBuilder.h"
#include "ui/kit/UnitText.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <cmath>

struct StudyFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QCheckBox* ckb_power = nullptr;
    QCheckBox* ckb_speed = nullptr;
    QCheckBox* ckb_dist = nullptr;
    QLabel *lbl_cntr_1 = nullptr, *lbl_fill_1 = nullptr, *lbl_cntr_2 = nullptr, *lbl_fill_2 = nullptr;
    QLabel* lbl_total_num = nullptr;
    QSpinBox *spb_cntr_power_num = nullptr, *spb_fill_power_num = nullptr, *spb_cntr_speed_num = nullptr;
    QSpinBox *spb_fill_speed_num = nullptr, *spb_fill_dist_num = nullptr;
    QDoubleSpinBox *spb_cntr_power = nullptr, *spb_fill_power = nullptr, *spb_cntr_speed = nullptr;
    QDoubleSpinBox *spb_fill_speed = nullptr, *spb_fill_dist = nullptr;
    QLabel *lbl_W_1 = nullptr, *lbl_W_2 = nullptr, *lbl_mm_s_1 = nullptr, *lbl_mm_s_2 = nullptr, *lbl_mm = nullptr;

    // One dimension row: the line kind (or total) label, count, step and unit.
    void row(QWidget* panel, int r, QLabel*& kind, const char* kindName, QSpinBox*& count, const char* countName,
             QDoubleSpinBox*& step, const char* stepName, QLabel*& unit, const char* unitName)
    {
        kind = gf_addFormWidget<QLabel>(gridLayout, panel, kindName, r, 1);
        count = gf_addFormWidget<QSpinBox>(gridLayout, panel, countName, r, 2);
        step = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, stepName, r, 3);
        unit = gf_addFormWidget<QLabel>(gridLayout, panel, unitName, r, 4);
    }

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        // Power and speed each take two rows, one per line kind, and the fill distance takes one.
        // The check boxes therefore sit in rows 0, 2 and 4.
        ckb_power = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_power", 0, 0);
        ckb_speed = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_speed", 2, 0);
        ckb_dist = gf_addFormWidget<QCheckBox>(gridLayout, panel, "ckb_dist", 4, 0);
        for (QCheckBox* box : {ckb_power, ckb_speed, ckb_dist})
            box->setChecked(true);
        row(panel, 0, lbl_cntr_1, "lbl_cntr_1", spb_cntr_power_num, "spb_cntr_power_num", spb_cntr_power,
            "spb_cntr_power", lbl_W_1, "lbl_W_1");
        row(panel, 1, lbl_fill_1, "lbl_fill_1", spb_fill_power_num, "spb_fill_power_num", spb_fill_power,
            "spb_fill_power", lbl_W_2, "lbl_W_2");
        row(panel, 2, lbl_cntr_2, "lbl_cntr_2", spb_cntr_speed_num, "spb_cntr_speed_num", spb_cntr_speed,
            "spb_cntr_speed", lbl_mm_s_1, "lbl_mm_s_1");
        row(panel, 3, lbl_fill_2, "lbl_fill_2", spb_fill_speed_num, "spb_fill_speed_num", spb_fill_speed,
            "spb_fill_speed", lbl_mm_s_2, "lbl_mm_s_2");
        // The last row has no line kind, so its label cell holds the total.
        row(panel, 4, lbl_total_num, "lbl_total_num", spb_fill_dist_num, "spb_fill_dist_num", spb_fill_dist,
            "spb_fill_dist", lbl_mm, "lbl_mm");
        lbl_total_num->setAlignment(Qt::AlignCenter);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        ckb_power->setText(QCoreApplication::translate("StudyFuncUI", "激光功率"));
        ckb_speed->setText(QCoreApplication::translate("StudyFuncUI", "扫描速度"));
        ckb_dist->setText(QCoreApplication::translate("StudyFuncUI", "填充间距"));
    }
};

StudyFuncUI::StudyFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    ui->setupUi(this);
    buildPanel();
    // Gives the total label a first text. The argument is ignored, because the slot reads all the
    // counts itself.
    execUpdateCount_(0);
}

StudyFuncUI::~StudyFuncUI()
{
    delete ui;
}

void StudyFuncUI::initTexts()
{
    ui->lbl_cntr_1->setText(gf_lineKindText(5));
    ui->lbl_cntr_2->setText(gf_lineKindText(5));
    ui->lbl_fill_1->setText(gf_lineKindText(0));
    ui->lbl_fill_2->setText(gf_lineKindText(0));
    const QString watt = QString::fromUtf8(gf_unitSymbol(14));
    const QString speed = QString::fromUtf8(gf_unitSymbol(8));
    ui->lbl_W_1->setText(watt);
    ui->lbl_W_2->setText(watt);
    ui->lbl_mm_s_1->setText(speed);
    ui->lbl_mm_s_2->setText(speed);
    ui->lbl_mm->setText(QString::fromUtf8(gf_unitSymbol(6)));
    gf_setChildTooltips(this);
}

void StudyFuncUI::initStyles()
{
    gf_setChildHeights(this, 30);
    // The common ranges come first. The fill distance box needs finer limits than the other steps
    // and gets them further down; in the opposite order they would be overwritten.
    gf_setChildSpinRanges(this, 9, 1, 1);
    gf_setChildDoubleSpinRanges(this, 1, 999.9, 5, 1);
    for (QSpinBox* count : {ui->spb_cntr_power_num, ui->spb_fill_power_num, ui->spb_cntr_speed_num,
                            ui->spb_fill_speed_num, ui->spb_fill_dist_num})
        count->setValue(1);
    for (QDoubleSpinBox* step : {ui->spb_cntr_power, ui->spb_fill_power, ui->spb_cntr_speed, ui->spb_fill_speed})
        step->setValue(5);
    // Qt rounds a double box's value to its decimals, so with a single decimal the 0.01 set below
    // would turn into 0.
    ui->spb_fill_dist->setDecimals(3);
    ui->spb_fill_dist->setRange(0.001, 9.999);
    ui->spb_fill_dist->setValue(0.01);
    StyleSheetBuilder sheet(QStringLiteral("QLabel"));
    sheet.beginRule();
    sheet.addColor(QStringLiteral("#ff0000"));
    sheet.addFont(gf_styleWord(0), 24);
    sheet.endRule();
    ui->lbl_total_num->setStyleSheet(sheet.sheet);
}

void StudyFuncUI::initConnects()
{
    for (QCheckBox* box : {ui->ckb_power, ui->ckb_speed, ui->ckb_dist})
        connect(box, &QCheckBox::toggled, this, &StudyFuncUI::execToggleOption_);
    for (QSpinBox* count : {ui->spb_cntr_power_num, ui->spb_fill_power_num, ui->spb_cntr_speed_num,
                            ui->spb_fill_speed_num, ui->spb_fill_dist_num})
        connect(count, QOverload<int>::of(&QSpinBox::valueChanged), this, &StudyFuncUI::execUpdateCount_);
}

void StudyFuncUI::execToggleOption_(bool checked)
{
    // The sender tells which dimension was switched, and boxes stays empty for any other caller.
    // The counts keep their numbers while disabled, so the total has to be worked out again
    // afterwards.
    std::vector<QWidget*> boxes;
    if (sender() == ui->ckb_power)
        boxes = {ui->spb_cntr_power, ui->spb_fill_power, ui->spb_cntr_power_num, ui->spb_fill_power_num};
    else if (sender() == ui->ckb_speed)
        boxes = {ui->spb_cntr_speed, ui->spb_fill_speed, ui->spb_cntr_speed_num, ui->spb_fill_speed_num};
    else if (sender() == ui->ckb_dist)
        boxes = {ui->spb_fill_dist, ui->spb_fill_dist_num};
    for (QWidget* w : boxes)
        w->setEnabled(checked);
    execUpdateCount_(0);
}

// Fills n in the order outer and inner power, outer and inner speed, hatch power, hatch speed,
// fill distance. The loops and the steps array in execute rely on this order. An unchecked
// dimension counts as 1, whatever its box shows, so it adds no variants.
void StudyFuncUI::effectiveCounts(int n[5]) const
{
    const bool power = ui->ckb_power->isChecked();
    const bool speed = ui->ckb_speed->isChecked();
    n[0] = power ? ui->spb_cntr_power_num->value() : 1;
    n[1] = speed ? ui->spb_cntr_speed_num->value() : 1;
    n[2] = power ? ui->spb_fill_power_num->value() : 1;
    n[3] = speed ? ui->spb_fill_speed_num->value() : 1;
    n[4] = ui->ckb_dist->isChecked() ? ui->spb_fill_dist_num->value() : 1;
}

void StudyFuncUI::execUpdateCount_(int)
{
    int n[5];
    effectiveCounts(n);
    // With 3 outer powers, 2 hatch speeds and 1 everywhere else the label shows 6. execute takes
    // its count from this text, so a change of counts that skipped this slot would give a wrong
    // number of copies.
    ui->lbl_total_num->setText(QString::number(n[0] * n[1] * n[2] * n[3] * n[4]));
}

// Finds a nearly square grid with at least count cells. For 5 the root is 2; 4 cells are too few,
// so there are 3 columns, and 2 rows then suffice. For 7 the 6 cells of 3 by 2 are too few, so
// rows becomes 3. A square number such as 9 gives 3 by 3.
void StudyFuncUI::gridShape(int count, int& columns, int& rows)
{
    const int r = int(std::sqrt(double(count)));
    columns = r * r >= count ? r : r + 1;
    rows = r * columns >= count ? r : r + 1;
}

void StudyFuncUI::removeStudyVariants()
{
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    ParamNameList listed;
    library->listParams(listed, SlicePlan);
    std::vector<std::string> keys;
    for (const auto& entry : listed) {
        const bvk::Parameter* set = library->find(SlicePlan, entry.first);
        // Two marks must both be present: the project flag that execute sets, and a base name made
        // of digits alone. A flagged set with the base name 12 is removed, while 12a or an empty
        // name stays.
        if (!set || set->projectFlag != 1)
            continue;
        const QString base = gf_splitParamName(set->name).first;
        bool number = !base.isEmpty();
        for (QChar ch : base)
            number = number && ch.isDigit();
        if (number)
            keys.push_back(entry.first);
    }
    // The keys are collected first and removed in one call, so no set disappears while the loop is
    // still looking sets up.
    if (!keys.empty())
        library->removeParams(SlicePlan, keys);
}

void StudyFuncUI::execute(bool backup)
{
    Q_UNUSED(backup);
    const int count = ui->lbl_total_num->text().toInt();
    // A single combination would just repeat the base plan, so nothing is changed.
    if (count <= 1)
        return;
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    bvk::Part3D* part = bvk::PartsManager::firstPart(50);
    if (!part)
        return;
    const SliceSettings& slicing = SliceSettings::instance();
    bvk::ProcessParam work;
    // The key of the base plan is made from the part's parameter name and the current material and
    // thickness. The name and the qualifier must both be set before rowKey is used in the search.
    work.checkedName(part->param, false);
    work.setQualifier(gf_joinQualifier(slicing.mater, slicing.thickness));
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    library->loadType(SlicePlan, false);
    // The base plan is looked up before anything is removed, so a missing one loses nothing.
    const bvk::Parameter* base = library->find(SlicePlan, work.rowKey());
    if (!base || !work.copyFrom(base)) {
        gf_sendMessage(tr("请确保选取的阵列零件已经设置基准参数"), true);
        return;
    }
    // Set after copyFrom, so the copy cannot replace it. It also lets removeStudyVariants
    // recognise these sets at the next run.
    work.projectFlag = 1;
    // Only the earlier study's variants go; project sets of an open project stay.
    removeStudyVariants();

    int n[5];
    effectiveCounts(n);
    // An untouched copy of the starting values. Each variant is computed from it and not from the
    // previous variant, so steps do not add up across loops. The library's base set is not read
    // again, as the removal above may have deleted it.
    const NormalPlan plan = work.nrml;
    const double steps[4] = {ui->spb_cntr_power->value(), ui->spb_cntr_speed->value(), ui->spb_fill_power->value(),
                             ui->spb_fill_speed->value()};
    // The plan holds the fill distance as a whole number of micrometres, so the step is converted
    // once: 0.01 mm becomes 10.
    const int distStep = gf_mmToUm(ui->spb_fill_dist->value());
    std::vector<QString> names;
    int k = 0;
    for (int a = 0; a < n[0]; ++a) {
        // Outer and inner lines share one index and one step, so they change together. An outer
        // power of 200 with a step of 5 and a count of 3 gives 200, 205 and 210.
        work.nrml.outer.power = float(double(plan.outer.power) + a * steps[0]);
        work.nrml.inner.power = float(double(plan.inner.power) + a * steps[0]);
        for (int b = 0; b < n[1]; ++b) {
            work.nrml.outer.speed = float(double(plan.outer.speed) + b * steps[1]);
            work.nrml.inner.speed = float(double(plan.inner.speed) + b * steps[1]);
            for (int e = 0; e < n[2]; ++e) {
                work.nrml.hatch.power = float(double(plan.hatch.power) + e * steps[2]);
                for (int f = 0; f < n[3]; ++f) {
                    work.nrml.hatch.speed = float(double(plan.hatch.speed) + f * steps[3]);
                    // k numbers the combinations with the fill distance changing fastest. With
                    // counts of 2, 1, 1, 1 and 3, the second power and the third distance give k =
                    // 1 * 3 + 2 = 5.
                    for (int g = 0; g < n[4]; ++g, ++k) {
                        work.nrml.fill.dist = plan.fill.dist + g * distStep;
                        work.checkedName(QString::number(k), true);
                        // At k = 0 all indexes are 0 and the values equal the base plan, so no set
                        // is added. A name is still recorded for it, which keeps names and
                        // matrices equally long and in the same order.
                        if (k > 0)
                            library->addParam(&work, false);
                        names.push_back(work.baseName());
                    }
                }
            }
        }
    }
    // Sent once after the loops, so listeners find the whole study in the library instead of being
    // told of each set.
    emit library->updated(SlicePlan, true);

    int columns = 0;
    int rows = 0;
    gridShape(count, columns, rows);
    // The grid may have more cells than variants: 5 variants in a 3 by 2 grid leave one cell over.
    // All cells get the same box because every copy comes from the same part.
    std::vector<bvk::LayoutItem> items(size_t(columns) * size_t(rows));
    for (bvk::LayoutItem& item : items)
        item.box = part->box;
    gf_layoutInGrid(items, columns, 1, rows, 1);
    std::vector<bvk::Matrix4> matrices;
    matrices.resize(size_t(count));
    // Takes only the first count cells, in the order in which the variants were named, so matrix i
    // belongs to name i.
    for (int i = 0; i < count; ++i)
        std::copy(std::begin(items[size_t(i)].matrix), std::end(items[size_t(i)].matrix), matrices[size_t(i)].begin());
    layout->arrayParts(std::vector<bvk::Part3D*>{part}, matrices, names, 1);
}

void StudyFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
