/*
 * Builds the form of the three transform pages and keeps its fields in step with the shared
 * bvk::Transform3D. A changed field runs an execChange slot, which gathers the page's values and
 * hands them to applyValues; the operation's syncData comes back through execSyncData_. The slots
 * write to fields through setBlocked, since a plain write would start another slot. Showing the
 * tool activates the operation and runs execChangeType_, which brings up the checked page; hiding
 * it ends the operation through m_wait, at once or after the background job.
 */
#include "ui/views/Transform3dToolUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TextHelpers.h"
#include "operations/Transform3D.h"
#include "params/NumberLists.h"
#include "scene/OperationScene.h"
#include "scene/PartsManager.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/ToolFormParts.h"
#include "ui/views/ToolJobWait.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>
#include <vector>

using bvk::Transform3D;

namespace {

constexpr int kRowHeight = 30;
// The slider counts tenths of a degree.
constexpr double kSliderScale = 10.0;
// Shorter user axes are refused.
constexpr double kMinAxisLength = 0.001;

// Column 1 takes the spare width, so the first column stays at the width showEvent gives its
// widgets.
QGridLayout* pageGrid(QWidget* page, const char* name)
{
    auto* grid = new QGridLayout(page);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    return grid;
}

// The field still clamps, rounds and repaints, but its valueChanged reaches no slot, so the write
// causes no further applyValues.
void setBlocked(QDoubleSpinBox* box, double value)
{
    const QSignalBlocker block(box);
    box->setValue(value);
}

void setBlocked(QSlider* slider, int value)
{
    const QSignalBlocker block(slider);
    slider->setValue(value);
}

} // namespace

// The order matters: buildForm makes the widgets everything else uses, and both m_op and the page
// bindings must exist before initConnects and the clicked emitted below, whose slot needs them.
Transform3dToolUI::Transform3dToolUI(QWidget* parent) : ToolUI_Interface(parent)
{
    buildForm();
    m_op = Transform3D::instance();
    m_wait = new ToolJobWait(this);

    StackWidgetUI::bindPage(m_ui.stkw_trfm, m_ui.rdb_rotate, m_ui.tab_rotate);
    StackWidgetUI::bindPage(m_ui.stkw_trfm, m_ui.rdb_translate, m_ui.tab_translate);
    StackWidgetUI::bindPage(m_ui.stkw_trfm, m_ui.rdb_scale, m_ui.tab_scale);

    initTexts();
    initStyles();
    initConnects();

    m_ui.rdb_rotate->setChecked(true);
    // setChecked sends no clicked, and the page change hangs on clicked, so it is emitted by hand
    // to run execChangeType_ once.
    emit m_ui.rdb_rotate->clicked(false);
    m_ui.rdb_rotZ->setChecked(true);
    // rdb_rotV has never been checked and so has sent no toggled; this one disables the axis text
    // field to match.
    emit m_ui.rdb_rotV->toggled(false);
    // -179.9 to 180.0 degrees become slider steps -1799 to 1800.
    m_ui.sld_rot_angle->setRange(int(m_ui.spb_rot_angle->minimum() * kSliderScale),
                                 int(m_ui.spb_rot_angle->maximum() * kSliderScale));
    // The scale boxes start at their minimum of 0.001. This change is not blocked: it runs
    // execChangeScalar_, which writes 1.0 to all three boxes.
    m_ui.spb_sclX->setValue(1.0);
    m_ui.gpb_menu->hide();
}

Transform3dToolUI::~Transform3dToolUI() = default;

void Transform3dToolUI::buildForm()
{
    resize(404, 194);
    QHBoxLayout* menuRow = gf_toolMenuRow(this, m_ui.gpb_menu);
    // gf_toolMenuRow has just set a QVBoxLayout on this widget, which is what makes the cast
    // valid.
    auto* column = static_cast<QVBoxLayout*>(layout());
    m_ui.trfm_group = new QButtonGroup(this);
    m_ui.trfm_group->setObjectName(QStringLiteral("trfm_group"));
    m_ui.rdb_rotate = gf_namedChild<QRadioButton>(m_ui.gpb_menu, "rdb_rotate");
    m_ui.rdb_translate = gf_namedChild<QRadioButton>(m_ui.gpb_menu, "rdb_translate");
    m_ui.rdb_scale = gf_namedChild<QRadioButton>(m_ui.gpb_menu, "rdb_scale");
    for (QRadioButton* b : {m_ui.rdb_rotate, m_ui.rdb_translate, m_ui.rdb_scale}) {
        m_ui.trfm_group->addButton(b);
        menuRow->addWidget(b);
    }
    m_ui.rdb_rotate->setChecked(true);

    m_ui.gpb_item = gf_namedChild<QGroupBox>(this, "gpb_item");
    auto* itemColumn = new QVBoxLayout(m_ui.gpb_item);
    itemColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    itemColumn->setSpacing(0);
    itemColumn->setContentsMargins(3, 3, 3, 3);
    m_ui.stkw_trfm = gf_namedChild<StackWidgetUI>(m_ui.gpb_item, "stkw_trfm");
    itemColumn->addWidget(m_ui.stkw_trfm);
    column->addWidget(m_ui.gpb_item);

    // Rotate page.
    m_ui.tab_rotate = gf_namedChild<QWidget>(nullptr, "tab_rotate");
    QGridLayout* rotate = pageGrid(m_ui.tab_rotate, "gridLayout");
    m_ui.rot_group = new QButtonGroup(this);
    m_ui.rot_group->setObjectName(QStringLiteral("rot_group"));
    m_ui.rdb_rotX = gf_namedChild<QRadioButton>(m_ui.tab_rotate, "rdb_rotX");
    m_ui.rdb_rotY = gf_namedChild<QRadioButton>(m_ui.tab_rotate, "rdb_rotY");
    m_ui.rdb_rotZ = gf_namedChild<QRadioButton>(m_ui.tab_rotate, "rdb_rotZ");
    m_ui.rdb_rotV = gf_namedChild<QRadioButton>(m_ui.tab_rotate, "rdb_rotV");
    for (QRadioButton* b : {m_ui.rdb_rotX, m_ui.rdb_rotY, m_ui.rdb_rotZ, m_ui.rdb_rotV})
        m_ui.rot_group->addButton(b);
    m_ui.rdb_rotZ->setChecked(true);
    rotate->addWidget(m_ui.rdb_rotX, 0, 0);
    auto* yz = new QHBoxLayout;
    yz->setObjectName(QStringLiteral("horizontalLayout_2"));
    yz->setSpacing(5);
    yz->addWidget(m_ui.rdb_rotY);
    yz->addWidget(m_ui.rdb_rotZ);
    rotate->addLayout(yz, 0, 1);
    rotate->addWidget(m_ui.rdb_rotV, 1, 0);
    m_ui.txt_rot_vdir = gf_namedChild<QLineEdit>(m_ui.tab_rotate, "txt_rot_vdir");
    rotate->addWidget(m_ui.txt_rot_vdir, 1, 1);
    auto* angleRow = new QHBoxLayout;
    angleRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    angleRow->setSpacing(3);
    m_ui.spb_rot_angle = gf_namedChild<QDoubleSpinBox>(m_ui.tab_rotate, "spb_rot_angle");
    m_ui.spb_rot_angle->setDecimals(1);
    // -180 is left out because it is the same turn as 180, so each position has a single value.
    m_ui.spb_rot_angle->setRange(-179.9, 180.0);
    m_ui.spb_rot_angle->setSingleStep(0.1);
    m_ui.lbl_rot_unit = gf_namedChild<QLabel>(m_ui.tab_rotate, "lbl_rot_unit");
    angleRow->addWidget(m_ui.spb_rot_angle, 1);
    angleRow->addWidget(m_ui.lbl_rot_unit);
    rotate->addLayout(angleRow, 2, 0);
    m_ui.sld_rot_angle = gf_namedChild<QSlider>(m_ui.tab_rotate, "sld_rot_angle");
    m_ui.sld_rot_angle->setOrientation(Qt::Horizontal);
    rotate->addWidget(m_ui.sld_rot_angle, 2, 1);

    // Move page.
    m_ui.tab_translate = gf_namedChild<QWidget>(nullptr, "tab_translate");
    QGridLayout* move = pageGrid(m_ui.tab_translate, "gridLayout_2");
    // Addresses of the form's members, so that the loop can create each field and store it by its
    // row number.
    QCheckBox** trsBoxes[3] = {&m_ui.ckb_trsX, &m_ui.ckb_trsY, &m_ui.ckb_trsZ};
    QDoubleSpinBox** disBoxes[3] = {&m_ui.spb_disX, &m_ui.spb_disY, &m_ui.spb_disZ};
    QLabel** disUnits[3] = {&m_ui.lbl_dis_unit1, &m_ui.lbl_dis_unit2, &m_ui.lbl_dis_unit3};
    const char* trsNames[3] = {"ckb_trsX", "ckb_trsY", "ckb_trsZ"};
    const char* disNames[3] = {"spb_disX", "spb_disY", "spb_disZ"};
    const char* unitNames[3] = {"lbl_dis_unit1", "lbl_dis_unit2", "lbl_dis_unit3"};
    for (int i = 0; i < 3; ++i) {
        *trsBoxes[i] = gf_namedChild<QCheckBox>(m_ui.tab_translate, trsNames[i]);
        (*trsBoxes[i])->setChecked(true);
        *disBoxes[i] = gf_namedChild<QDoubleSpinBox>(m_ui.tab_translate, disNames[i]);
        (*disBoxes[i])->setDecimals(3);
        (*disBoxes[i])->setRange(-9999.0, 9999.0);
        (*disBoxes[i])->setSingleStep(1.0);
        *disUnits[i] = gf_namedChild<QLabel>(m_ui.tab_translate, unitNames[i]);
        move->addWidget(*trsBoxes[i], i, 0);
        move->addWidget(*disBoxes[i], i, 1);
        move->addWidget(*disUnits[i], i, 2);
    }

    // Scale page.
    m_ui.tab_scale = gf_namedChild<QWidget>(nullptr, "tab_scale");
    QGridLayout* scale = pageGrid(m_ui.tab_scale, "gridLayout_3");
    QCheckBox** sclChecks[3] = {&m_ui.ckb_sclX, &m_ui.ckb_sclY, &m_ui.ckb_sclZ};
    QDoubleSpinBox** sclBoxes[3] = {&m_ui.spb_sclX, &m_ui.spb_sclY, &m_ui.spb_sclZ};
    const char* checkNames[3] = {"ckb_sclX", "ckb_sclY", "ckb_sclZ"};
    const char* sclNames[3] = {"spb_sclX", "spb_sclY", "spb_sclZ"};
    // The 0.001 minimum keeps zero and negative factors out of the operation, as execChangeScalar_
    // reads its values back from these boxes.
    for (int i = 0; i < 3; ++i) {
        *sclChecks[i] = gf_namedChild<QCheckBox>(m_ui.tab_scale, checkNames[i]);
        (*sclChecks[i])->setChecked(true);
        *sclBoxes[i] = gf_namedChild<QDoubleSpinBox>(m_ui.tab_scale, sclNames[i]);
        (*sclBoxes[i])->setDecimals(3);
        (*sclBoxes[i])->setRange(0.001, 9.999);
        (*sclBoxes[i])->setSingleStep(0.1);
        scale->addWidget(*sclChecks[i], i, 0);
        scale->addWidget(*sclBoxes[i], i, 1);
    }

    // The pages were created without a parent and are handed to the stack here.
    m_ui.stkw_trfm->addWidget(m_ui.tab_rotate);
    m_ui.stkw_trfm->addWidget(m_ui.tab_translate);
    m_ui.stkw_trfm->addWidget(m_ui.tab_scale);
    m_ui.stkw_trfm->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_4"));
    buttons->setSpacing(5);
    // The label has the row's only stretch, which pushes the three buttons to the right end.
    m_ui.label = gf_namedChild<QLabel>(this, "label");
    m_ui.btn_okay = gf_namedChild<QPushButton>(this, "btn_okay");
    m_ui.btn_cancel = gf_namedChild<QPushButton>(this, "btn_cancel");
    m_ui.btn_close = gf_namedChild<QPushButton>(this, "btn_close");
    buttons->addWidget(m_ui.label, 1);
    buttons->addWidget(m_ui.btn_okay);
    buttons->addWidget(m_ui.btn_cancel);
    buttons->addWidget(m_ui.btn_close);
    column->addLayout(buttons);
}

// Runs in the constructor and again on a language change, so it must stay repeatable: it sets
// properties of existing widgets and creates or connects nothing.
void Transform3dToolUI::initTexts()
{
    gf_setupButton(m_ui.rdb_rotate, BtnRotate, 24, false);
    gf_setupButton(m_ui.rdb_translate, BtnMove, 24, false);
    gf_setupButton(m_ui.rdb_scale, BtnScale, 24, false);
    gf_setupButton(m_ui.btn_okay, BtnOk, 24, true);
    gf_setupButton(m_ui.btn_cancel, BtnCancel, 0, true);
    gf_setupButton(m_ui.btn_close, BtnClose, 0, true);
    const QString symbol = QString::fromUtf8(gf_unitSymbol(6));
    m_ui.lbl_rot_unit->setText(QString::fromUtf8(gf_unitSymbol(2)));
    for (QLabel* l : {m_ui.lbl_dis_unit1, m_ui.lbl_dis_unit2, m_ui.lbl_dis_unit3})
        l->setText(symbol);
    // Nine blanks keep the check boxes as wide as the axis buttons above them.
    const QString blanks(9, QLatin1Char(' '));
    for (QCheckBox* c : {m_ui.ckb_trsX, m_ui.ckb_trsY, m_ui.ckb_trsZ, m_ui.ckb_sclX, m_ui.ckb_sclY, m_ui.ckb_sclZ})
        c->setText(blanks);
    gf_setChildTooltips(this);
    // Comes last because it needs the buttons' texts and must win over any tooltip set above.
    // announce sends these tooltips out as the tool's title.
    for (QRadioButton* b : {m_ui.rdb_rotate, m_ui.rdb_translate, m_ui.rdb_scale})
        b->setToolTip(tr("三维%1变换").arg(b->text()));
}

void Transform3dToolUI::initStyles()
{
    gf_setChildHeights(this, kRowHeight);
    gf_setChildHeights(m_ui.gpb_menu, kRowHeight);
    for (QWidget* page : {m_ui.tab_rotate, m_ui.tab_translate, m_ui.tab_scale})
        gf_setChildHeights(page, kRowHeight);
    m_ui.gpb_menu->setStyleSheet(gf_groupBoxStyleSheet(0));
    m_ui.gpb_item->setStyleSheet(gf_groupBoxStyleSheet(0));
    const QIcon x(QStringLiteral(":/icons/X.png"));
    const QIcon y(QStringLiteral(":/icons/Y.png"));
    const QIcon z(QStringLiteral(":/icons/Z.png"));
    m_ui.rdb_rotX->setIcon(x);
    m_ui.rdb_rotY->setIcon(y);
    m_ui.rdb_rotZ->setIcon(z);
    m_ui.rdb_rotV->setIcon(QIcon(QStringLiteral(":/icons/part_spilt.png")));
    m_ui.rdb_rotV->setIconSize(QSize(24, 24));
    m_ui.ckb_trsX->setIcon(x);
    m_ui.ckb_trsY->setIcon(y);
    m_ui.ckb_trsZ->setIcon(z);
    m_ui.ckb_sclX->setIcon(x);
    m_ui.ckb_sclY->setIcon(y);
    m_ui.ckb_sclZ->setIcon(z);
}

void Transform3dToolUI::initConnects()
{
    // Bound to clicked and not toggled: a click on the mode already chosen also runs
    // execChangeType_ and resets the tool, while a setChecked from code does neither.
    for (QRadioButton* b : {m_ui.rdb_rotate, m_ui.rdb_translate, m_ui.rdb_scale})
        connect(b, &QRadioButton::clicked, this, [this] { execChangeType_(); });
    connect(m_ui.rdb_rotV, &QRadioButton::toggled, m_ui.txt_rot_vdir, &QLineEdit::setEnabled);
    const QCheckBox* trs[3] = {m_ui.ckb_trsX, m_ui.ckb_trsY, m_ui.ckb_trsZ};
    QDoubleSpinBox* dis[3] = {m_ui.spb_disX, m_ui.spb_disY, m_ui.spb_disZ};
    const QCheckBox* scl[3] = {m_ui.ckb_sclX, m_ui.ckb_sclY, m_ui.ckb_sclZ};
    QDoubleSpinBox* fac[3] = {m_ui.spb_sclX, m_ui.spb_sclY, m_ui.spb_sclZ};
    for (int i = 0; i < 3; ++i) {
        // Unchecking an axis only locks its field; nothing is sent to the operation until a value
        // changes.
        connect(trs[i], &QCheckBox::toggled, dis[i], &QWidget::setEnabled);
        connect(dis[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &Transform3dToolUI::execChangeDist_);
        connect(scl[i], &QCheckBox::toggled, fac[i], &QWidget::setEnabled);
        connect(fac[i], QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &Transform3dToolUI::execChangeScalar_);
    }
    // A click on a radio button passes checked as true, which execChangeAxis_ takes as the wish to
    // start again from angle 0.
    for (QRadioButton* b : {m_ui.rdb_rotX, m_ui.rdb_rotY, m_ui.rdb_rotZ, m_ui.rdb_rotV})
        connect(b, &QRadioButton::clicked, this, &Transform3dToolUI::execChangeAxis_);
    connect(m_ui.txt_rot_vdir, &QLineEdit::returnPressed, this, &Transform3dToolUI::execChangeUserAxis_);
    connect(m_ui.spb_rot_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &Transform3dToolUI::execChangeAngle_);
    // The lambda has this as its context object, so sender() inside execChangeAngle_ still names
    // the slider.
    connect(m_ui.sld_rot_angle, &QSlider::valueChanged, this, [this](int value) { execChangeAngle_(value); });
    connect(m_ui.btn_okay, &QPushButton::clicked, m_op, &Transform3D::execute);
    connect(m_ui.btn_cancel, &QPushButton::clicked, this, &Transform3dToolUI::resetTool);
    connect(m_ui.btn_close, &QPushButton::clicked, this, &Transform3dToolUI::toggleTool);
    connect(m_op, &Transform3D::syncData, this, &Transform3dToolUI::execSyncData_);
}

// Asked of the layout on each call, so it follows font and text changes, and the hidden menu box
// adds no height.
int Transform3dToolUI::fixedHeight() const
{
    return sizeHint().height();
}

// Walks the stack's button and page pairs. The cast holds as long as the constructor binds nothing
// but radio buttons; callers must allow for nullptr.
QRadioButton* Transform3dToolUI::checkedModeButton() const
{
    for (const StackWidgetUI::Binding& b : m_ui.stkw_trfm->bindings())
        if (b.first->isChecked())
            return static_cast<QRadioButton*>(b.first);
    return nullptr;
}

QIcon Transform3dToolUI::currentIcon() const
{
    const QRadioButton* b = checkedModeButton();
    return b ? b->icon() : QIcon();
}

void Transform3dToolUI::resetTool()
{
    m_op->clear();
    updateLayoutView(false);
}

void Transform3dToolUI::clickModeByCode(int code)
{
    QRadioButton* buttons[] = {m_ui.rdb_translate, m_ui.rdb_rotate, m_ui.rdb_scale};
    if (code < 71 || code > 73)
        return;
    // 71 gives index 0, move; 72 index 1, rotate; 73 index 2, scale. This order differs from that
    // of the buttons on the form. click() also works while the menu box is hidden and runs
    // execChangeType_ through clicked.
    buttons[code - 71]->click();
}

// Brings up the page of the checked mode, announces it and starts it afresh. Runs on a mode click,
// on each show and once from the constructor.
void Transform3dToolUI::execChangeType_()
{
    QRadioButton* b = checkedModeButton();
    if (b == nullptr)
        return;
    m_ui.stkw_trfm->setCurrentWidget(m_ui.stkw_trfm->checkedPage());
    announce(b);
    // The page's own handler runs first, so applyValues has received the new mode before resetTool
    // calls clear. Scaling restarts at 1.0 on the checked axes; a rotation passes false and so
    // leaves its angle fields alone here.
    if (b == m_ui.rdb_translate)
        execChangeDist_();
    else if (b == m_ui.rdb_scale)
        execChangeScalar_(1.0);
    else
        execChangeAxis_(false);
    resetTool();
}

// The argument is unused because all three distances are sent together, whichever box changed: X
// 5, Y 0, Z -2 go out as 5, 0, -2, 1.
void Transform3dToolUI::execChangeDist_(double)
{
    const float v[4] = {float(m_ui.spb_disX->value()), float(m_ui.spb_disY->value()), float(m_ui.spb_disZ->value()),
                        1.0f};
    m_op->applyValues(Transform3D::ModeMove, v);
}

// Scales all checked axes alike: the one value goes into each checked box and 1.0 into the others.
// With Z unchecked, 1.5 gives 1.5, 1.5, 1.0.
void Transform3dToolUI::execChangeScalar_(double value)
{
    const QCheckBox* checks[3] = {m_ui.ckb_sclX, m_ui.ckb_sclY, m_ui.ckb_sclZ};
    QDoubleSpinBox* boxes[3] = {m_ui.spb_sclX, m_ui.spb_sclY, m_ui.spb_sclZ};
    for (int i = 0; i < 3; ++i)
        setBlocked(boxes[i], checks[i]->isChecked() ? value : 1.0);
    // Read back from the boxes and not taken from value, so the operation gets what the boxes
    // show: 12 arrives as 9.999.
    const float v[4] = {float(m_ui.spb_sclX->value()), float(m_ui.spb_sclY->value()), float(m_ui.spb_sclZ->value()),
                        1.0f};
    m_op->applyValues(Transform3D::ModeScale, v);
}

// Shared by slider and spin box, so value is in tenths of a degree or in degrees depending on the
// sender. Slider 455 sets the box to 45.5, and 45.5 in the box sets the slider to 455.
void Transform3dToolUI::execChangeAngle_(double value)
{
    const QObject* from = sender();
    if (from == m_ui.sld_rot_angle)
        setBlocked(m_ui.spb_rot_angle, value / kSliderScale);
    else if (from == m_ui.spb_rot_angle)
        setBlocked(m_ui.sld_rot_angle, int(value * kSliderScale));
    // False keeps the angle just entered; true would zero it again.
    execChangeAxis_(false);
}

// Sends the chosen axis with the current angle; checked means a new axis was picked and the angle
// starts at 0.
void Transform3dToolUI::execChangeAxis_(bool checked)
{
    if (m_ui.rdb_rotX->isChecked())
        applyRotation(Transform3D::ModeRotate | Transform3D::HandleX, 1, 0, 0, checked);
    else if (m_ui.rdb_rotY->isChecked())
        applyRotation(Transform3D::ModeRotate | Transform3D::HandleY, 0, 1, 0, checked);
    else if (m_ui.rdb_rotZ->isChecked())
        applyRotation(Transform3D::ModeRotate | Transform3D::HandleZ, 0, 0, 1, checked);
    else if (m_ui.rdb_rotV->isChecked()) {
        // Emitting returnPressed makes the text field the sender, which is how execChangeUserAxis_
        // knows to zero the angle. The direct call keeps the angle, as the sender is then the
        // slider or spin box.
        if (checked)
            emit m_ui.txt_rot_vdir->returnPressed();
        else
            execChangeUserAxis_();
    }
}

void Transform3dToolUI::execChangeUserAxis_()
{
    std::vector<float> numbers;
    gf_parseRealList(numbers, m_ui.txt_rot_vdir->text().toStdString(), ' ');
    // Missing components count as 0 and those after the third are ignored, so "0 1" means the axis
    // 0, 1, 0. The padding also makes the three reads below valid for an empty field.
    numbers.resize(std::max<size_t>(numbers.size(), 3), 0.0f);
    double x = numbers[0], y = numbers[1], z = numbers[2];
    double scale = 1.0;
    // The factor is applied only when the result is 2; otherwise the axis keeps the length it was
    // typed with.
    if (gf_normalizeScale(scale, x * x + y * y + z * z, 1.0) == 2) {
        x *= scale;
        y *= scale;
        z *= scale;
    }
    // Tested after the scaling. A zero vector has no direction to turn about, so it is reported
    // and the operation keeps its former values.
    if (std::sqrt(x * x + y * y + z * z) < kMinAxisLength) {
        gf_sendMessage(tr("旋转轴向量无效"), true);
        return;
    }
    applyRotation(Transform3D::ModeRotate, float(x), float(y), float(z), sender() == m_ui.txt_rot_vdir);
}

void Transform3dToolUI::applyRotation(int mode, float x, float y, float z, bool resetAngle)
{
    // Must come before the angle is read below. Both fields are written silently, or each would
    // call back through execChangeAngle_.
    if (resetAngle) {
        setBlocked(m_ui.spb_rot_angle, 0.0);
        setBlocked(m_ui.sld_rot_angle, 0);
    }
    // Axis first, then the angle in degrees: Z at 90 degrees goes out as 0, 0, 1, 90.
    const float v[4] = {x, y, z, float(m_ui.spb_rot_angle->value())};
    m_op->applyValues(mode, v);
}

// Copies the operation's state into the page on show only; the fields of the other two pages stay
// as they are.
void Transform3dToolUI::execSyncData_()
{
    if (m_ui.rdb_translate->isChecked()) {
        setBlocked(m_ui.spb_disX, m_op->values.x);
        setBlocked(m_ui.spb_disY, m_op->values.y);
        setBlocked(m_ui.spb_disZ, m_op->values.z);
    } else if (m_ui.rdb_scale->isChecked()) {
        // Only values.x is used: it fills every checked axis, and execChangeScalar_ passes the
        // result on to applyValues again.
        execChangeScalar_(m_op->values.x);
    } else if (m_ui.rdb_rotate->isChecked()) {
        setBlocked(m_ui.spb_rot_angle, m_op->angle);
        setBlocked(m_ui.sld_rot_angle, int(double(m_op->angle) * kSliderScale));
        // The first handle flag found decides. With none set, as for an axis typed by the user,
        // the axis buttons stay as they are.
        QRadioButton* axis = nullptr;
        if (m_op->flags & Transform3D::HandleX)
            axis = m_ui.rdb_rotX;
        else if (m_op->flags & Transform3D::HandleY)
            axis = m_ui.rdb_rotY;
        else if (m_op->flags & Transform3D::HandleZ)
            axis = m_ui.rdb_rotZ;
        if (axis != nullptr) {
            // Silences only the newly checked button. The one the group unchecks still sends
            // toggled, so leaving rdb_rotV disables its text field.
            const QSignalBlocker block(axis);
            axis->setChecked(true);
        }
    }
}

void Transform3dToolUI::showEvent(QShowEvent* event)
{
    // Comes first: an end still waiting from the last hide would otherwise set
    // currentOperationType to 0 under the operation activated on the next line.
    m_wait->cancel();
    m_op->activate();
    event->accept();
    execChangeType_();
    // The first columns of the three pages line up with the mode buttons. The mode row is
    // hidden, so its buttons keep whatever width a layout pass of the hidden row left them
    // (narrower than the X button, whose icon was cut in half): their asked width counts then,
    // and no column is made narrower than it asks.
    const std::initializer_list<QWidget*> columns{m_ui.rdb_rotX, m_ui.ckb_trsX, m_ui.ckb_trsY, m_ui.ckb_trsZ,
                                                  m_ui.ckb_sclX, m_ui.ckb_sclY, m_ui.ckb_sclZ};
    int w = m_ui.rdb_rotate->isVisible() ? m_ui.rdb_rotate->width() : m_ui.rdb_rotate->sizeHint().width();
    for (QWidget* c : columns)
        w = std::max(w, c->sizeHint().width());
    // rdb_rotX stands for all seven, since they get the same width together. Once it is fixed at
    // w, later shows skip the loop.
    if (w != m_ui.rdb_rotX->width() || m_ui.rdb_rotX->minimumWidth() != w) {
        for (QWidget* c : columns)
            c->setFixedWidth(w);
    }
    updateLayoutView(true);
}

// The end may run well after the tool has been hidden, so the lambda captures nothing and touches
// only shared state. m_wait is a child of the tool, so a waiting end goes away with it.
void Transform3dToolUI::hideEvent(QHideEvent* event)
{
    event->accept();
    m_wait->endWhenIdle([] {
        bvk::PartsManager::setColorMode(0);
        // Only the id: the shared pick state belongs to whichever operation comes next.
        bvk::currentOperationType = 0;
        updateLayoutView(true);
    });
}

void Transform3dToolUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    // The first of two runs: ToolUI_Interface::event calls initTexts again once the child widgets
    // have handled the change.
    case QEvent::LanguageChange: initTexts(); break;
    case QEvent::FontChange: ensurePolished(); break;
    default: QWidget::changeEvent(event); break;
    }
}
