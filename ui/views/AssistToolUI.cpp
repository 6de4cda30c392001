/*
 * Builds a two-page tool panel: one page moves the selected parts, the other edits scan-path
 * colours. The constant tables describe the colour page row by row, and setupUi, initTexts and the
 * constructor walk them to create the widgets, their tooltips and the map from button to colour
 * setting. Colour edits write straight into SliceSettings through that map and then ask the slicer
 * to refresh its scan fields. Moves find their direction from the button that sent the signal, and
 * the arrow keys take the same route by emitting that button's signal.
 */
#include "ui/views/AssistToolUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/WorkSettings.h"
#include "scene/Layout3D.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StyleSheetBuilder.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// One row of the colour page. The region label sits on the row that names the region; the
// tooltip names the region the line kind belongs to, which may be a label on another row.
struct ColourRow {
    const char* glyphName;
    const char* glyph;
    // Pointers to members let a constant table name widgets before a Form exists; they are
    // resolved later as m_ui->*row.button.
    QPushButton* AssistToolUI::Form::*button;
    const char* buttonName;
    // Resolved against the SliceSettings instance in the constructor, giving the address that the
    // button edits.
    uint32_t SliceSettings::*setting;
    QLabel* AssistToolUI::Form::*tipRegion;
    int lineKind; // -1: the tooltip names no line kind
};

using F = AssistToolUI::Form;

// The position in the table is the grid row, so moving an entry moves its glyph and button. The
// rows of kRegionLabels must then be adjusted too, and the loop in setupUi counts on 13 entries.
const ColourRow kColourRows[13] = {
    {"lbl_tab_1", "--", &F::btn_2d_init, "btn_2d_init", &SliceSettings::init_hatch, &F::lbl_init, -1},
    {"lbl_tab_2", "┬", &F::btn_2d_sprt_outer, "btn_2d_sprt_outer", &SliceSettings::sprt_outer, &F::lbl_suprt, 5},
    {"lbl_tab_13", "└", &F::btn_2d_sprt_hatch, "btn_2d_sprt_hatch", &SliceSettings::sprt_hatch, &F::lbl_suprt, 0},
    {"lbl_tab_3", "┌", &F::btn_2d_part_outer, "btn_2d_part_outer", &SliceSettings::nrml_outer, &F::lbl_nrml, 6},
    {"lbl_tab_4", "┼", &F::btn_2d_part_inner, "btn_2d_part_inner", &SliceSettings::nrml_inner, &F::lbl_nrml, 10},
    {"lbl_tab_5", "└", &F::btn_2d_part_hatch, "btn_2d_part_hatch", &SliceSettings::nrml_hatch, &F::lbl_nrml, 0},
    {"lbl_tab_10", "--", &F::btn_2d_part_heart, "btn_2d_part_heart", &SliceSettings::nrml_heart, &F::lbl_heart, -1},
    {"lbl_tab_11", "┌", &F::btn_2d_up_outer, "btn_2d_up_outer", &SliceSettings::upsk_outer, &F::lbl_upskn, 6},
    {"lbl_tab_6", "┼", &F::btn_2d_up_inner, "btn_2d_up_inner", &SliceSettings::upsk_inner, &F::lbl_upskn, 10},
    {"lbl_tab_7", "└", &F::btn_2d_up_hatch, "btn_2d_up_hatch", &SliceSettings::upsk_hatch, &F::lbl_upskn, 0},
    {"lbl_tab_12", "┌", &F::btn_2d_down_outer, "btn_2d_down_outer", &SliceSettings::dwsk_outer, &F::lbl_dwskn, 6},
    {"lbl_tab_8", "┼", &F::btn_2d_down_inner, "btn_2d_down_inner", &SliceSettings::dwsk_inner, &F::lbl_dwskn, 10},
    {"lbl_tab_9", "└", &F::btn_2d_down_hatch, "btn_2d_down_hatch", &SliceSettings::dwsk_hatch, &F::lbl_dwskn, 0},
};

// The region labels with the row they sit on, in region type order 0 to 5.
struct RegionLabel {
    QLabel* AssistToolUI::Form::*label;
    const char* name;
    int row;
};
// The order is that of the region types, not of the rows: initTexts uses the index as the type.
// That is why lbl_heart comes last although it sits on row 6.
const RegionLabel kRegionLabels[6] = {
    {&F::lbl_init, "lbl_init", 0},   {&F::lbl_suprt, "lbl_suprt", 1}, {&F::lbl_nrml, "lbl_nrml", 4},
    {&F::lbl_upskn, "lbl_upskn", 8}, {&F::lbl_dwskn, "lbl_dwskn", 11}, {&F::lbl_heart, "lbl_heart", 6},
};

// Red is the low byte. 0x80FF8000 gives red 0, green 128, blue 255; its alpha of 128 is dropped,
// so a colour stored as see-through still shows solid on its button.
QColor opaqueColour(uint32_t rgba)
{
    return QColor(int(rgba & 0xff), int((rgba >> 8) & 0xff), int((rgba >> 16) & 0xff), 255);
}

QPushButton* arrowButton(QWidget* page, const char* name, const char* icon, int width)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setFixedSize(width, 35);
    button->setIconSize(QSize(30, 30));
    return button;
}

} // namespace

AssistToolUI::AssistToolUI(QWidget* parent) : QStackedWidget(parent), m_ui(new Form)
{
    setupUi();
    // Runs after setupUi, since the buttons are the keys, and before initStyles and initConnects,
    // which walk the map. The values point into the settings instance itself, so no copy has to be
    // written back.
    for (const ColourRow& row : kColourRows)
        m_colors[m_ui->*row.button] = &(SliceSettings::instance().*row.setting);
    initStyles();
    initTexts();
    initConnects();
}

AssistToolUI::~AssistToolUI()
{
    // Frees just the struct of pointers; the widgets belong to their Qt parents.
    delete m_ui;
}

void AssistToolUI::setupUi()
{
    resize(332, 401);

    m_ui->tab_move3d = new QWidget;
    m_ui->tab_move3d->setObjectName(QStringLiteral("tab_move3d"));
    m_ui->gridLayout = new QGridLayout(m_ui->tab_move3d);
    m_ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_ui->gridLayout->setSpacing(5);
    m_ui->gridLayout->setContentsMargins(0, 0, 0, 0);
    m_ui->btn_3d_posiY = arrowButton(m_ui->tab_move3d, "btn_3d_posiY", ":/icons/arrow_up.png", 55);
    m_ui->btn_3d_negaX = arrowButton(m_ui->tab_move3d, "btn_3d_negaX", ":/icons/arrow_left.png", 50);
    m_ui->spb_3d_disXY = new QDoubleSpinBox(m_ui->tab_move3d);
    m_ui->spb_3d_disXY->setObjectName(QStringLiteral("spb_3d_disXY"));
    m_ui->spb_3d_disXY->setDecimals(1);
    // The lower bound keeps the step above zero, so a click on an arrow gives a real offset.
    m_ui->spb_3d_disXY->setRange(0.1, 9.9);
    m_ui->spb_3d_disXY->setValue(1.0);
    m_ui->spb_3d_disXY->setFixedSize(55, 35);
    m_ui->btn_3d_posiX = arrowButton(m_ui->tab_move3d, "btn_3d_posiX", ":/icons/arrow_right.png", 50);
    m_ui->btn_3d_negaY = arrowButton(m_ui->tab_move3d, "btn_3d_negaY", ":/icons/arrow_down.png", 55);
    m_ui->gridLayout->addWidget(m_ui->btn_3d_posiY, 0, 1);
    m_ui->gridLayout->addWidget(m_ui->btn_3d_negaX, 1, 0);
    m_ui->gridLayout->addWidget(m_ui->spb_3d_disXY, 1, 1);
    m_ui->gridLayout->addWidget(m_ui->btn_3d_posiX, 1, 2);
    m_ui->gridLayout->addWidget(m_ui->btn_3d_negaY, 2, 1);
    // The page was created without a parent; addWidget makes the stack its owner.
    addWidget(m_ui->tab_move3d);

    m_ui->tab_scan2d = new QWidget;
    m_ui->tab_scan2d->setObjectName(QStringLiteral("tab_scan2d"));
    m_ui->gridLayout_2 = new QGridLayout(m_ui->tab_scan2d);
    m_ui->gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    m_ui->gridLayout_2->setSpacing(2);
    m_ui->gridLayout_2->setContentsMargins(0, 0, 0, 0);
    for (const RegionLabel& r : kRegionLabels) {
        auto* label = new QLabel(m_ui->tab_scan2d);
        label->setObjectName(QLatin1String(r.name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_ui->*r.label = label;
        m_ui->gridLayout_2->addWidget(label, r.row, 0);
    }
    QFont bold;
    bold.setWeight(75);
    for (int row = 0; row < 13; ++row) {
        const ColourRow& c = kColourRows[row];
        auto* glyph = new QLabel(QString::fromUtf8(c.glyph), m_ui->tab_scan2d);
        glyph->setObjectName(QLatin1String(c.glyphName));
        glyph->setFont(bold);
        m_ui->gridLayout_2->addWidget(glyph, row, 1);
        auto* button = new QPushButton(m_ui->tab_scan2d);
        button->setObjectName(QLatin1String(c.buttonName));
        m_ui->*c.button = button;
        m_ui->gridLayout_2->addWidget(button, row, 2);
    }
    addWidget(m_ui->tab_scan2d);
    // Starts on the colour page but leaves the panel size alone; the fixed size comes with
    // showPage.
    setCurrentIndex(1);
}

void AssistToolUI::initStyles()
{
    gf_setChildHeights(m_ui->tab_scan2d, 20);
    StyleSheetBuilder label(QStringLiteral("QLabel"));
    label.beginRule();
    label.addColor(gf_colorHexText(220, 220, 220));
    label.addFont(QStringLiteral("simsun"), 14);
    label.endRule();
    // Goes through the direct children by type. The name test covers the glyph labels as well as
    // the region labels, since both start with "lbl". Other children, such as the layout, match
    // neither cast.
    for (QObject* child : m_ui->tab_scan2d->children()) {
        if (auto* button = qobject_cast<QPushButton*>(child))
            button->setFixedWidth(30);
        else if (auto* l = qobject_cast<QLabel*>(child); l && l->objectName().startsWith(QLatin1String("lbl")))
            l->setStyleSheet(label.sheet);
    }
    updateColors();
}

// The region labels are filled first because the tooltips below read their text back.
void AssistToolUI::initTexts()
{
    for (int region = 0; region < 6; ++region)
        (m_ui->*kRegionLabels[region].label)->setText(gf_regionTypeText(region));
    for (const ColourRow& row : kColourRows) {
        // Row 5 joins the text of lbl_nrml with line kind 0, while row 6 has kind -1 and uses the
        // region text alone.
        const QString region = (m_ui->*row.tipRegion)->text();
        (m_ui->*row.button)
            ->setToolTip(row.lineKind >= 0 ? tr("%1%2颜色").arg(region, gf_lineKindText(row.lineKind))
                                           : tr("%1颜色").arg(region));
    }
}

void AssistToolUI::initConnects()
{
    for (QPushButton* button : {m_ui->btn_3d_negaX, m_ui->btn_3d_posiX, m_ui->btn_3d_negaY, m_ui->btn_3d_posiY})
        connect(button, &QPushButton::clicked, this, &AssistToolUI::execMovePosXY_);
    // The cast holds because the constructor puts nothing but the table's push buttons into the
    // map.
    for (const auto& entry : m_colors)
        connect(static_cast<QPushButton*>(entry.first), &QPushButton::clicked, this, &AssistToolUI::execChangeColor_);
}

// The size is fixed per page because a stacked widget otherwise asks for room for its largest
// page.
void AssistToolUI::showPage(int kind)
{
    QWidget* page = kind == 2 ? m_ui->tab_scan2d : m_ui->tab_move3d;
    setCurrentWidget(page);
    setFixedSize(page->sizeHint());
}

// A null button is simply not found and gives null too.
uint32_t* AssistToolUI::colorSetting(QWidget* button) const
{
    const auto it = m_colors.find(button);
    return it == m_colors.end() ? nullptr : it->second;
}

void AssistToolUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LanguageChange: initTexts(); break;
    case QEvent::FontChange: ensurePolished(); break;
    default: QWidget::changeEvent(event);
    }
}

void AssistToolUI::execMovePosXY_()
{
    const float d = float(m_ui->spb_3d_disXY->value());
    // The sender is the arrow button for a mouse click and for a key passed on by pressKey. A
    // direct call has no sender and ends in the last branch without moving anything.
    const QObject* from = sender();
    bvk::Point<3, float> offset(0, 0, 0);
    if (from == m_ui->btn_3d_negaX)
        offset = {-d, 0, 0};
    else if (from == m_ui->btn_3d_posiX)
        offset = {d, 0, 0};
    else if (from == m_ui->btn_3d_negaY)
        offset = {0, -d, 0};
    else if (from == m_ui->btn_3d_posiY)
        offset = {0, d, 0};
    else
        return;
    bvk::Layout3D::instance()->translateSelected(offset);
}

void AssistToolUI::execChangeColor_()
{
    auto* button = qobject_cast<QWidget*>(sender());
    // Null when the sender is not one of the colour buttons, and then nothing is picked or
    // redrawn.
    uint32_t* setting = colorSetting(button);
    if (!setting)
        return;
    // Unpacked from the low byte up, so 0x80FF8000 becomes 0, 128, 255, 128. The picker changes
    // the array in place, and the bytes are packed again in the same order; unlike on the button
    // face, alpha is kept.
    uint8_t rgba[4] = {uint8_t(*setting & 0xff), uint8_t((*setting >> 8) & 0xff), uint8_t((*setting >> 16) & 0xff),
                       uint8_t((*setting >> 24) & 0xff)};
    if (gf_pickColor(button, rgba))
        *setting = uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
    // Also after a cancel: the view redraws from whatever the settings now hold.
    bvk::Slicer2D::instance()->syncScanFields();
}

void AssistToolUI::pressKey(int key)
{
    // Keys count on the position page only, so Delete cannot ask for parts to be removed while the
    // colours are shown.
    if (currentWidget() != m_ui->tab_move3d)
        return;
    switch (key) {
    case Qt::Key_Delete: emit delParts(false); break;
    // Emits the button's own signal instead of calling the slot, which needs sender() to find the
    // direction. Up is positive Y and down negative Y.
    case Qt::Key_Left: emit m_ui->btn_3d_negaX->clicked(false); break;
    case Qt::Key_Up: emit m_ui->btn_3d_posiY->clicked(false); break;
    case Qt::Key_Right: emit m_ui->btn_3d_posiX->clicked(false); break;
    case Qt::Key_Down: emit m_ui->btn_3d_negaY->clicked(false); break;
    default: break;
    }
}

void AssistToolUI::updateColors()
{
    // Reads the settings afresh through the stored pointers, so it can be called again after they
    // were changed elsewhere.
    for (const auto& entry : m_colors)
        gf_setColorButton(entry.first, opaqueColour(*entry.second), 0);
}
