// The main window's form: the widget tree, its texts and the title and logo.
#include "app/FormSlots.h"
#include "app/LaminoraUI.h"

#include "foundation/ProductInfo.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/MenuToolButtonUI.h"

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// Creates a widget, layout or action and names it in one step. The remaining arguments go to the
// constructor, so a parent given there owns the object; one made without a parent must be added to
// a layout or stack that takes it over.
template <typename T, typename... Args>
T* make(const char* name, Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    object->setObjectName(QLatin1String(name));
    return object;
}

// Adds the button to the layout at once, so the order of the calls is the order from top to
// bottom.
QPushButton* leftButton(const char* name, QWidget* parent, QVBoxLayout* layout, bool checkable)
{
    auto* button = make<QPushButton>(name, parent);
    button->setCheckable(checkable);
    layout->addWidget(button);
    return button;
}

// Unlike leftButton it adds the button to no layout, since the callers place these in rows and
// grids.
QPushButton* iconButton(const char* name, QWidget* parent, const char* icon)
{
    auto* button = make<QPushButton>(name, parent);
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))));
    return button;
}

QFrame* lineFrame(const char* name, QWidget* parent, QFrame::Shape shape, QFrame::Shadow shadow)
{
    auto* line = make<QFrame>(name, parent);
    line->setFrameShape(shape);
    line->setFrameShadow(shadow);
    return line;
}

QToolButton* stripButton(const char* name, QWidget* parent)
{
    auto* button = make<QToolButton>(name, parent);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return button;
}

// Passing the page as parent installs the grid on it. Column 1 takes the spare width, so the
// labels in column 0 and the buttons in column 2 keep their natural size.
QGridLayout* controlGrid(const char* name, QWidget* page)
{
    auto* grid = make<QGridLayout>(name, page);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(0, 3, 0, 3);
    grid->setColumnStretch(1, 1);
    return grid;
}

// The actions, in creation order; their texts come from the text passes.
void makeActions(QObject* window, LaminoraForm* f)
{
    // The window owns the actions. A null icon name leaves the icon empty for a later step to
    // fill.
    const auto action = [window](const char* name, const char* icon) {
        auto* a = make<QAction>(name, window);
        if (icon)
            a->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))));
        return a;
    };
    f->actn_file_open = action("actn_file_open", "file_open");
    // The shortcuts take effect once fillMenus has put the actions into menus of this window; an
    // action that stands in no menu or widget does not react to its keys.
    f->actn_file_open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    f->actn_file_save = action("actn_file_save", "file_save");
    f->actn_file_save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    f->actn_save_part = action("actn_save_part", "part_3d");
    f->actn_save_slice = action("actn_save_slice", "param_slice");
    f->actn_preference = action("actn_preference", "setting");
    f->actn_close = action("actn_close", "close");
    f->actn_close->setShortcut(QKeySequence(QStringLiteral("Esc")));
    // A held key opens its dialog once: the X server repeats it while the dialog is still opening.
    // Undo and redo repeat, as their held keys do elsewhere.
    for (QAction* once : {f->actn_file_open, f->actn_file_save, f->actn_close})
        once->setAutoRepeat(false);
    f->actn_about = action("actn_about", "information");
    f->actn_contact = action("actn_contact", "contact_us");
    f->actn_update = action("actn_update", "update");
    f->actn_manual = action("actn_manual", "user_manual");
    // The parameter actions get their icons with their texts.
    f->actn_param_bench = action("actn_param_bench", nullptr);
    f->actn_param_device = action("actn_param_device", nullptr);
    f->actn_param_pkflat = action("actn_param_pkflat", nullptr);
    f->actn_param_rebar = action("actn_param_rebar", nullptr);
    f->actn_param_truss = action("actn_param_truss", nullptr);
    f->actn_param_timing = action("actn_param_timing", nullptr);
    f->actn_param_material = action("actn_param_material", nullptr);
    f->actn_param_slice = action("actn_param_slice", nullptr);
    f->actn_param_hollow = action("actn_param_hollow", nullptr);
    f->actn_param_stick = action("actn_param_stick", nullptr);
    // Undo and redo take the icons of their buttons in the connection step.
    f->actn_undo = action("actn_undo", nullptr);
    f->actn_undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    f->actn_redo = action("actn_redo", nullptr);
    f->actn_redo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    f->actn_load_buff = action("actn_load_buff", "load");
    f->actn_clean_buff = action("actn_clean_buff", "clear");
    // The tick is set before anything can be connected to the action, so no handler hears of it.
    // The starting value here must therefore match the display flag the action later drives.
    const auto toggle = [&action](const char* name, const char* icon, bool checked) {
        QAction* a = action(name, icon);
        a->setCheckable(true);
        a->setChecked(checked);
        return a;
    };
    f->actn_show_axis = toggle("actn_show_axis", "xyz", true);
    f->actn_show_ruler = toggle("actn_show_ruler", "part_measure", true);
    f->actn_show_jump = toggle("actn_show_jump", "path_jump", false);
    // Unchecked like the mark-line flag it drives, so the menu shows what is drawn.
    f->actn_show_mark = toggle("actn_show_mark", "path_mark", false);
    f->actn_show_viewGL = toggle("actn_show_viewGL", "xray", false);
    f->actn_param_pknest = action("actn_param_pknest", nullptr);
    f->actn_param_treed = action("actn_param_treed", nullptr);
    f->actn_param_netty = action("actn_param_netty", nullptr);
    f->actn_param_shoes = action("actn_param_shoes", nullptr);
    f->actn_param_scaffold = action("actn_param_scaffold", nullptr);
    f->actn_param_dlp_goo = action("actn_param_dlp_goo", nullptr);
    f->actn_license = action("actn_license", "open_source");
}

// The main views, the layout/slice switch and the preview view.
void makeViews(LaminoraForm* f, QWidget* main)
{
    // The order of adding gives the layout view index 0 and the slice view index 1, and setupUi
    // selects 0. The geometry is just a starting value, as for the other panels placed directly on
    // the main widget.
    f->stkw_gl = make<QStackedWidget>("stkw_gl", main);
    f->stkw_gl->setGeometry(310, 120, 331, 461);
    // The factory makes the view without a parent and without a name. The name is set by hand and
    // addWidget below makes the stack its owner.
    f->glw_layt3d = gf_createLayoutView();
    f->glw_layt3d->setObjectName(QStringLiteral("glw_layt3d"));
    f->verticalLayout_2 = make<QVBoxLayout>("verticalLayout_2", f->glw_layt3d);
    f->verticalLayout_2->setSpacing(0);
    f->verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    f->stkw_gl->addWidget(f->glw_layt3d);
    f->glw_slic2d = gf_createSliceView();
    f->glw_slic2d->setObjectName(QStringLiteral("glw_slic2d"));
    f->verticalLayout = make<QVBoxLayout>("verticalLayout", f->glw_slic2d);
    f->verticalLayout->setSpacing(0);
    f->verticalLayout->setContentsMargins(0, 0, 0, 0);
    f->stkw_gl->addWidget(f->glw_slic2d);

    // Layout/slice switch.
    f->wgt_top_btns = make<QWidget>("wgt_top_btns", main);
    f->wgt_top_btns->setGeometry(350, 82, 231, 41);
    f->horizontalLayout = make<QHBoxLayout>("horizontalLayout", f->wgt_top_btns);
    f->horizontalLayout->setSpacing(8);
    f->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // Both buttons get the same set-up, and the address of the member decides the object name. A
    // third member in this list would be named btn_top_slice unless the choice is extended.
    for (QToolButton** slot : {&f->btn_top_layout, &f->btn_top_slice}) {
        *slot = make<QToolButton>(slot == &f->btn_top_layout ? "btn_top_layout" : "btn_top_slice", f->wgt_top_btns);
        QToolButton* b = *slot;
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QFont font = b->font();
        font.setPointSize(10);
        b->setFont(font);
        // No button group links the two, so a click can leave both checked or both unchecked until
        // showControlPage sets the pair again.
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        f->horizontalLayout->addWidget(b);
    }

    // A child of the main widget and not of the view stack, so it floats over whichever view is
    // shown. execUpdateHelpPos_ shows, hides and sizes it in the bottom left corner.
    f->glw_pick3d = gf_createPreviewView(main);
    f->glw_pick3d->setObjectName(QStringLiteral("glw_pick3d"));
    f->glw_pick3d->setGeometry(0, 640, 241, 211);
}

// The left column: logo, undo and redo, tool buttons, camera buttons and ruler.
void makeLeftColumn(LaminoraForm* f, QWidget* main)
{
    f->wgt_left = make<QWidget>("wgt_left", main);
    f->wgt_left->setGeometry(10, 0, 93, 631);
    QWidget* left = f->wgt_left;
    f->verticalLayout_3 = make<QVBoxLayout>("verticalLayout_3", left);
    f->verticalLayout_3->setSpacing(5);
    f->verticalLayout_3->setContentsMargins(0, 0, 0, 5);
    f->lbl_logo = make<QLabel>("lbl_logo", left);
    // The picture is stretched to the label's size, so the label itself must have the picture's
    // proportions. initTitle sees to that.
    f->lbl_logo->setScaledContents(true);
    f->verticalLayout_3->addWidget(f->lbl_logo);
    f->horizontalLayout_2 = make<QHBoxLayout>("horizontalLayout_2");
    f->horizontalLayout_2->setSpacing(4);
    {
        // Left and right margins stay as they are; just top and bottom are set.
        const QMargins m = f->horizontalLayout_2->contentsMargins();
        f->horizontalLayout_2->setContentsMargins(m.left(), 5, m.right(), 5);
    }
    f->btn_left_undo = iconButton("btn_left_undo", left, "undo");
    f->btn_left_redo = iconButton("btn_left_redo", left, "redo");
    f->horizontalLayout_2->addWidget(f->btn_left_undo);
    f->horizontalLayout_2->addWidget(f->btn_left_redo);
    f->verticalLayout_3->addLayout(f->horizontalLayout_2);
    // The tools of both pages share this column. showControlPage hides those of the other page,
    // and hidden widgets take no room in a layout, so the rest close up.
    f->btn_left_open = leftButton("btn_left_open", left, f->verticalLayout_3, false);
    f->btn_left_open->setIcon(QIcon(QStringLiteral(":/icons/file_open.png")));
    f->btn_left_trfm3d = leftButton("btn_left_trfm3d", left, f->verticalLayout_3, true);
    f->btn_left_dntl3d = leftButton("btn_left_dntl3d", left, f->verticalLayout_3, true);
    f->btn_left_sprt3d = leftButton("btn_left_sprt3d", left, f->verticalLayout_3, true);
    f->btn_left_func3d = leftButton("btn_left_func3d", left, f->verticalLayout_3, true);
    f->btn_left_dist2d = leftButton("btn_left_dist2d", left, f->verticalLayout_3, true);
    // Borrows the icon of the ruler action, so makeActions has to run before this function.
    f->btn_left_dist2d->setIcon(f->actn_show_ruler->icon());
    f->btn_left_play2d = leftButton("btn_left_play2d", left, f->verticalLayout_3, true);
    f->btn_left_time2d = leftButton("btn_left_time2d", left, f->verticalLayout_3, false);
    f->btn_left_time2d->setIcon(QIcon(QStringLiteral(":/icons/timer.png")));
    f->btn_left_revw2d = leftButton("btn_left_revw2d", left, f->verticalLayout_3, true);
    f->btn_left_dock = leftButton("btn_left_dock", left, f->verticalLayout_3, true);

    f->gridLayout = make<QGridLayout>("gridLayout");
    f->gridLayout->setSpacing(4);
    {
        const QMargins m = f->gridLayout->contentsMargins();
        f->gridLayout->setContentsMargins(m.left(), 5, m.right(), 5);
    }
    f->btn_cam_front = iconButton("btn_cam_front", left, "view_front");
    f->btn_cam_top = iconButton("btn_cam_top", left, "view_top");
    f->btn_cam_bottom = iconButton("btn_cam_bottom", left, "view_bottom");
    f->btn_cam_right = iconButton("btn_cam_right", left, "view_right");
    f->btn_cam_left = iconButton("btn_cam_left", left, "view_left");
    f->btn_cam_iso = iconButton("btn_cam_iso", left, "view_iso");
    f->btn_cam_back = iconButton("btn_cam_back", left, "view_back");
    f->btn_cam_cw90 = iconButton("btn_cam_cw90", left, "view_cw90");
    f->btn_cam_fit = iconButton("btn_cam_fit", left, "view_fit");
    f->btn_cam_ccw90 = iconButton("btn_cam_ccw90", left, "view_ccw90");
    // Opposite directions share a row: top and bottom, front and back, left and right, and the two
    // quarter turns at the end. The grid cell decides the place on screen, not the order in which
    // the buttons were made.
    f->gridLayout->addWidget(f->btn_cam_top, 0, 0);
    f->gridLayout->addWidget(f->btn_cam_bottom, 0, 1);
    f->gridLayout->addWidget(f->btn_cam_front, 1, 0);
    f->gridLayout->addWidget(f->btn_cam_back, 1, 1);
    f->gridLayout->addWidget(f->btn_cam_left, 2, 0);
    f->gridLayout->addWidget(f->btn_cam_right, 2, 1);
    f->gridLayout->addWidget(f->btn_cam_iso, 3, 0);
    f->gridLayout->addWidget(f->btn_cam_fit, 3, 1);
    f->gridLayout->addWidget(f->btn_cam_cw90, 4, 0);
    f->gridLayout->addWidget(f->btn_cam_ccw90, 4, 1);
    f->verticalLayout_3->addLayout(f->gridLayout);
    f->verticalLayout_5 = make<QVBoxLayout>("verticalLayout_5");
    f->verticalLayout_5->setSpacing(2);
    f->verticalLayout_5->setContentsMargins(4, 5, 4, 0);
    f->lbl_left_ruler = make<QLabel>("lbl_left_ruler", left);
    // The label takes the height left over in the column and sets its text at the bottom, so the
    // length text stays directly above the thick line that follows.
    f->lbl_left_ruler->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    f->lbl_left_ruler->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    f->verticalLayout_5->addWidget(f->lbl_left_ruler);
    f->line_left = lineFrame("line_left", left, QFrame::HLine, QFrame::Plain);
    f->line_left->setLineWidth(3);
    f->verticalLayout_5->addWidget(f->line_left);
    f->verticalLayout_3->addLayout(f->verticalLayout_5);
}

// The head strip: the menu bar and its menus, and the title.
void makeHeadStrip(LaminoraForm* f, QWidget* main)
{
    f->wgt_head = make<QWidget>("wgt_head", main);
    f->wgt_head->setGeometry(110, 0, 541, 41);
    f->horizontalLayout_3 = make<QHBoxLayout>("horizontalLayout_3", f->wgt_head);
    f->horizontalLayout_3->setSpacing(5);
    f->horizontalLayout_3->setContentsMargins(0, 0, 5, 0);
    // This menu bar is an ordinary widget in the head strip's row, not the main window's own, so
    // that it can share the line with the title.
    f->bar_head_menu = make<QMenuBar>("bar_head_menu", f->wgt_head);
    // The parents given here settle ownership and nothing else. A menu appears in its bar or
    // parent menu once fillMenus adds its menu action.
    f->menu_file = make<QMenu>("menu_file", f->bar_head_menu);
    f->menu_parts = make<QMenu>("menu_parts", f->menu_file);
    f->menu_layts = make<QMenu>("menu_layts", f->menu_file);
    f->menu_projs = make<QMenu>("menu_projs", f->menu_file);
    f->menu_edit = make<QMenu>("menu_edit", f->bar_head_menu);
    f->menu_param = make<QMenu>("menu_param", f->bar_head_menu);
    f->menu_show = make<QMenu>("menu_show", f->bar_head_menu);
    f->menu_help = make<QMenu>("menu_help", f->bar_head_menu);
    f->horizontalLayout_3->addWidget(f->bar_head_menu);
    f->lbl_head_title = make<QLabel>("lbl_head_title", f->wgt_head);
    f->horizontalLayout_3->addWidget(f->lbl_head_title, 1);
}

// The control column and, below the views, the assist stack.
void makeControlColumn(LaminoraForm* f, QWidget* main)
{
    f->gpb_right = make<QGroupBox>("gpb_right", main);
    f->gpb_right->setGeometry(640, 0, 261, 851);
    QGroupBox* right = f->gpb_right;
    f->verticalLayout_4 = make<QVBoxLayout>("verticalLayout_4", right);
    f->verticalLayout_4->setSpacing(2);
    f->verticalLayout_4->setContentsMargins(5, 0, 5, 5);
    f->lbl_ctrl_title = make<QLabel>("lbl_ctrl_title", right);
    f->lbl_ctrl_title->setAlignment(Qt::AlignCenter);
    f->verticalLayout_4->addWidget(f->lbl_ctrl_title);
    f->line_right = lineFrame("line_right", right, QFrame::HLine, QFrame::Plain);
    f->verticalLayout_4->addWidget(f->line_right);
    // Holds the layout page at index 0 and the slice page at index 1, in the same order as the
    // stack at the bottom of the column. showControlPage switches both together, by page and not
    // by index.
    f->stkw_ctrl_top = make<QStackedWidget>("stkw_ctrl_top", right);

    f->tab_layt_top = make<QWidget>("tab_layt_top");
    QWidget* lt = f->tab_layt_top;
    f->gridLayout_2 = controlGrid("gridLayout_2", lt);
    f->lbl_ctrl_bench = make<QLabel>("lbl_ctrl_bench", lt);
    f->gridLayout_2->addWidget(f->lbl_ctrl_bench, 0, 0);
    f->cmb_layt_bench = make<ParamComboxUI>("cmb_layt_bench", lt);
    f->gridLayout_2->addWidget(f->cmb_layt_bench, 0, 1);
    f->btn_layt_bench_view = make<QPushButton>("btn_layt_bench_view", lt);
    f->gridLayout_2->addWidget(f->btn_layt_bench_view, 0, 2);
    f->label_2 = make<QLabel>("label_2", lt);
    f->gridLayout_2->addWidget(f->label_2, 1, 0);
    f->horizontalLayout_5 = make<QHBoxLayout>("horizontalLayout_5");
    f->horizontalLayout_5->setSpacing(5);
    {
        const QMargins m = f->horizontalLayout_5->contentsMargins();
        f->horizontalLayout_5->setContentsMargins(m.left(), m.top(), m.right(), 0);
    }
    // One loop for the three size fields, with names picked by member address: the first two are
    // tested and what remains is Z. They are read-only because execUpdateLayoutBox_ hands them to
    // the layout control to fill.
    for (QLineEdit** slot : {&f->txt_layt_sizeX, &f->txt_layt_sizeY, &f->txt_layt_sizeZ}) {
        const char* name = slot == &f->txt_layt_sizeX ? "txt_layt_sizeX"
                           : slot == &f->txt_layt_sizeY ? "txt_layt_sizeY" : "txt_layt_sizeZ";
        *slot = make<QLineEdit>(name, lt);
        (*slot)->setReadOnly(true);
        f->horizontalLayout_5->addWidget(*slot);
    }
    f->gridLayout_2->addLayout(f->horizontalLayout_5, 1, 1);
    f->lbl_mm_1 = make<QLabel>("lbl_mm_1", lt);
    f->gridLayout_2->addWidget(f->lbl_mm_1, 1, 2);
    f->stkw_ctrl_top->addWidget(lt);

    f->tab_slic_top = make<QWidget>("tab_slic_top");
    QWidget* st = f->tab_slic_top;
    f->gridLayout_3 = controlGrid("gridLayout_3", st);
    // With variable thickness showControlPage hides the thickness label, box and unit and the
    // plan's row. The material shares the thickness row in a layout of its own, so it stays usable
    // and moves into the free space.
    f->lbl_slc_thick = make<QLabel>("lbl_slc_thick", st);
    f->gridLayout_3->addWidget(f->lbl_slc_thick, 0, 0);
    f->horizontalLayout_6 = make<QHBoxLayout>("horizontalLayout_6");
    f->horizontalLayout_6->setSpacing(5);
    f->spb_slic_thick = make<QDoubleSpinBox>("spb_slic_thick", st);
    f->horizontalLayout_6->addWidget(f->spb_slic_thick);
    f->lbl_mm_2 = make<QLabel>("lbl_mm_2", st);
    f->horizontalLayout_6->addWidget(f->lbl_mm_2);
    f->label_4 = make<QLabel>("label_4", st);
    f->horizontalLayout_6->addWidget(f->label_4);
    f->cmb_slic_mater = make<ParamComboxUI>("cmb_slic_mater", st);
    // The stretch gives the material list what the thickness box and labels leave of the row.
    f->horizontalLayout_6->addWidget(f->cmb_slic_mater, 1);
    f->gridLayout_3->addLayout(f->horizontalLayout_6, 0, 1);
    f->btn_slic_mater_view = make<QPushButton>("btn_slic_mater_view", st);
    f->gridLayout_3->addWidget(f->btn_slic_mater_view, 0, 2);
    f->lbl_slc_param = make<QLabel>("lbl_slc_param", st);
    f->gridLayout_3->addWidget(f->lbl_slc_param, 1, 0);
    f->cmb_slic_param = make<ParamComboxUI>("cmb_slic_param", st);
    f->gridLayout_3->addWidget(f->cmb_slic_param, 1, 1);
    f->btn_slic_param_view = make<QPushButton>("btn_slic_param_view", st);
    f->gridLayout_3->addWidget(f->btn_slic_param_view, 1, 2);
    f->stkw_ctrl_top->addWidget(st);
    f->verticalLayout_4->addWidget(f->stkw_ctrl_top);

    // The tree is the one entry of this column with a stretch, so it grows with the window while
    // the page above and the bottom stack keep their heights.
    f->trw_ctrl_parts = gf_createPartTree(right);
    f->trw_ctrl_parts->setObjectName(QStringLiteral("trw_ctrl_parts"));
    f->trw_ctrl_parts->setColumnCount(1);
    f->trw_ctrl_parts->setHeaderLabels({QStringLiteral("1")});
    f->trw_ctrl_parts->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    f->verticalLayout_4->addWidget(f->trw_ctrl_parts, 1);
    f->stkw_ctrl_btm = make<QStackedWidget>("stkw_ctrl_btm", right);
    // Both control pages come without a parent and pass to the stack when added. The form holds
    // them as plain widgets; the command code casts them to their real classes and skips its call
    // if the cast fails.
    f->tab_layt_btm = gf_createLayoutCtrl();
    f->tab_layt_btm->setObjectName(QStringLiteral("tab_layt_btm"));
    f->stkw_ctrl_btm->addWidget(f->tab_layt_btm);
    f->tab_slic_btm = gf_createSliceCtrl();
    f->tab_slic_btm->setObjectName(QStringLiteral("tab_slic_btm"));
    f->stkw_ctrl_btm->addWidget(f->tab_slic_btm);
    f->verticalLayout_4->addWidget(f->stkw_ctrl_btm);

    // Belongs to the main widget, not to the right column, because it floats over the views.
    // execUpdateHelpPos_ puts it to the left of that column.
    f->stkw_help = gf_createAssistTool(main);
    f->stkw_help->setObjectName(QStringLiteral("stkw_help"));
    f->stkw_help->setGeometry(450, 630, 201, 201);
}

// The tool frame and its pages.
void makeToolFrame(LaminoraForm* f, QWidget* main)
{
    f->gpb_tool = make<QGroupBox>("gpb_tool", main);
    f->gpb_tool->setGeometry(110, 110, 191, 261);
    f->verticalLayout_6 = make<QVBoxLayout>("verticalLayout_6", f->gpb_tool);
    f->verticalLayout_6->setSpacing(0);
    f->verticalLayout_6->setContentsMargins(0, 0, 0, 0);
    f->horizontalLayout_4 = make<QHBoxLayout>("horizontalLayout_4");
    f->horizontalLayout_4->setSpacing(5);
    f->horizontalLayout_4->setContentsMargins(5, 5, 5, 0);
    f->lbl_tool_title = make<QLabel>("lbl_tool_title", f->gpb_tool);
    f->lbl_tool_title->setAlignment(Qt::AlignCenter);
    f->horizontalLayout_4->addWidget(f->lbl_tool_title, 1);
    // Its clicked signal is also raised by code: showControlPage emits it to close an open tool
    // before the page changes.
    f->btn_tool_close = make<QPushButton>("btn_tool_close", f->gpb_tool);
    f->horizontalLayout_4->addWidget(f->btn_tool_close);
    f->verticalLayout_6->addLayout(f->horizontalLayout_4);
    f->stkw_tool = make<StackWidgetUI>("stkw_tool", f->gpb_tool);
    // Pairs each form member with its name. The string does two jobs, as the key for
    // gf_createToolPage and as the object name, so a spelling the factory does not know gives an
    // empty ToolSlotUI page. The order here is the order of the pages in the stack.
    const struct {
        ToolUI_Interface* LaminoraForm::*member;
        const char* name;
    } tools[] = {
        {&LaminoraForm::tab_tool_trfm3d, "tab_tool_trfm3d"}, {&LaminoraForm::tab_tool_dntl3d, "tab_tool_dntl3d"},
        {&LaminoraForm::tab_tool_revw2d, "tab_tool_revw2d"}, {&LaminoraForm::tab_tool_sprt3d, "tab_tool_sprt3d"},
        {&LaminoraForm::tab_tool_func3d, "tab_tool_func3d"}, {&LaminoraForm::tab_tool_dock, "tab_tool_dock"},
    };
    for (const auto& tool : tools) {
        ToolUI_Interface* page = gf_createToolPage(QLatin1String(tool.name));
        page->setObjectName(QLatin1String(tool.name));
        // The member pointer read from the table selects the form field to fill. A new tool needs
        // a field, a row here and a branch in the factory.
        f->*tool.member = page;
        f->stkw_tool->addWidget(page);
    }
    f->verticalLayout_6->addWidget(f->stkw_tool);
}

// The status strip.
void makeStatusStrip(LaminoraForm* f, QWidget* main)
{
    f->wgt_btm_status = make<QWidget>("wgt_btm_status", main);
    f->wgt_btm_status->setGeometry(250, 809, 391, 44);
    f->horizontalLayout_7 = make<QHBoxLayout>("horizontalLayout_7", f->wgt_btm_status);
    f->horizontalLayout_7->setSpacing(5);
    f->horizontalLayout_7->setContentsMargins(0, 0, 0, 0);
    f->lbl_btm_mesg = make<QLabel>("lbl_btm_mesg", f->wgt_btm_status);
    f->horizontalLayout_7->addWidget(f->lbl_btm_mesg);
    f->sld_path_dots = make<QSlider>("sld_path_dots", f->wgt_btm_status);
    f->sld_path_dots->setOrientation(Qt::Horizontal);
    // The slider takes the width the message and the number box leave. Slider and box show the
    // same number, which execViewPathDots_ keeps equal, and execShowPathDots_ shows or hides them
    // as a pair.
    f->sld_path_dots->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    f->horizontalLayout_7->addWidget(f->sld_path_dots);
    f->spb_path_dots = make<QSpinBox>("spb_path_dots", f->wgt_btm_status);
    f->spb_path_dots->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    f->horizontalLayout_7->addWidget(f->spb_path_dots);
}

// The tool-menu strip.
void makeToolStrip(LaminoraForm* f, QWidget* main)
{
    f->wgt_tool_menu = make<QWidget>("wgt_tool_menu", main);
    f->wgt_tool_menu->setGeometry(110, 40, 491, 31);
    QWidget* strip = f->wgt_tool_menu;
    f->horizontalLayout_8 = make<QHBoxLayout>("horizontalLayout_8", strip);
    f->horizontalLayout_8->setSpacing(5);
    f->horizontalLayout_8->setContentsMargins(0, 0, 0, 0);
    f->btn_trfm_move = stripButton("btn_trfm_move", strip);
    f->btn_trfm_rotate = stripButton("btn_trfm_rotate", strip);
    f->btn_trfm_scale = stripButton("btn_trfm_scale", strip);
    // The three transform buttons open the strip without a line before them; the groups from the
    // table below follow, each led by its own line.
    for (QWidget* w : {static_cast<QWidget*>(f->btn_trfm_move), static_cast<QWidget*>(f->btn_trfm_rotate),
                       static_cast<QWidget*>(f->btn_trfm_scale)})
        f->horizontalLayout_8->addWidget(w);
    // One row per group: a dividing line, the button for the main function and the menu with the
    // others. The order of the rows is the order on screen; the numbers in the line names do not
    // follow it.
    const struct {
        QFrame* LaminoraForm::*line;
        const char* lineName;
        QToolButton* LaminoraForm::*button;
        const char* buttonName;
        MenuToolButtonUI* LaminoraForm::*menu;
        const char* menuName;
    } groups[] = {
        {&LaminoraForm::line_tool_6, "line_tool_6", &LaminoraForm::btn_sprt_stick, "btn_sprt_stick",
         &LaminoraForm::cmb_sprt_menu, "cmb_sprt_menu"},
        {&LaminoraForm::line_tool, "line_tool", &LaminoraForm::btn_place_packing, "btn_place_packing",
         &LaminoraForm::cmb_place_menu, "cmb_place_menu"},
        {&LaminoraForm::line_tool_7, "line_tool_7", &LaminoraForm::btn_bool_fortify, "btn_bool_fortify",
         &LaminoraForm::cmb_bool_menu, "cmb_bool_menu"},
        {&LaminoraForm::line_tool_2, "line_tool_2", &LaminoraForm::btn_copy_array, "btn_copy_array",
         &LaminoraForm::cmb_copy_menu, "cmb_copy_menu"},
        {&LaminoraForm::line_tool_3, "line_tool_3", &LaminoraForm::btn_make_create, "btn_make_create",
         &LaminoraForm::cmb_make_menu, "cmb_make_menu"},
        {&LaminoraForm::line_tool_4, "line_tool_4", &LaminoraForm::btn_edit_repair, "btn_edit_repair",
         &LaminoraForm::cmb_edit_menu, "cmb_edit_menu"},
        {&LaminoraForm::line_tool_5, "line_tool_5", &LaminoraForm::btn_geom_measure, "btn_geom_measure",
         &LaminoraForm::cmb_geom_menu, "cmb_geom_menu"},
    };
    // Fills the form members through the table's pointers and adds the three widgets of a group
    // side by side, so seven rows give 21 widgets. Button and menu stay neighbours because they
    // are added in the same pass.
    for (const auto& g : groups) {
        f->*g.line = lineFrame(g.lineName, strip, QFrame::VLine, QFrame::Sunken);
        f->*g.button = stripButton(g.buttonName, strip);
        f->*g.menu = make<MenuToolButtonUI>(g.menuName, strip);
        f->horizontalLayout_8->addWidget(f->*g.line);
        f->horizontalLayout_8->addWidget(f->*g.button);
        f->horizontalLayout_8->addWidget(f->*g.menu);
    }
    // An empty label that takes all spare width at the end of the row. Without it the buttons
    // would spread across the strip instead of staying together on the left.
    f->lbl_menu_spacing = make<QLabel>("lbl_menu_spacing", strip);
    f->lbl_menu_spacing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    f->horizontalLayout_8->addWidget(f->lbl_menu_spacing, 1);
}

// The menu bar's menus and their entries.
void fillMenus(LaminoraForm* f)
{
    // A menu's own action is what places it on the bar, and the order of these calls is the order
    // from left to right.
    f->bar_head_menu->addAction(f->menu_file->menuAction());
    f->bar_head_menu->addAction(f->menu_edit->menuAction());
    f->bar_head_menu->addAction(f->menu_param->menuAction());
    f->bar_head_menu->addAction(f->menu_show->menuAction());
    f->bar_head_menu->addAction(f->menu_help->menuAction());
    // Provisional titles until the text pass gives the translated ones with their mnemonics.
    f->menu_file->setTitle(QStringLiteral("file"));
    f->menu_edit->setTitle(QStringLiteral("edit"));
    f->menu_param->setTitle(QStringLiteral("param"));
    f->menu_show->setTitle(QStringLiteral("show"));
    f->menu_help->setTitle(QStringLiteral("help"));
    // A null entry stands for a separator. An action that was left null would also become a
    // separator without any error, so makeActions must have filled the form before this runs.
    const auto fill = [](QMenu* menu, std::initializer_list<QAction*> entries) {
        for (QAction* entry : entries) {
            if (entry)
                menu->addAction(entry);
            else
                menu->addSeparator();
        }
    };
    // The three recent-file menus go in as submenus through their menu actions. Their entries come
    // later from fillRecentMenu, which clears and refills the menus without touching this list.
    fill(f->menu_file, {f->actn_file_open, f->menu_parts->menuAction(), f->menu_layts->menuAction(),
                        f->menu_projs->menuAction(), nullptr, f->actn_file_save, f->actn_save_part, f->actn_save_slice,
                        nullptr, f->actn_preference, nullptr, f->actn_close});
    fill(f->menu_edit, {f->actn_undo, f->actn_redo, nullptr, f->actn_load_buff, f->actn_clean_buff});
    fill(f->menu_param, {f->actn_param_bench, f->actn_param_pkflat, f->actn_param_pknest, nullptr,
                         f->actn_param_rebar, f->actn_param_stick, f->actn_param_netty, f->actn_param_truss,
                         f->actn_param_treed, nullptr, f->actn_param_material, f->actn_param_slice,
                         f->actn_param_device, f->actn_param_dlp_goo, nullptr, f->actn_param_timing,
                         f->actn_param_hollow, f->actn_param_shoes, f->actn_param_scaffold});
    fill(f->menu_show, {f->actn_show_axis, f->actn_show_ruler, f->actn_show_viewGL, nullptr, f->actn_show_jump,
                        f->actn_show_mark});
    fill(f->menu_help, {f->actn_about, f->actn_contact, f->actn_manual, f->actn_update, f->actn_license});
}

} // namespace

// Builds the whole form into the object window->ui points to, which must exist beforehand. Actions
// come first because the left column takes an icon from one of them and the menus list them. The
// panels follow as children of one main widget.
void LaminoraUI::setupUi(LaminoraUI* window)
{
    LaminoraForm* f = window->ui;
    // A name given to the window before this call is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("LaminoraUI"));
    window->resize(905, 853);

    makeActions(window, f);
    f->wgt_main = make<QWidget>("wgt_main", window);
    QWidget* main = f->wgt_main;
    makeViews(f, main);
    makeLeftColumn(f, main);
    makeHeadStrip(f, main);
    makeControlColumn(f, main);
    makeToolFrame(f, main);
    makeStatusStrip(f, main);
    makeToolStrip(f, main);

    window->setCentralWidget(main);
    // The panels lie on the main widget without a layout and may overlap, so their stacking is set
    // by hand. Each raise puts a panel above those before it: the view stack ends up lowest, the
    // tool strip highest.
    for (QWidget* panel : {static_cast<QWidget*>(f->stkw_gl), f->wgt_btm_status, f->wgt_top_btns,
                           static_cast<QWidget*>(f->glw_pick3d), f->wgt_left, f->wgt_head,
                           static_cast<QWidget*>(f->gpb_right), static_cast<QWidget*>(f->gpb_tool),
                           static_cast<QWidget*>(f->stkw_help), f->wgt_tool_menu})
        panel->raise();

    fillMenus(f);

    // Writes to actions, buttons, menus and labels, so it can run just after all of them have been
    // made.
    window->retranslateUi();
    // Index 0 is the layout page in both stacks. The bottom stack needs no call, because a stacked
    // widget shows the first page added to it.
    f->stkw_gl->setCurrentIndex(0);
    f->stkw_ctrl_top->setCurrentIndex(0);
}

void LaminoraUI::retranslateUi()
{
    // Hides the class's own tr within this function and looks texts up under the fixed context
    // LaminoraUI, the same one the markers in the table name.
    const auto tr = [](const char* text) { return QCoreApplication::translate("LaminoraUI", text); };
    // The markers just make the texts known to the translation tools and return them unchanged.
    // The lookup happens in the loop below, so calling this function again after a change of
    // language renews the texts.
    const std::pair<QAction*, const char*> actions[] = {
        {ui->actn_save_part, QT_TRANSLATE_NOOP("LaminoraUI", "导出零件")},
        {ui->actn_save_slice, QT_TRANSLATE_NOOP("LaminoraUI", "导出切片")},
        {ui->actn_preference, QT_TRANSLATE_NOOP("LaminoraUI", "首选项")},
        {ui->actn_update, QT_TRANSLATE_NOOP("LaminoraUI", "更新版本")},
        {ui->actn_manual, QT_TRANSLATE_NOOP("LaminoraUI", "用户手册")},
        {ui->actn_undo, QT_TRANSLATE_NOOP("LaminoraUI", "撤销")},
        {ui->actn_redo, QT_TRANSLATE_NOOP("LaminoraUI", "重做")},
        {ui->actn_load_buff, QT_TRANSLATE_NOOP("LaminoraUI", "加载缓存")},
        {ui->actn_clean_buff, QT_TRANSLATE_NOOP("LaminoraUI", "清理缓存")},
        {ui->actn_show_axis, QT_TRANSLATE_NOOP("LaminoraUI", "坐标系")},
        {ui->actn_show_ruler, QT_TRANSLATE_NOOP("LaminoraUI", "刻度尺")},
        {ui->actn_show_jump, QT_TRANSLATE_NOOP("LaminoraUI", "跳转线")},
        {ui->actn_show_mark, QT_TRANSLATE_NOOP("LaminoraUI", "标刻线")},
        {ui->actn_show_viewGL, QT_TRANSLATE_NOOP("LaminoraUI", "预览窗")},
    };
    for (const auto& a : actions)
        a.first->setText(tr(a.second));
    ui->btn_top_layout->setText(tr("布局"));
    ui->btn_top_slice->setText(tr("切片"));
    ui->menu_parts->setTitle(tr("最近零件"));
    ui->menu_layts->setTitle(tr("最近布局"));
    ui->menu_projs->setTitle(tr("最近工程"));
    ui->label_2->setText(tr("布局尺寸"));
    ui->label_4->setText(tr("材料"));
}

// If the logo cannot be loaded, its size is 0 by 0, gf_logoLabelSize returns an empty size and the
// label keeps the size it had.
void LaminoraUI::initTitle()
{
    setWindowIcon(QIcon(QStringLiteral("laminora")));
    setWindowTitle(gf_productTitle());
    const QPixmap logo(QStringLiteral(":/icons/%1.png").arg(QStringLiteral("logo")));
    const QSize size = gf_logoLabelSize(logo.size());
    if (!size.isEmpty())
        ui->lbl_logo->setFixedSize(size);
    ui->lbl_logo->setPixmap(logo);
}

// Gives the label a width of 72 and the height that keeps the picture's proportions: 200 by 100
// becomes 72 by 36. A width of 0 would divide by zero and returns an invalid size instead.
QSize gf_logoLabelSize(const QSize& picture)
{
    if (picture.width() <= 0)
        return QSize();
    // Multiplied before dividing, since these are whole numbers: 33 * 72 / 100 is 23, while 33 /
    // 100 first would give 0. A very flat picture such as 800 by 10 still comes out with height 0,
    // which initTitle treats as empty.
    return QSize(72, picture.height() * 72 / picture.width());
}

// Works out the main panels' rectangles from plain numbers, without touching a widget. Example
// used below: width 1920, height 1080, logo 72, menu 24 and a right need of 400.
MainPanelGeometry gf_mainPanelGeometry(int width, int height, int logoWidth, int menuHeight, int rightNeed)
{
    const int W = width, H = height, L = logoWidth, h = menuHeight;
    // The right panel gets the larger of 500, W / 4.5 and its need, where the need counts up to
    // half the window. The example gives 500; a need of 700 gives 700 and one of 1100 gives 960.
    // The 500 holds even where it is more than half the window, as at a width of 905.
    const int A = std::max(static_cast<int>(std::max(500.0, W / 4.5)), std::min(rightNeed, W / 2));
    MainPanelGeometry g;
    g.right = QRect(W - A, 0, A, H);
    // The views reach L pixels under the right panel. That puts their middle, (W - A + L) / 2,
    // halfway between the left column and the panel: 746 in the example, where the free area runs
    // from 72 to 1420.
    g.views = QRect(0, 0, W - A + L, H);
    // Starts 15 pixels right of the logo and ends at the right panel: x = 87 and width 1333 in the
    // example. The tool strip below uses the same x and width.
    g.head = QRect(L + 15, 1, W - A - L - 15, h);
    // Takes half of what the head's width leaves beside the 246 wide buttons and counts it from
    // the logo's edge: (1333 - 246) / 2 is cut to 543, so x is 615. If the head is narrower than
    // 246, the sign turns and the buttons start left of that edge.
    g.topBtns = QRect(L - static_cast<int>((g.head.width() - 246) * -0.5f), h + 75, 246, 60);
    g.toolMenu = QRect(L + 15, h + 5, W - A - L - 15, 60);
    return g;
}
