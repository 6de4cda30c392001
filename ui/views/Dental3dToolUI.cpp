/*
 * Runs a wizard in which a type button chooses a list of steps, a step button chooses a page of
 * one shared stack, and OK applies that page. A type change goes through execChangeType_, which
 * rebinds the stack and calls execChangeMenu_ to set up the page, the message and the OK row and
 * to ask the frame for a height. The stack's binding list is shared state holding one type's steps
 * at a time, so code that needs every step binds the three types in turn. showEvent runs the whole
 * chain, which binds the checked type again.
 */
#include "ui/views/Dental3dToolUI.h"

#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "operations/Function3D.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/Adjust3dFuncUI.h"
#include "ui/panels/Fortify3dFuncUI.h"
#include "ui/panels/Modify3dFuncUI.h"
#include "ui/panels/Packing3dFuncUI.h"
#include "ui/panels/Scaffold3dFuncUI.h"
#include "ui/panels/Split3dFuncUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/Support3dToolUI.h"
#include "ui/views/ToolFormParts.h"
#include "ui/views/ToolJobWait.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

using bvk::Function3D;

namespace {

constexpr int kRowHeight = 30;
constexpr int kIconSize = 24;
constexpr int kMessageHeight = 180;
// The frame the tool asks for on show: 580 x 300, taller only where a step needs more than 300
// less the frame's title row.
constexpr int kShownWidth = 580;
constexpr int kTitleRow = 40;

// Operation ids whose titles name the steps.
constexpr int kSupportId = 2;
constexpr int kPackId = 3;
constexpr int kFortifyId = 10;
constexpr int kScaffoldId = 17;
constexpr int kSplitId = 18;
// The parts a step works on: selected, visible top mesh parts.
constexpr int kSelectedTopMesh = bvk::FilterSelected | bvk::FilterVisible | bvk::FilterTopMesh;

// Turns a bare name into a Qt resource path: part_pack becomes :/icons/part_pack.png.
QIcon resourceIcon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

} // namespace

// buildForm comes first because the later calls dereference the pointers it stores in m_ui. The
// page of the default step is not chosen here; showEvent does that through execChangeType_.
Dental3dToolUI::Dental3dToolUI(QWidget* parent) : ToolUI_Interface(parent)
{
    buildForm();
    m_wait = new ToolJobWait(this);
    // One default for each of the four exclusive groups, so checkedType() and every step list find
    // a checked button from the start. setChecked() emits no clicked(), so this starts no slot.
    for (QRadioButton* b : {m_ui.rdb_crown, m_ui.rdb_crwn_rot, m_ui.rdb_scaf_init, m_ui.rdb_estg_split})
        b->setChecked(true);
    m_ui.tab_pack->useDentalLayout();
    m_ui.tab_split->useDentalLayout();
    m_ui.tab_fortify->setMergeOnly();
    initTexts();
    initStyles();
    initConnects();
}

Dental3dToolUI::~Dental3dToolUI() = default;

// Nests the layouts: the type row on top, below it a group box with the step columns on the left
// and the page, message and OK row on the right. Texts other than the crown title are left to
// initTexts.
void Dental3dToolUI::buildForm()
{
    setObjectName(QStringLiteral("Dental3dToolUI"));
    resize(485, 521);
    auto* column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(5);
    column->setContentsMargins(5, 5, 5, 5);

    auto* typeRow = new QHBoxLayout;
    typeRow->setObjectName(QStringLiteral("horizontalLayout"));
    typeRow->setSpacing(10);
    m_ui.menu_group = new QButtonGroup(this);
    m_ui.menu_group->setObjectName(QStringLiteral("menu_group"));
    // Each row holds the address of an m_ui field, so the loop can create the button and store it
    // there. The table order is the order on screen.
    const struct {
        QRadioButton** target;
        const char* name;
        const char* icon;
    } types[] = {{&m_ui.rdb_crown, "rdb_crown", "part_crown"},
                 {&m_ui.rdb_estage, "rdb_estage", "e_stage"},
                 {&m_ui.rdb_scaffold, "rdb_scaffold", "part_scaffold"}};
    for (const auto& t : types) {
        *t.target = gf_namedChild<QRadioButton>(this, t.name);
        (*t.target)->setIcon(resourceIcon(t.icon));
        m_ui.menu_group->addButton(*t.target);
        typeRow->addWidget(*t.target);
    }
    // initTexts does not set this text, so changeEvent has to repeat it when the language changes.
    m_ui.rdb_crown->setText(tr("牙冠"));
    column->addLayout(typeRow);

    m_ui.gpb_main = gf_namedChild<QGroupBox>(this, "gpb_main");
    auto* mainRow = new QHBoxLayout(m_ui.gpb_main);
    mainRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    mainRow->setSpacing(15);
    mainRow->setContentsMargins(5, 5, 5, 5);
    column->addWidget(m_ui.gpb_main);

    // The index into this table is the type number of bindMenuPages: 0 crown, 1 e-Stage, 2
    // scaffold. All three columns sit in the same row, and execChangeType_ leaves just the chosen
    // one visible.
    const struct {
        QWidget** column;
        QButtonGroup** group;
        const char* columnName;
        const char* groupName;
    } lists[] = {{&m_ui.wgt_crown, &m_ui.menu_crown, "wgt_crown", "menu_crown"},
                 {&m_ui.wgt_estage, &m_ui.menu_estage, "wgt_estage", "menu_estage"},
                 {&m_ui.wgt_scaffold, &m_ui.menu_scaffold, "wgt_scaffold", "menu_scaffold"}};
    QVBoxLayout* listLayouts[3] = {};
    for (int i = 0; i < 3; ++i) {
        *lists[i].column = gf_namedChild<QWidget>(m_ui.gpb_main, lists[i].columnName);
        listLayouts[i] = new QVBoxLayout(*lists[i].column);
        listLayouts[i]->setSpacing(5);
        listLayouts[i]->setContentsMargins(0, 0, 0, 0);
        *lists[i].group = new QButtonGroup(this);
        (*lists[i].group)->setObjectName(QLatin1String(lists[i].groupName));
        mainRow->addWidget(*lists[i].column);
    }
    // The rows of one list must stay in the same order as its bindings in bindMenuPages. Buttons
    // are stacked in this order but numbered in binding order, so a mismatch would show, for
    // example, [2] above [1].
    const struct {
        QRadioButton** target;
        int list;
        const char* name;
        const char* icon;
    } steps[] = {{&m_ui.rdb_crwn_rot, 0, "rdb_crwn_rot", "part_minz"},
                 {&m_ui.rdb_crwn_pack, 0, "rdb_crwn_pack", "part_pack"},
                 {&m_ui.rdb_crwn_suprt, 0, "rdb_crwn_suprt", "support"},
                 {&m_ui.rdb_estg_split, 1, "rdb_estg_split", "part_spilt"},
                 {&m_ui.rdb_estg_suprt, 1, "rdb_estg_suprt", "support"},
                 {&m_ui.rdb_scaf_init, 2, "rdb_scaf_init", "rebuild_3d"},
                 {&m_ui.rdb_scaf_angle, 2, "rdb_scaf_angle", "part_minz"},
                 {&m_ui.rdb_scaf_rib, 2, "rdb_scaf_rib", "part_rib"},
                 {&m_ui.rdb_scaf_pack, 2, "rdb_scaf_pack", "part_pack"},
                 {&m_ui.rdb_scaf_suprt, 2, "rdb_scaf_suprt", "truss_suprt"},
                 {&m_ui.rdb_scaf_edge, 2, "rdb_scaf_edge", "grid_suprt"}};
    for (const auto& s : steps) {
        *s.target = gf_namedChild<QRadioButton>(*lists[s.list].column, s.name);
        (*s.target)->setIcon(resourceIcon(s.icon));
        (*lists[s.list].group)->addButton(*s.target);
        listLayouts[s.list]->addWidget(*s.target);
    }
    // The stretch at the end takes the spare height, so a short list such as the two e-Stage steps
    // stays at the top.
    for (QVBoxLayout* l : listLayouts)
        l->addStretch(1);

    auto* pageColumn = new QVBoxLayout;
    pageColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    pageColumn->setSpacing(5);
    m_ui.stkw_menu = gf_namedChild<StackWidgetUI>(m_ui.gpb_main, "stkw_menu");
    m_ui.stkw_menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pageColumn->addWidget(m_ui.stkw_menu);
    m_ui.lbl_mesg = gf_namedChild<QLabel>(m_ui.gpb_main, "lbl_mesg");
    QFont font = m_ui.lbl_mesg->font();
    font.setPointSize(14);
    m_ui.lbl_mesg->setFont(font);
    m_ui.lbl_mesg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ui.lbl_mesg->setWordWrap(true);
    pageColumn->addWidget(m_ui.lbl_mesg, 1);
    auto* okayRow = new QHBoxLayout;
    okayRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    okayRow->setSpacing(0);
    // This expanding label takes the free width and so pushes OK to the right edge.
    m_ui.lbl_space = gf_namedChild<QLabel>(m_ui.gpb_main, "lbl_space");
    m_ui.lbl_space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui.btn_okay = gf_namedChild<QPushButton>(m_ui.gpb_main, "btn_okay");
    okayRow->addWidget(m_ui.lbl_space);
    okayRow->addWidget(m_ui.btn_okay);
    pageColumn->addLayout(okayRow);
    mainRow->addLayout(pageColumn, 1);

    // The pages belong to the stack, in stack order.
    m_ui.tab_scafold = new Scaffold3dFuncUI;
    m_ui.tab_fortify = new Fortify3dFuncUI;
    m_ui.tab_split = new Split3dFuncUI;
    m_ui.tab_pack = new Packing3dFuncUI;
    m_ui.tab_adjust = new Adjust3dFuncUI;
    m_ui.tab_suprt = new Support3dToolUI;
    const std::pair<QWidget*, const char*> pages[] = {
        {m_ui.tab_scafold, "tab_scafold"}, {m_ui.tab_fortify, "tab_fortify"}, {m_ui.tab_split, "tab_split"},
        {m_ui.tab_pack, "tab_pack"},       {m_ui.tab_adjust, "tab_adjust"},   {m_ui.tab_suprt, "tab_suprt"}};
    for (const auto& p : pages) {
        p.first->setObjectName(QLatin1String(p.second));
        m_ui.stkw_menu->addWidget(p.first);
    }
    // A starting page only, index 2 being tab_split; execChangeMenu_ picks the page of the checked
    // step when the tool is shown.
    m_ui.stkw_menu->setCurrentIndex(2);
}

// Each type keeps a checked step of its own, so bindings left over from another type could be hit
// by the first-checked search in execChangeMenu_ and bring up the wrong page. Clearing first
// prevents that.
void Dental3dToolUI::bindMenuPages(int menu)
{
    // Only the steps of one type are bound at a time.
    m_ui.stkw_menu->clearBindings();
    const std::vector<std::pair<QAbstractButton*, QWidget*>> crown = {
        {m_ui.rdb_crwn_rot, m_ui.tab_adjust}, {m_ui.rdb_crwn_pack, m_ui.tab_pack}, {m_ui.rdb_crwn_suprt, m_ui.tab_suprt}};
    // Both e-Stage steps use the split page; execChangeMenu_ tells them apart by the minimum row
    // and the message.
    const std::vector<std::pair<QAbstractButton*, QWidget*>> estage = {{m_ui.rdb_estg_split, m_ui.tab_split},
                                                                       {m_ui.rdb_estg_suprt, m_ui.tab_split}};
    const std::vector<std::pair<QAbstractButton*, QWidget*>> scaffold = {
        {m_ui.rdb_scaf_init, m_ui.tab_scafold}, {m_ui.rdb_scaf_angle, m_ui.tab_scafold},
        {m_ui.rdb_scaf_rib, m_ui.tab_fortify},  {m_ui.rdb_scaf_pack, m_ui.tab_pack},
        {m_ui.rdb_scaf_suprt, m_ui.tab_suprt},  {m_ui.rdb_scaf_edge, m_ui.tab_suprt}};
    // Any number other than 0 or 1 selects the scaffold list.
    const auto& chosen = menu == 0 ? crown : menu == 1 ? estage : scaffold;
    for (const auto& b : chosen)
        StackWidgetUI::bindPage(m_ui.stkw_menu, b.first, b.second);
}

// Every step bound in bindMenuPages must have its text set anew in here. The numbering loop puts
// its prefix before whatever text is there, so a step left out would read [1] [1] after a language
// change.
void Dental3dToolUI::initTexts()
{
    const QString scaffoldTitle = Function3D::shortTitle(kScaffoldId);
    m_ui.rdb_estage->setText(scaffoldTitle + gf_bracketed(tr("外部")));
    m_ui.rdb_scaffold->setText(scaffoldTitle + gf_bracketed(tr("内置")));
    m_ui.rdb_crwn_rot->setText(gf_buttonText(BtnRotate));
    m_ui.rdb_crwn_pack->setText(Function3D::shortTitle(kPackId));
    m_ui.rdb_crwn_suprt->setText(Function3D::shortTitle(kSupportId));
    m_ui.rdb_crwn_pack->setToolTip(Function3D::fullTitle(kPackId));
    m_ui.rdb_crwn_suprt->setToolTip(Function3D::fullTitle(kSupportId));
    m_ui.rdb_scaf_init->setText(Scaffold3dFuncUI::stepText(0));
    m_ui.rdb_scaf_angle->setText(Scaffold3dFuncUI::stepText(1));
    m_ui.rdb_scaf_rib->setText(Function3D::shortTitle(kFortifyId));
    // Copied before the numbering below, while the crown texts are still bare. Packing is step 2
    // for crowns and step 4 for scaffolds, so a later copy would read [4] [2].
    m_ui.rdb_scaf_pack->setText(m_ui.rdb_crwn_pack->text());
    m_ui.rdb_scaf_suprt->setText(m_ui.rdb_crwn_suprt->text());
    m_ui.rdb_scaf_edge->setText(tr("强化"));
    m_ui.rdb_scaf_init->setToolTip(tr("识别支架"));
    m_ui.rdb_scaf_rib->setToolTip(Function3D::fullTitle(kFortifyId));
    m_ui.rdb_scaf_pack->setToolTip(m_ui.rdb_crwn_pack->toolTip());
    m_ui.rdb_scaf_suprt->setToolTip(m_ui.rdb_crwn_suprt->toolTip());
    m_ui.rdb_scaf_edge->setToolTip(m_ui.rdb_crwn_suprt->toolTip());
    m_ui.rdb_estg_split->setText(Function3D::shortTitle(kSplitId));
    m_ui.rdb_estg_split->setToolTip(Function3D::fullTitle(kSplitId));
    m_ui.rdb_estg_suprt->setText(m_ui.rdb_crwn_suprt->text());
    m_ui.rdb_estg_suprt->setToolTip(m_ui.rdb_crwn_suprt->toolTip());

    gf_setupButton(m_ui.btn_okay, BtnOk, kIconSize, true);

    // The texts above are fresh, so each step gets its number once, also after a language change.
    for (int type = 0; type < 3; ++type) {
        bindMenuPages(type);
        // Restarts for each type: the support step becomes [3] for crowns, [2] for e-Stage and [5]
        // for scaffolds.
        int number = 0;
        for (const auto& b : m_ui.stkw_menu->bindings())
            b.first->setText(QStringLiteral("[%1] ").arg(++number) + b.first->text());
    }
}

void Dental3dToolUI::initStyles()
{
    gf_setChildHeights(this, kRowHeight);
    for (QWidget* w : {m_ui.wgt_crown, m_ui.wgt_estage, m_ui.wgt_scaffold, static_cast<QWidget*>(m_ui.gpb_main)})
        gf_setChildHeights(w, kRowHeight);
    // Beside a page in the 300 px frame the message takes what the page leaves, up to its own
    // height (fitPage).
    m_ui.lbl_mesg->setMinimumHeight(1);
    m_ui.lbl_mesg->setMaximumHeight(kMessageHeight);
    m_ui.rdb_crown->setIconSize(QSize(kIconSize, kIconSize));
    m_ui.rdb_scaffold->setIconSize(QSize(kIconSize, kIconSize));
    // The binding list reaches only the bound type, so all three are bound in turn to cover the
    // eleven steps.
    for (int type = 0; type < 3; ++type) {
        bindMenuPages(type);
        for (const auto& b : m_ui.stkw_menu->bindings())
            b.first->setIconSize(QSize(kIconSize, kIconSize));
    }
}

// Must run once only: the connections are lambdas, which Qt cannot recognise as duplicates, so a
// second run would make every click act twice. changeEvent repeats initTexts but not this.
void Dental3dToolUI::initConnects()
{
    for (QRadioButton* b : {m_ui.rdb_crown, m_ui.rdb_estage, m_ui.rdb_scaffold})
        connect(b, &QRadioButton::clicked, this, [this] { execChangeType_(); });
    for (int type = 0; type < 3; ++type) {
        // Each step belongs to one type, so going through the types connects it exactly once.
        bindMenuPages(type);
        for (const auto& b : m_ui.stkw_menu->bindings())
            connect(b.first, &QAbstractButton::clicked, this, [this] { execChangeMenu_(); });
    }
    connect(m_ui.btn_okay, &QPushButton::clicked, this, [this] { execClickOkay_(); });
}

QIcon Dental3dToolUI::currentIcon() const
{
    return m_ui.rdb_crown->isChecked() ? m_ui.rdb_crown->icon() : m_ui.rdb_scaffold->icon();
}

// Returns null when no type is checked. Both callers handle that: execChangeType_ keeps the
// bindings as they are, and currentTitle() falls back to the base title.
QRadioButton* Dental3dToolUI::checkedType() const
{
    for (QRadioButton* b : {m_ui.rdb_crown, m_ui.rdb_estage, m_ui.rdb_scaffold})
        if (b->isChecked())
            return b;
    return nullptr;
}

// Each type's step group keeps its own checked button while its column is hidden, so going back to
// a type returns to the step last used there.
void Dental3dToolUI::execChangeType_()
{
    m_ui.wgt_crown->setVisible(m_ui.rdb_crown->isChecked());
    m_ui.wgt_scaffold->setVisible(m_ui.rdb_scaffold->isChecked());
    m_ui.wgt_estage->setVisible(m_ui.rdb_estage->isChecked());
    QRadioButton* type = checkedType();
    if (type) {
        bindMenuPages(type == m_ui.rdb_crown ? 0 : type == m_ui.rdb_estage ? 1 : 2);
        emit changeIcon(type->icon());
        emit changeTitle(currentTitle());
    }
    // Runs last because it looks for the checked step among the bindings set above.
    execChangeMenu_();
}

QString Dental3dToolUI::currentTitle() const
{
    const QRadioButton* type = checkedType();
    // The type's button text goes into the title, so crowns give 牙冠处理向导 when untranslated. Type
    // buttons carry no number, so nothing has to be cut off.
    return type ? tr("%1处理向导").arg(type->text()) : ToolUI_Interface::currentTitle();
}

// Prepares the page of the checked step before showing it. Several steps share one page, so the
// page's mode is set again on every call instead of being remembered. The OK row is shown by
// default and dropped for the steps that use tab_suprt.
void Dental3dToolUI::execChangeMenu_()
{
    m_ui.lbl_mesg->clear();
    bool showOkay = true;
    if (m_ui.rdb_crown->isChecked()) {
        if (m_ui.rdb_crwn_suprt->isChecked()) {
            // One support tool serves three steps, told apart by this number: 0 for crowns, 1 for
            // scaffold support, 2 for the rdb_scaf_edge step.
            m_ui.tab_suprt->setDentalType(0);
            showOkay = false;
        }
    } else if (m_ui.rdb_estage->isChecked()) {
        const bool splitting = m_ui.rdb_estg_split->isChecked();
        // The row is shown for splitting alone, and the message changes from an orange caution to
        // a red instruction.
        m_ui.tab_split->showMinimumRow(splitting);
        if (splitting) {
            gf_setLabelColor(m_ui.lbl_mesg, 240, 96, 0);
            m_ui.lbl_mesg->setText(tr("注意：请勿分裂【桁架支撑】或【强化支撑】！"));
        } else {
            gf_setLabelColor(m_ui.lbl_mesg, 255, 0, 0);
            m_ui.lbl_mesg->setText(tr("提示：请在零件列表中将【桁架支撑】和【强化支撑】拖到任一支架零件下面！！！"));
        }
    } else if (m_ui.rdb_scaffold->isChecked()) {
        if (m_ui.rdb_scaf_suprt->isChecked()) {
            m_ui.tab_suprt->setDentalType(1);
            showOkay = false;
        } else if (m_ui.rdb_scaf_edge->isChecked()) {
            m_ui.tab_suprt->setDentalType(2);
            showOkay = false;
        }
        // False for the init step and true for the angle step, which share this page. Later
        // scaffold steps also pass true, although they show other pages.
        m_ui.tab_scafold->useDentalLayout(!m_ui.rdb_scaf_init->isChecked());
    }
    // Spacer, message and OK go together, so on a support step the page gets the whole right side.
    for (QWidget* w : {static_cast<QWidget*>(m_ui.lbl_space), static_cast<QWidget*>(m_ui.lbl_mesg),
                       static_cast<QWidget*>(m_ui.btn_okay)})
        w->setVisible(showOkay);

    QAbstractButton* step = nullptr;
    for (const auto& b : m_ui.stkw_menu->bindings()) {
        if (b.first->isChecked()) {
            step = b.first;
            m_ui.stkw_menu->setCurrentWidget(b.second);
            // A panel is activated after it has become the current page; a page that is not a
            // FuncUI_Interface is just shown.
            if (auto* panel = qobject_cast<FuncUI_Interface*>(b.second))
                panel->activate();
            break;
        }
    }
    if (step)
        ProcessState::instance().currentOperationTitle = step->toolTip();
    // Sizes are settled once the page and the OK row are final, since both feed the layout's
    // minimum. A hidden tool does not ask the frame; showEvent comes through here again with the
    // tool visible.
    fitPage(showOkay);
    if (isVisible())
        askFrameSize();
}

// With the OK row shown, the stack is kept between the page's minimum hint and its size hint:
// hints of 120 and 200 allow 120 to 200 px. On a support step there is no message to leave room
// for, so the upper limit is lifted.
void Dental3dToolUI::fitPage(bool okayShown)
{
    // The stack would ask for its tallest page (the support tool); it takes the current one's
    // height, and with the OK row shown no more, so the message lies below the page.
    QWidget* page = m_ui.stkw_menu->currentWidget();
    // Stays at 1 or more without a page and for a widget that has no minimum hint, where Qt
    // reports -1.
    const int least = page ? std::max(page->minimumSizeHint().height(), 1) : 1;
    m_ui.stkw_menu->setMinimumHeight(least);
    // The maximum is never set below the minimum, even if the size hint is the smaller of the two.
    if (okayShown)
        m_ui.stkw_menu->setMaximumHeight(std::max(least, page ? page->sizeHint().height() : 0));
    else
        m_ui.stkw_menu->setMaximumHeight(QWIDGETSIZE_MAX);
    m_ui.stkw_menu->updateGeometry();
}

void Dental3dToolUI::askFrameSize()
{
    // The frame of 300 px, taller where a step's page with its rows needs more (with the frame's
    // title row, as the other tools ask).
    for (QLayout* l : {m_ui.gpb_main->layout(), layout()}) {
        // Layouts cache their hints, and changes just made might otherwise count only after the
        // event loop has run. The inner layout goes first because the outer one takes its size
        // from it.
        l->invalidate();
        l->activate();
    }
    // A minimum hint of 260 or less keeps the 300 px of fixedHeight(); a hint of 320 gives 360.
    const int height = std::max(fixedHeight(), minimumSizeHint().height() + kTitleRow);
    // Walking between steps of equal height sends no new request.
    if (height != m_askedHeight) {
        m_askedHeight = height;
        emit changeFixSize(kShownWidth, height);
    }
}

// Init and angle share one page, so the buttons decide these two cases before the page itself is
// looked at. None remains for a page that is no operation panel, and OK then does nothing.
Dental3dToolUI::OkayAction Dental3dToolUI::okayAction() const
{
    if (m_ui.rdb_scaffold->isChecked() && m_ui.rdb_scaf_init->isChecked())
        return OkayAction::ScaffoldInit;
    if (m_ui.rdb_scaffold->isChecked() && m_ui.rdb_scaf_angle->isChecked())
        return OkayAction::ScaffoldAdjust;
    if (qobject_cast<FuncUI_Interface*>(m_ui.stkw_menu->currentWidget()))
        return OkayAction::PanelExecute;
    return OkayAction::None;
}

QString Dental3dToolUI::noPartText(const QString& step)
{
    // Both texts go into one arg() call, so a percent sequence inside the step's name is not taken
    // for a placeholder.
    return tr("没有选中的零件，%1没有执行。请先选中要处理的零件（在零件列表中勾选%2，或在视图中点选零件），再执行这一步。")
        .arg(gf_bracketed(step), gf_bracketed(Modify3dFuncUI::selectAllText(true)));
}

void Dental3dToolUI::execClickOkay_()
{
    const OkayAction action = okayAction();
    if (action == OkayAction::None)
        return;
    // Every step works on the selected parts: with none, it is said instead of nothing happening.
    bool anySelected = false;
    {
        // The lock covers just the lookup: the block ends before the dialog opens or the step
        // runs. Only whether a part exists is kept, not the pointer, which the lock no longer
        // protects afterwards.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        anySelected = bvk::PartsManager::firstPart(kSelectedTopMesh) != nullptr;
    }
    if (!anySelected) {
        // The step as its button names it, without its number.
        QString step;
        // Everything after the first bracket and space is kept, so "[2] Pack" gives "Pack"; a
        // later bracket in the title itself stays in.
        for (const auto& b : m_ui.stkw_menu->bindings())
            if (b.first->isChecked())
                step = b.first->text().section(QStringLiteral("] "), 1);
        MessageDialogUI::showMessage(noPartText(step), 1, 0);
        return;
    }
    switch (action) {
    case OkayAction::ScaffoldInit: m_ui.tab_scafold->clickInit(); break;
    case OkayAction::ScaffoldAdjust: m_ui.tab_scafold->clickAdjust(); break;
    case OkayAction::PanelExecute:
        // The cast needs no check of its own: okayAction() returned PanelExecute only after
        // qobject_cast had succeeded on this same current widget.
        static_cast<FuncUI_Interface*>(m_ui.stkw_menu->currentWidget())->execute(false);
        break;
    case OkayAction::None: break;
    }
}

void Dental3dToolUI::showEvent(QShowEvent* event)
{
    // Comes first, because a wait left over from hideEvent could otherwise end the operation while
    // the tool is open again.
    m_wait->cancel();
    event->accept();
    // A requested height is at least fixedHeight() and so never 0. The reset therefore makes the
    // next request go out even if the height is the same as before the tool was hidden.
    m_askedHeight = 0;
    execChangeType_();
}

void Dental3dToolUI::hideEvent(QHideEvent* event)
{
    // A job started from a step (packing, generation) keeps its operation until it has ended.
    m_wait->endWhenIdle([] { Function3D::endFunction(); });
    event->accept();
}

void Dental3dToolUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        m_ui.rdb_crown->setText(tr("牙冠"));
        initTexts();
        break;
    case QEvent::FontChange: ensurePolished(); break;
    default: QWidget::changeEvent(event); break;
    }
}
