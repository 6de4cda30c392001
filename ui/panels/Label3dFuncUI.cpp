/*
 * Keeps the label widgets and the shared FuncSettings values in step, and has the label operation
 * follow them. The constructor copies the settings into the widgets; after that the flow runs the
 * other way, with refresh writing the widgets back before the text mesh and the labels are
 * rebuilt. Editing the text or pressing Return calls refresh, while a click on sunken or raised
 * goes through execChangeTextColor_, which stores that one choice and updates the colour without a
 * rebuild. The caption of the font button is where the chosen family waits until refresh reads it.
 */
#include "ui/panels/Label3dFuncUI.h"

#include "foundation/WorkSettings.h"
#include "operations/LabelPart3D.h"
#include "foundation/DateUnitColor.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/Pickers.h"
#include "ui/state/AppState.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The row layout has no parent yet while it is being filled, so each widget takes the panel as its
// parent here and is owned by it from the start.
template <class W>
W* rowWidget(QHBoxLayout* row, QWidget* panel, const char* name)
{
    auto* w = new W(panel);
    w->setObjectName(QString::fromLatin1(name));
    row->addWidget(w);
    return w;
}

} // namespace

// Plain pointers only: the widgets belong to the panel as their Qt parent, so deleting the Form
// leaves them alive until the panel's base destructor removes them.
struct Label3dFuncUI::Form {
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* txt_label = nullptr;
    QLabel* label_2 = nullptr;
    QPushButton* btn_font = nullptr;
    QPushButton* btn_bold = nullptr;
    QPushButton* btn_italic = nullptr;
    QLabel* label_3 = nullptr;
    QDoubleSpinBox* spb_depth = nullptr;
    QLabel* lbl_mm = nullptr;
    QRadioButton* rdb_sunken = nullptr;
    QRadioButton* rdb_raised = nullptr;
    QPushButton* btn_color = nullptr;

    void setupUi(QWidget* panel)
    {
        gridLayout = new QGridLayout(panel);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        label = gf_addFormWidget<QLabel>(gridLayout, panel, "label", 0, 0);
        txt_label = gf_addFormWidget<QLineEdit>(gridLayout, panel, "txt_label", 0, 1);
        label_2 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_2", 1, 0);
        auto* fontRow = new QHBoxLayout;
        btn_font = rowWidget<QPushButton>(fontRow, panel, "btn_font");
        btn_bold = rowWidget<QPushButton>(fontRow, panel, "btn_bold");
        btn_italic = rowWidget<QPushButton>(fontRow, panel, "btn_italic");
        fontRow->setStretch(0, 1);
        gridLayout->addLayout(fontRow, 1, 1);
        label_3 = gf_addFormWidget<QLabel>(gridLayout, panel, "label_3", 2, 0);
        auto* depthRow = new QHBoxLayout;
        spb_depth = rowWidget<QDoubleSpinBox>(depthRow, panel, "spb_depth");
        lbl_mm = rowWidget<QLabel>(depthRow, panel, "lbl_mm");
        rdb_sunken = rowWidget<QRadioButton>(depthRow, panel, "rdb_sunken");
        rdb_raised = rowWidget<QRadioButton>(depthRow, panel, "rdb_raised");
        btn_color = rowWidget<QPushButton>(depthRow, panel, "btn_color");
        gridLayout->addLayout(depthRow, 2, 1);
        btn_bold->setText(QStringLiteral("B"));
        QFont bold = btn_bold->font();
        bold.setWeight(QFont::Bold);
        btn_bold->setFont(bold);
        btn_italic->setText(QStringLiteral("I"));
        QFont italic = btn_italic->font();
        italic.setItalic(true);
        btn_italic->setFont(italic);
        btn_bold->setCheckable(true);
        btn_italic->setCheckable(true);
        spb_depth->setDecimals(2);
        // setValue clamps to this range, so a stored depth of 0 is shown as 0.01 and one of 120 as
        // 99.99. The setting itself changes only when refresh writes the shown value back.
        spb_depth->setRange(0.01, 99.99);
        spb_depth->setSingleStep(1.0);
        rdb_sunken->setChecked(true);
        retranslateUi(panel);
        QMetaObject::connectSlotsByName(panel);
    }
    // The source strings are also the lookup keys and the fallback when no translation is loaded,
    // so editing one here cuts it off from its translations.
    void retranslateUi(QWidget*)
    {
        label_3->setText(QCoreApplication::translate("Label3dFuncUI", "深度"));
        rdb_sunken->setText(QCoreApplication::translate("Label3dFuncUI", "内凹"));
        rdb_raised->setText(QCoreApplication::translate("Label3dFuncUI", "外凸"));
        label_2->setText(QCoreApplication::translate("Label3dFuncUI", "字体"));
        label->setText(QCoreApplication::translate("Label3dFuncUI", "标签"));
    }
};

// operation is set first because label() and the slots go through it. The settings are loaded only
// after setupUi has made the widgets and their ranges.
Label3dFuncUI::Label3dFuncUI(QWidget* parent) : FuncUI_Interface(parent), ui(new Form)
{
    operation = bvk::LabelPart3D::instance(nullptr);
    ui->setupUi(this);
    buildPanel();
    const FuncSettings& settings = FuncSettings::instance();
    gf_showFont(ui->btn_font, nullptr, QFont(gf_installedFontFamily(settings.label_font)));
    // setText does not emit textEdited, so loading the stored text cannot start a refresh that
    // would write half-loaded widgets over the settings.
    ui->txt_label->setText(settings.label_text);
    ui->spb_depth->setValue(double(settings.label_depth));
    ui->btn_bold->setChecked(settings.label_bold);
    ui->btn_italic->setChecked(settings.label_italic);
    (settings.label_sunken ? ui->rdb_sunken : ui->rdb_raised)->setChecked(true);
    // setChecked emits no clicked signal, so the colour button is brought up to date by a direct
    // call. It must follow the line that checks the stored radio, because the slot writes the
    // radio's state back to the settings.
    execChangeTextColor_();
}

Label3dFuncUI::~Label3dFuncUI()
{
    delete ui;
}

// The cast is unchecked; it holds because the constructor stores a LabelPart3D in operation.
bvk::LabelPart3D* Label3dFuncUI::label() const
{
    return static_cast<bvk::LabelPart3D*>(operation);
}

void Label3dFuncUI::initTexts()
{
    ui->lbl_mm->setText(QString::fromUtf8(gf_unitSymbol(6)));
    gf_setChildTooltips(this);
}

void Label3dFuncUI::initStyles()
{
    for (QPushButton* button : {ui->btn_bold, ui->btn_italic, ui->btn_color})
        button->setFixedWidth(40);
}

void Label3dFuncUI::initConnects()
{
    connect(ui->btn_font, &QPushButton::clicked, this, &Label3dFuncUI::execChangeFont_);
    connect(ui->rdb_raised, &QRadioButton::clicked, this, &Label3dFuncUI::execChangeTextColor_);
    connect(ui->rdb_sunken, &QRadioButton::clicked, this, &Label3dFuncUI::execChangeTextColor_);
    // Return refreshes even when the text is unchanged, so it also picks up a new font, depth,
    // bold or italic.
    connect(ui->txt_label, &QLineEdit::returnPressed, this, [this] { refresh(); });
    // The label engraves the text the field shows, typed with or without Return.
    connect(ui->txt_label, &QLineEdit::textEdited, this, [this] { refresh(); });
}

void Label3dFuncUI::execChangeFont_()
{
    // Only the family is kept, and only by the next refresh.
    QFont font(FuncSettings::instance().label_font);
    gf_pickFont(ui->btn_font, nullptr, font);
}

// Reads the sunken radio only, since raised is simply its opposite. The view is updated only when
// the operation holds something to show.
void Label3dFuncUI::execChangeTextColor_()
{
    const bool sunken = ui->rdb_sunken->isChecked();
    FuncSettings::instance().label_sunken = sunken;
    gf_setColorButton(ui->btn_color, pickColour(sunken), 0);
    if (!label()->isEmpty())
        updateLayoutView(false);
}

void Label3dFuncUI::refresh()
{
    FuncSettings& settings = FuncSettings::instance();
    // The caption is the family name itself, so any other text put on this button would be stored
    // as the font.
    settings.label_font = ui->btn_font->text();
    settings.label_text = ui->txt_label->text();
    // The float loses digits, but two decimals hide it: 2.35 is stored as about 2.3499999 and is
    // shown as 2.35 again when loaded.
    settings.label_depth = float(ui->spb_depth->value());
    settings.label_bold = ui->btn_bold->isChecked();
    settings.label_italic = ui->btn_italic->isChecked();
    settings.label_sunken = ui->rdb_sunken->isChecked();
    // buildTextMesh takes no arguments and works from the shared settings, so they must all be
    // written before it; the labels come last so that they use the new mesh.
    bvk::LabelPart3D::buildTextMesh();
    label()->rebuildLabels();
}

void Label3dFuncUI::changeEvent(QEvent* event)
{
    handleChange(event, [this] { ui->retranslateUi(this); });
}
