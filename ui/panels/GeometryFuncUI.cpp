/*
 * Shows the figures of the selected parts and derives mass and powder use from them. The
 * operation's syncData signal starts execSyncData_, which fills the counts, volume, area and
 * centroid and then calls execChangeDensity_. That second step also runs alone when another
 * material is picked, taking the volume back from its text field. The statistics mode is switched
 * on in activate and off in onHide.
 */
#include "ui/panels/GeometryFuncUI.h"

#include "foundation/DateUnitColor.h"
#include "operations/CountPart3D.h"
#include "params/BenchParam.h"
#include "params/MaterialParam.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "ui/kit/FormWalkers.h"
#include "ui/params/ParamComboxUI.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// Visible selected parts.
constexpr int kStatFilter = 48;
// Without a material: solid and loose density, g/cm3.
constexpr float kDefaultDensity = 7.68f;
constexpr float kDefaultLoose = 4.76f;

// The tooltip repeats the value, so a number too wide for its field can still be read.
void showValue(QLineEdit* field, const QString& text)
{
    field->setText(text);
    field->setToolTip(text);
}

} // namespace

struct GeometryFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_density = nullptr;
    ParamComboxUI* cmb_density = nullptr;
    QLabel* lbl_mm3 = nullptr;
    QLineEdit* txt_volume = nullptr;
    QLabel* lbl_g = nullptr;
    QLineEdit* txt_mass = nullptr;
    QLabel* lbl_mm = nullptr;
    QLineEdit* txt_posX = nullptr;
    QLineEdit* txt_posY = nullptr;
    QLineEdit* txt_posZ = nullptr;
    QLabel* lbl_mm2 = nullptr;
    QLineEdit* txt_area = nullptr;
    QLabel* label = nullptr;
    QLineEdit* txt_faces = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* txt_verts = nullptr;
    QLabel* lbl_powder = nullptr;
    QLineEdit* txt_powder = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        lbl_density = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_density", 0, 0);
        cmb_density = new ParamComboxUI(panel);
        cmb_density->setObjectName(QStringLiteral("cmb_density"));
        gridLayout->addWidget(cmb_density, 0, 1, 1, 3);
        lbl_mm3 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm3", 1, 0);
        txt_volume = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_volume", 1, 1);
        lbl_g = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_g", 1, 2);
        txt_mass = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_mass", 1, 3);
        lbl_mm = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm", 2, 0);
        txt_posX = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_posX", 2, 1);
        txt_posY = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_posY", 2, 2);
        txt_posZ = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_posZ", 2, 3);
        lbl_mm2 = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_mm2", 3, 0);
        txt_area = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_area", 3, 1);
        lbl_powder = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_powder", 3, 2);
        txt_powder = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_powder", 3, 3);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 4, 0);
        txt_faces = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_faces", 4, 1);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 4, 2);
        txt_verts = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_verts", 4, 3);
        // Works on the line edits that exist at this moment, so it has to stay below the creation
        // of the last field; one added later would remain editable.
        for (QLineEdit* e : panel->findChildren<QLineEdit*>())
            e->setReadOnly(true);
        retranslateUi(panel);
    }
    // Sets the captions without units; initTexts runs afterwards, both at construction and on a
    // language change, and adds the suffixes.
    void retranslateUi(QWidget*)
    {
        lbl_density->setText(QCoreApplication::translate("GeometryFuncUI", "材料密度"));
        lbl_mm3->setText(QCoreApplication::translate("GeometryFuncUI", "体积"));
        lbl_g->setText(QCoreApplication::translate("GeometryFuncUI", "质量"));
        lbl_mm->setText(QCoreApplication::translate("GeometryFuncUI", "重心"));
        lbl_mm2->setText(QCoreApplication::translate("GeometryFuncUI", "面积"));
        label->setText(QCoreApplication::translate("GeometryFuncUI", "三角形"));
        label_2->setText(QCoreApplication::translate("GeometryFuncUI", "顶点"));
        lbl_powder->setText(QCoreApplication::translate("GeometryFuncUI", "预估耗粉"));
    }
};

GeometryFuncUI::GeometryFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::CountPart3D::instance(nullptr);
    ui->setupUi(this);
    // Done before buildPanel connects activated, so filling the list does not start a calculation;
    // the value fields stay empty until the first syncData.
    ui->cmb_density->setParamType(Material, true);
    buildPanel();
}

GeometryFuncUI::~GeometryFuncUI()
{
    delete ui;
}

bvk::CountPart3D* GeometryFuncUI::counter() const
{
    return static_cast<bvk::CountPart3D*>(operation);
}

void GeometryFuncUI::initTexts()
{
    gf_setLabelSuffix(ui->lbl_mm3, QStringLiteral("mm^3"));
    gf_setLabelSuffix(ui->lbl_g, QStringLiteral("g"));
    gf_setLabelSuffix(ui->lbl_powder, QStringLiteral("g"));
    gf_setLabelSuffix(ui->lbl_mm, QString::fromUtf8(gf_unitSymbol(6)));
    gf_setLabelSuffix(ui->lbl_mm2, QString::fromUtf8(gf_unitSymbol(7)));
}

// The connections are made here, and initConnects keeps its empty base version. Calling this a
// second time would connect the slots again and run each of them twice per signal.
void GeometryFuncUI::initStyles()
{
    connect(counter(), &bvk::CountPart3D::syncData, this, &GeometryFuncUI::execSyncData_);
    connect(ui->cmb_density, QOverload<int>::of(&ParamComboxUI::activated), this, &GeometryFuncUI::execChangeDensity_);
}

void GeometryFuncUI::activate()
{
    // The mode is set first, so activate already runs with it.
    counter()->mode = 2;
    counter()->activate();
}

void GeometryFuncUI::onHide()
{
    // Returns early if another operation has taken over; the mode is put back to 0 in either case.
    endOwnOperation();
    counter()->mode = 0;
}

// Works in mm and g/cm3, hence the factor 0.001 from mm3 to cm3. With mass 76.8, volume 10000,
// area 62500, height 20, loss 0.2 and loose density 4, the bed is 1250000 / 0.8 = 1562500 mm3;
// less the parts that is 1552500 mm3 or 6210 g of loose powder, and the result is 6286.8 g.
float GeometryFuncUI::powderEstimate(float mass, float volume, float area, float height, float loss, float loose)
{
    // The bench box accepts any loss up to 9999.9; only a fraction below 1 is one.
    if (!(loss >= 0.0f && loss < 1.0f))
        loss = 0.0f;
    // The negated test above also turns NaN into 0, so the divisor lies above 0 and at most at 1.
    const float bed = area * height / (1.0f - loss);
    return mass + (bed - volume) * loose * 0.001f;
}

void GeometryFuncUI::execSyncData_()
{
    // One list serves all the sums below, so the figures describe the same set of parts.
    std::vector<bvk::Part3D*> parts;
    bvk::PartsManager::listParts(parts, kStatFilter);
    unsigned counts[2] = {0, 0};
    counter()->sumFacesVertices(counts, parts);
    showValue(ui->txt_faces, QString::number(counts[0]));
    showValue(ui->txt_verts, QString::number(counts[1]));
    float sums[2] = {0, 0};
    counter()->sumVolumeArea(sums, parts);
    showValue(ui->txt_volume, QString::number(double(sums[0]), 'f', 1));
    showValue(ui->txt_area, QString::number(double(sums[1]), 'f', 1));
    bvk::Point<3, float> centroid;
    counter()->pickedCentroid(centroid, parts);
    showValue(ui->txt_posX, QString::number(double(centroid.x), 'f', 1));
    showValue(ui->txt_posY, QString::number(double(centroid.y), 'f', 1));
    showValue(ui->txt_posZ, QString::number(double(centroid.z), 'f', 1));
    // Has to come after txt_volume is written, because the mass is computed from that text. The
    // index argument is unused.
    execChangeDensity_(0);
}

void GeometryFuncUI::execChangeDensity_(int)
{
    float density = kDefaultDensity;
    float loose = kDefaultLoose;
    // The cast gives null when nothing is chosen or the set is of another kind; the default
    // densities then stay in force.
    if (const auto* material = dynamic_cast<const bvk::MaterialParam*>(ui->cmb_density->currentParam())) {
        density = material->density;
        loose = material->loose;
    }
    // The tooltips tell which densities were used, defaults included.
    ui->lbl_density->setToolTip(QString::number(double(density), 'f', 3) + QStringLiteral("|g/cm^3"));
    ui->lbl_powder->setToolTip(QString::number(double(loose), 'f', 3) + QStringLiteral("|g/cm^3"));
    // The shown, rounded volume, as the operator reads it.
    const float volume = ui->txt_volume->text().toFloat();
    // mm3 times g/cm3 times 0.001 gives grams: 1250.0 mm3 at 7.68 makes 9.6 g. QString::number and
    // toFloat both use the C locale, so the volume text reads back whatever the system's decimal
    // sign; an empty field counts as 0.
    const float mass = volume * density * 0.001f;
    showValue(ui->txt_mass, QString::number(double(mass), 'f', 1));
    float powder = 0.0f;
    // Without parts or without a current bench set there is no bed to fill, and the field shows
    // 0.0.
    if (!bvk::PartsManager::parts().empty() && bvk::currentBenchParam) {
        const float top = bvk::Layout3D::instance()->layoutBounds().z1;
        // The powder value of the bench set is passed as the loss, which powderEstimate accepts
        // only as a fraction below 1.
        powder = powderEstimate(mass, volume, bvk::currentBenchParam->area(), top, bvk::currentBenchParam->powder,
                                loose);
    }
    showValue(ui->txt_powder, QString::number(double(powder), 'f', 1));
}

void GeometryFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
