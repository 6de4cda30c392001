/*
 * Turns the panel's choice of measurement into a mode of the shared measuring operation and shows
 * what it reports. One of five radios is active; execChangeOption_ enables its combos and calls
 * the matching handler, which resets the panel before it sets the mode. The operation answers
 * through its sync signals, which carry only flags saying which picks are done; the slots mark the
 * status labels and then fetch the text with showResult. Information and thickness share one
 * signal, as do distance and angle, so those slots look at the radios to find their labels.
 */
#include "ui/panels/Measure3dFuncUI.h"

#include "operations/MeasurePart3D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/StyleSheetBuilder.h"
#include "ui/kit/StyleSheets.h"
#include "ui/panels/Extract3dFuncUI.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// One row of the circle combo. kind is stored as the item's data and handed to the operation, so
// rows can be reordered without changing what a choice means.
struct CircleKindEntry {
    int kind;
    const char* text;
    const char* icon;
};

// QT_TRANSLATE_NOOP only marks the texts for extraction; fillCircleKinds translates them each time
// it runs, so they follow the current language. A new kind also needs its own hint in
// execChangeCirc_, which tests these numbers.
const CircleKindEntry kCircleKinds[] = {
    {1, QT_TRANSLATE_NOOP("Measure3dFuncUI", "三点"), "pick_point3"},
    {8, QT_TRANSLATE_NOOP("Measure3dFuncUI", "圆柱面"), "pick_cylnd"},
    {16, QT_TRANSLATE_NOOP("Measure3dFuncUI", "球面"), "pick_ball"},
};

// Reads the kind from the item's data, not its position. A combo without a current item gives an
// invalid QVariant and so 0.
int kindOf(const QComboBox* combo)
{
    return combo->currentData().toInt();
}

} // namespace

// The panel owns the widgets through Qt parentage; this struct holds only pointers to them, and
// the destructor frees just the struct.
struct Measure3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QRadioButton* rdb_info = nullptr;
    QComboBox* cmb_info = nullptr;
    QLabel* lbl_deg = nullptr;
    QDoubleSpinBox* spb_angle = nullptr;
    QLabel* lbl_info = nullptr;
    QRadioButton* rdb_dist = nullptr;
    QComboBox* cmb_dist_beg = nullptr;
    QLabel* lbl_dist_beg = nullptr;
    QComboBox* cmb_dist_end = nullptr;
    QLabel* lbl_dist_end = nullptr;
    QRadioButton* rdb_angl = nullptr;
    QComboBox* cmb_angl_beg = nullptr;
    QLabel* lbl_angl_beg = nullptr;
    QComboBox* cmb_angl_end = nullptr;
    QLabel* lbl_angl_end = nullptr;
    QRadioButton* rdb_circ = nullptr;
    QComboBox* cmb_circ = nullptr;
    QLabel* lbl_circ_1st = nullptr;
    QLabel* lbl_circ_2nd = nullptr;
    QLabel* lbl_circ_3rd = nullptr;
    QLabel* label = nullptr;
    QRadioButton* rdb_thick = nullptr;
    QComboBox* cmb_thick = nullptr;
    QLabel* lbl_thick = nullptr;
    QLabel* lbl_title = nullptr;
    QPlainTextEdit* txt_result = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        rdb_info = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_info", 0, 0);
        cmb_info = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_info", 0, 1);
        lbl_deg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_deg", 0, 2);
        spb_angle = gf_addFormWidget<QDoubleSpinBox>(gridLayout, panel, "spb_angle", 0, 3);
        lbl_info = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_info", 0, 4);
        rdb_dist = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_dist", 1, 0);
        cmb_dist_beg = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_dist_beg", 1, 1);
        lbl_dist_beg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_dist_beg", 1, 2);
        cmb_dist_end = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_dist_end", 1, 3);
        lbl_dist_end = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_dist_end", 1, 4);
        rdb_angl = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_angl", 2, 0);
        cmb_angl_beg = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_angl_beg", 2, 1);
        lbl_angl_beg = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_angl_beg", 2, 2);
        cmb_angl_end = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_angl_end", 2, 3);
        lbl_angl_end = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_angl_end", 2, 4);
        rdb_circ = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_circ", 3, 0);
        cmb_circ = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_circ", 3, 1);
        auto* ticks = new QHBoxLayout;
        ticks->setContentsMargins(0, 0, 0, 0);
        // The list holds the addresses of the members, so each new label is stored in the Form
        // through slot. They sit in one row layout because the grid has too few columns for them
        // beside the combo.
        for (auto* slot : {&lbl_circ_1st, &lbl_circ_2nd, &lbl_circ_3rd, &label}) {
            *slot = new QLabel(panel);
            ticks->addWidget(*slot);
        }
        lbl_circ_1st->setObjectName(QStringLiteral("lbl_circ_1st"));
        lbl_circ_2nd->setObjectName(QStringLiteral("lbl_circ_2nd"));
        lbl_circ_3rd->setObjectName(QStringLiteral("lbl_circ_3rd"));
        label->setObjectName(QStringLiteral("label"));
        // Starts in column 2 and spans three columns, the space that the second combo and the
        // status labels take in the rows above.
        gridLayout->addLayout(ticks, 3, 2, 1, 3);
        rdb_thick = gf_addFormWidget<QRadioButton>(gridLayout, panel, "rdb_thick", 4, 0);
        cmb_thick = gf_addFormWidget<QComboBox>(gridLayout, panel, "cmb_thick", 4, 1);
        lbl_thick = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_thick", 4, 2);
        lbl_title = gf_addFormWidget<QLabel>(gridLayout, panel, "lbl_title", 5, 0);
        txt_result = new QPlainTextEdit(panel);
        txt_result->setObjectName(QStringLiteral("txt_result"));
        gridLayout->addWidget(txt_result, 5, 1, 1, 4);
        // Columns 1 and 3 hold the combos and share the spare width equally; the radios and status
        // labels keep to what they need.
        gridLayout->setColumnStretch(1, 1);
        gridLayout->setColumnStretch(3, 1);
        lbl_dist_beg->setAlignment(Qt::AlignCenter);
        lbl_angl_beg->setAlignment(Qt::AlignCenter);
        lbl_title->setAlignment(Qt::AlignCenter);
        spb_angle->setDecimals(1);
        spb_angle->setRange(0.0, 89.9);
        txt_result->setReadOnly(true);
        txt_result->setFrameShape(QFrame::Box);
        txt_result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The radios share the panel as parent and so exclude each other. Checking one here means
        // a mode is always chosen when the constructor calls execChangeOption_.
        rdb_info->setChecked(true);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    void retranslateUi(QWidget*)
    {
        rdb_dist->setText(QCoreApplication::translate("Measure3dFuncUI", "距离"));
        rdb_circ->setText(QCoreApplication::translate("Measure3dFuncUI", "半径"));
        rdb_info->setText(QCoreApplication::translate("Measure3dFuncUI", "信息"));
        rdb_angl->setText(QCoreApplication::translate("Measure3dFuncUI", "夹角"));
        rdb_thick->setText(QCoreApplication::translate("Measure3dFuncUI", "壁厚"));
        lbl_title->setText(QCoreApplication::translate("Measure3dFuncUI", "结果"));
    }
};

// execChangeOption_ comes last because it reads the radios and combos and writes the resulting
// mode to operation, so both must be in place by then.
Measure3dFuncUI::Measure3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::MeasurePart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    execChangeOption_();
}

Measure3dFuncUI::~Measure3dFuncUI()
{
    delete ui;
}

// Unchecked cast, valid because the constructor puts a MeasurePart3D in operation.
bvk::MeasurePart3D* Measure3dFuncUI::measure() const
{
    return static_cast<bvk::MeasurePart3D*>(operation);
}

// Refills the combo without losing the user's choice. With index 2 selected, clear drops it to -1
// and the first addItem moves it to 0, so the saved 2 is set again at the end; on the first fill
// the saved index is -1 and becomes 0.
void Measure3dFuncUI::fillCircleKinds(QComboBox* combo)
{
    if (!combo)
        return;
    const int current = combo->currentIndex();
    // Without the blocker, each of those index changes would reach execChangeCirc_, which resets
    // the panel and would throw away a measurement in progress.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const CircleKindEntry& kind : kCircleKinds)
        combo->addItem(QIcon(gf_iconResource(QString::fromLatin1(kind.icon))),
                       QCoreApplication::translate("Measure3dFuncUI", kind.text), kind.kind);
    combo->setCurrentIndex(current < 0 ? 0 : current);
}

// The combos are filled before the legend is built, because the legend takes its word for a point
// from the first item of cmb_info. It also borrows the radio captions, so retranslateUi must have
// set those first for the legend to match the language on the buttons.
void Measure3dFuncUI::initTexts()
{
    Extract3dFuncUI::setupAngleBox(ui->lbl_deg, ui->spb_angle, 89.9);
    Extract3dFuncUI::fillPickKinds(ui->cmb_info, PICK_POINT | PICK_LINE | PICK_FACE | PICK_PLANE | PICK_CURVE);
    Extract3dFuncUI::fillPickKinds(ui->cmb_dist_beg, PICK_POINT | PICK_LINE | PICK_PLANE);
    Extract3dFuncUI::fillPickKinds(ui->cmb_dist_end, PICK_POINT | PICK_LINE | PICK_PLANE);
    // An angle needs a direction on both sides, so points are offered for distance but not here.
    Extract3dFuncUI::fillPickKinds(ui->cmb_angl_beg, PICK_LINE | PICK_PLANE);
    Extract3dFuncUI::fillPickKinds(ui->cmb_angl_end, PICK_LINE | PICK_PLANE);
    Extract3dFuncUI::fillPickKinds(ui->cmb_thick, PICK_FACE | PICK_PLANE | PICK_CURVE);
    fillCircleKinds(ui->cmb_circ);
    const QString legend =
        QStringLiteral("P(x,y,z)=") + ui->cmb_info->itemText(0) + QStringLiteral("(mm), C(x,y,z)=") + tr("圆心坐标") +
        QStringLiteral("(mm), N(x,y,z)=") + tr("法向量") + QStringLiteral(", F(a,b,c,d)=") + tr("平面方程") +
        QLatin1Char('\n') + QStringLiteral("SA=") + tr("表面积") + QStringLiteral("(mm^2), D=") + ui->rdb_dist->text() +
        QStringLiteral("(mm), PD=") + tr("垂直距离") + QStringLiteral("(mm), A=") + ui->rdb_angl->text() +
        QStringLiteral("(°), R=") + ui->rdb_circ->text() + QStringLiteral("(mm)") + QLatin1Char('\n') +
        QStringLiteral("⊥(x,y,z)=") + tr("垂直法向量") + QStringLiteral(", WT=") + ui->rdb_thick->text() +
        QStringLiteral("(mm), Z=") + tr("最小 Z 坐标") + QStringLiteral("(mm)");
    ui->txt_result->setToolTip(legend);
    ui->lbl_title->setToolTip(legend);
    gf_setChildTooltips(this);
}

void Measure3dFuncUI::initStyles()
{
    StyleSheetBuilder font(QStringLiteral("QPlainTextEdit"));
    font.beginRule();
    font.addFont(gf_styleWord(0), 20);
    font.endRule();
    // The font rule is appended after the general sheet because, between rules of equal weight,
    // the later one wins in a Qt style sheet.
    ui->txt_result->setStyleSheet(gf_lineEditStyleSheet(QStringLiteral("QPlainTextEdit")) + font.sheet);
    for (QLabel* status : {ui->lbl_info, ui->lbl_dist_beg, ui->lbl_dist_end, ui->lbl_angl_beg, ui->lbl_angl_end,
                           ui->lbl_circ_1st, ui->lbl_circ_2nd, ui->lbl_circ_3rd, ui->lbl_thick})
        stylePickRow(nullptr, nullptr, status, false, false);
}

void Measure3dFuncUI::initConnects()
{
    connect(measure(), &bvk::MeasurePart3D::syncInfo, this, &Measure3dFuncUI::execSyncInfo_);
    connect(measure(), &bvk::MeasurePart3D::syncDist, this, &Measure3dFuncUI::execSyncDist_);
    connect(measure(), &bvk::MeasurePart3D::syncCirc, this, &Measure3dFuncUI::execSyncCirc_);
    // The lambda holds a copy of the operation pointer and has the operation as its context
    // object, so Qt drops the connection when the operation goes. A new angle is passed straight
    // on without a reset.
    connect(ui->spb_angle, QOverload<double>::of(&QDoubleSpinBox::valueChanged), operation,
            [op = operation](double value) { op->setAngle(float(value)); });
    // clicked also fires for a radio that is already on, so clicking the current mode again starts
    // its measurement afresh.
    for (QRadioButton* radio : {ui->rdb_info, ui->rdb_dist, ui->rdb_angl, ui->rdb_circ, ui->rdb_thick})
        connect(radio, &QRadioButton::clicked, this, &Measure3dFuncUI::execChangeOption_);
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->cmb_info, changed, this, &Measure3dFuncUI::execChangeInfo_);
    connect(ui->cmb_circ, changed, this, &Measure3dFuncUI::execChangeCirc_);
    // Both ends use the same slot, since it ignores the index it gets and reads the two combos
    // itself.
    connect(ui->cmb_dist_beg, changed, this, &Measure3dFuncUI::execChangeDist_);
    connect(ui->cmb_dist_end, changed, this, &Measure3dFuncUI::execChangeDist_);
    connect(ui->cmb_angl_beg, changed, this, &Measure3dFuncUI::execChangeAngle_);
    connect(ui->cmb_angl_end, changed, this, &Measure3dFuncUI::execChangeAngle_);
    connect(ui->cmb_thick, changed, this, &Measure3dFuncUI::execChangeThick_);
}

// The width follows the layout, while the preferred height is a constant 260 whatever the rows ask
// for.
QSize Measure3dFuncUI::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), 260);
}

// Drops what the operation still holds when the panel appears, then evens out two widgets of the
// first grid column. With width hints of 60 and 48 both are fixed at 60. Fixing a width does not
// alter sizeHint, so the hints can be compared afresh at each show.
void Measure3dFuncUI::showEvent(QShowEvent* event)
{
    operation->clear();
    event->accept();
    const int circle = ui->rdb_circ->sizeHint().width();
    const int title = ui->lbl_title->sizeHint().width();
    if (circle != title) {
        ui->rdb_circ->setFixedWidth(std::max(circle, title));
        ui->lbl_title->setFixedWidth(std::max(circle, title));
    }
}

// Sends the panel's mode to the operation again after activating it, which also empties the status
// labels and the result through the handler's reset.
void Measure3dFuncUI::activate()
{
    operation->activate();
    execChangeOption_();
}

// Returns the panel and the operation to a state with no picks. Each mode handler calls this
// first, so picks made for one mode are not carried into the next.
void Measure3dFuncUI::reset()
{
    for (QLabel* status : {ui->lbl_info, ui->lbl_thick, ui->lbl_dist_beg, ui->lbl_dist_end, ui->lbl_angl_beg,
                           ui->lbl_angl_end})
        setPickStatus(status, false);
    // This call also runs showResult, which writes the operation's current text into the result
    // box. The box is therefore emptied last; done earlier, the old result would come back.
    execSyncCirc_(false, false, false);
    operation->clear();
    ui->txt_result->setPlainText(QString());
}

// Only the combos of the chosen mode stay enabled. The handlers ignore their index argument, so
// the 0 passed to them selects nothing; the final branch needs no test because thickness is the
// one radio left.
void Measure3dFuncUI::execChangeOption_()
{
    ui->cmb_info->setEnabled(ui->rdb_info->isChecked());
    ui->cmb_circ->setEnabled(ui->rdb_circ->isChecked());
    ui->cmb_dist_beg->setEnabled(ui->rdb_dist->isChecked());
    ui->cmb_dist_end->setEnabled(ui->rdb_dist->isChecked());
    ui->cmb_angl_beg->setEnabled(ui->rdb_angl->isChecked());
    ui->cmb_angl_end->setEnabled(ui->rdb_angl->isChecked());
    ui->cmb_thick->setEnabled(ui->rdb_thick->isChecked());
    if (ui->rdb_info->isChecked())
        execChangeInfo_(0);
    else if (ui->rdb_dist->isChecked())
        execChangeDist_(0);
    else if (ui->rdb_angl->isChecked())
        execChangeAngle_(0);
    else if (ui->rdb_circ->isChecked())
        execChangeCirc_(0);
    else
        execChangeThick_(0);
}

// The reset comes first so that it cannot undo the new mode. applyPickKind then passes the combo's
// kind on with the angle box and the operation, and setInfoMode tells the operation what to
// report.
void Measure3dFuncUI::execChangeInfo_(int index)
{
    Q_UNUSED(index);
    reset();
    Extract3dFuncUI::applyPickKind(ui->cmb_info, ui->spb_angle, operation);
    measure()->setInfoMode(kindOf(ui->cmb_info));
}

// The final true marks a distance; execChangeAngle_ makes the same call with false. Both report
// through syncDist.
void Measure3dFuncUI::execChangeDist_(int index)
{
    Q_UNUSED(index);
    reset();
    measure()->setTwoPickMode(kindOf(ui->cmb_dist_beg), kindOf(ui->cmb_dist_end), true);
}

void Measure3dFuncUI::execChangeAngle_(int index)
{
    Q_UNUSED(index);
    reset();
    measure()->setTwoPickMode(kindOf(ui->cmb_angl_beg), kindOf(ui->cmb_angl_end), false);
}

void Measure3dFuncUI::execChangeThick_(int index)
{
    Q_UNUSED(index);
    reset();
    Extract3dFuncUI::applyPickKind(ui->cmb_thick, ui->spb_angle, operation);
    measure()->setThickMode(kindOf(ui->cmb_thick));
}

// The hint is written after reset, which would otherwise wipe it, and stays until the first
// syncCirc replaces it with the result text. For kinds 8 and 16 the %1 becomes the combo's own
// item text, so with 8 the hint names the cylinder in the current language.
void Measure3dFuncUI::execChangeCirc_(int index)
{
    Q_UNUSED(index);
    reset();
    const int kind = kindOf(ui->cmb_circ);
    measure()->setCircleMode(kind);
    if (kind == 1)
        ui->txt_result->setPlainText(tr("选择测量圆形上任意三个不同的点"));
    else if (kind == 8 || kind == 16)
        ui->txt_result->setPlainText(tr("选择%1上任意三个两两不平行的平面").arg(ui->cmb_circ->currentText()));
}

// The signals bring no text, so the whole result is fetched again from the operation each time and
// replaces what was shown, including a hint.
void Measure3dFuncUI::showResult()
{
    ui->txt_result->setPlainText(measure()->resultText());
}

// Serves both information and thickness: if the information radio is off, the flag is taken to
// belong to thickness.
void Measure3dFuncUI::execSyncInfo_(bool isOk)
{
    setPickStatus(ui->rdb_info->isChecked() ? ui->lbl_info : ui->lbl_thick, isOk);
    showResult();
}

// Serves distance and angle in the same way, with the distance radio deciding which pair of labels
// is marked.
void Measure3dFuncUI::execSyncDist_(bool isBeg, bool isEnd)
{
    const bool dist = ui->rdb_dist->isChecked();
    setPickStatus(dist ? ui->lbl_dist_beg : ui->lbl_angl_beg, isBeg);
    setPickStatus(dist ? ui->lbl_dist_end : ui->lbl_angl_end, isEnd);
    showResult();
}

// Called by the operation as picks come in and by reset with three false flags; in both cases it
// rewrites the result box too.
void Measure3dFuncUI::execSyncCirc_(bool is1st, bool is2nd, bool is3rd)
{
    setPickStatus(ui->lbl_circ_1st, is1st);
    setPickStatus(ui->lbl_circ_2nd, is2nd);
    setPickStatus(ui->lbl_circ_3rd, is3rd);
    showResult();
}

// retranslateUi renews only the radio captions and the title; the combo items and the legend are
// made in initTexts.
void Measure3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
