/*
 * Shows one part as a list row and carries the user's clicks on it back to the part. The row keeps
 * only the part's id and looks the part up when needed, so a part deleted meanwhile gives null
 * instead of a stale pointer. setPart stores the id and then runs the updates; updateRow chooses
 * the widgets by g_viewMode, where 0 is the layout view and other values show layer counts and the
 * plan combo, filled from g_slicePlanCombo. Names, plans and boxes are read under the scene lock,
 * and the widgets are set after it is released.
 */
#include "ui/views/PartItemCtrlUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/UnitText.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/panels/Boolean3dFuncUI.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParamLock.h"
#include "ui/state/AppState.h"
#include "ui/views/MeshTypeCtrlUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include <mutex>

using bvk::Part3D;
using bvk::PartsManager;

// Shared by the rows and set by the first one constructed.
bvk::Layout3D* PartItemCtrlUI::s_layout = nullptr;

namespace {

// Every row shows the same few icons: load each once, so its pixmap is decoded once too. Kept
// until exit and never destroyed, since pixmaps must not outlive the application object.
QIcon iconNamed(const QString& name)
{
    static auto* icons = new QHash<QString, QIcon>;
    auto it = icons->find(name);
    if (it == icons->end())
        it = icons->insert(name, QIcon(QStringLiteral(":/icons/%1.png").arg(name)));
    // Returned by value: QIcon shares its data, so the copy is cheap and does not depend on the
    // hash staying as it is.
    return it.value();
}

// The buttons' and the layer label's rules in one sheet on the row: one parse per row rather
// than one per child widget.
QString rowStyleSheet()
{
    return gf_cachedStyleSheet(QStringLiteral("QPushButton_partRow"), [](StyleSheetBuilder& b) {
        buildFlatSheet(b);
        // The rule finds the label by its object name, so the name set in the constructor must
        // stay the same as this one.
        b.selector = QStringLiteral("QLabel#lbl_thick_layer");
        b.beginRule();
        b.addColor(gf_colorHexText(0, 0, 255));
        b.addFont(gf_styleWord(0), 20);
        b.endRule();
    });
}

// This test and the next are handed to PartsManager::checkState, which sums up a group's state
// from them.
bool isSelectedPart(const Part3D* p)
{
    return p->slct != 0;
}

bool isHiddenPart(const Part3D* p)
{
    return p->hide != 0;
}

} // namespace

PartItemCtrlUI::PartItemCtrlUI(QWidget* parent) : QWidget(parent)
{
    if (!s_layout)
        s_layout = bvk::Layout3D::instance();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PartItemCtrlUI"));
    resize(718, 31);
    horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(3);
    horizontalLayout->setContentsMargins(5, 1, 3, 2);
    ckb_select = new QCheckBox(this);
    ckb_select->setObjectName(QStringLiteral("ckb_select"));
    ckb_select->setChecked(true);
    ckb_select->setIconSize(QSize(24, 24));
    ckb_select->setFixedWidth(48);
    lbl_name = new QLabel(this);
    lbl_name->setObjectName(QStringLiteral("lbl_name"));
    lbl_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto makeButton = [&](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFixedWidth(27);
        b->setIconSize(QSize(22, 22));
        return b;
    };
    btn_tool = makeButton("btn_tool");
    btn_type = makeButton("btn_type");
    btn_show = makeButton("btn_show");
    lbl_info = new QLabel(this);
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    lbl_info->setFixedSize(22, 22);
    lbl_info->setScaledContents(true);
    cmb_param = new QComboBox(this);
    cmb_param->setObjectName(QStringLiteral("cmb_param"));
    lbl_thick_layer = new QLabel(this);
    lbl_thick_layer->setObjectName(QStringLiteral("lbl_thick_layer"));
    setStyleSheet(rowStyleSheet());
    // The order of this list is the order of the widgets from left to right.
    for (QWidget* w : {static_cast<QWidget*>(ckb_select), static_cast<QWidget*>(lbl_name),
                       static_cast<QWidget*>(btn_tool), static_cast<QWidget*>(btn_type),
                       static_cast<QWidget*>(btn_show), static_cast<QWidget*>(lbl_info),
                       static_cast<QWidget*>(cmb_param), static_cast<QWidget*>(lbl_thick_layer)})
        horizontalLayout->addWidget(w);
    gf_setChildHeights(this, 27);

    // toggled also fires when code changes the check, so the combo's enabled state follows each
    // refresh. The clicked and activated signals below come from the user only, so a refresh never
    // writes back to the part through these slots.
    connect(ckb_select, &QCheckBox::toggled, cmb_param, &QComboBox::setEnabled);
    connect(ckb_select, &QCheckBox::clicked, this, &PartItemCtrlUI::execClickSelect_);
    connect(btn_show, &QPushButton::clicked, this, &PartItemCtrlUI::execClickHide_);
    connect(btn_type, &QPushButton::clicked, this, &PartItemCtrlUI::execChangeType_);
    connect(btn_tool, &QPushButton::clicked, this, &PartItemCtrlUI::execChangeTool_);
    connect(cmb_param, QOverload<int>::of(&QComboBox::activated), this, &PartItemCtrlUI::execChangeParam_);
}

Part3D* PartItemCtrlUI::part() const
{
    // Id 0 stands for a row without a part.
    return m_partId ? PartsManager::findPart(m_partId) : nullptr;
}

void PartItemCtrlUI::setPart(Part3D* p)
{
    // The id must be stored first, since the updates below find their part through it. With a null
    // part updateRow still sets the basic visibility, and the icon updates find nothing to show.
    m_partId = p ? p->id : 0;
    if (p)
        ckb_select->setToolTip(QString::number(p->id));
    updateRow();
    if (p)
        updateName();
    updateTypeIcon();
    updateShowIcon();
    updateInfoIcon();
    updateToolIcon();
}

void PartItemCtrlUI::updateRow()
{
    const bool layoutView = g_viewMode == 0;
    btn_show->setVisible(layoutView);
    btn_type->setVisible(layoutView);
    // Starting state for every kind of row; the branches below show or hide widgets from here, so
    // a reused row keeps nothing from its previous part.
    lbl_info->hide();
    cmb_param->hide();
    lbl_thick_layer->show();
    Part3D* p = part();
    if (p) {
        const bool rooted = p->isRootedMesh();
        btn_tool->setVisible(rooted);
        ckb_select->setEnabled(true);
        if (layoutView) {
            lbl_info->setVisible(p->dim == bvk::DimMesh);
            lbl_thick_layer->setVisible(p->dim == bvk::DimSlice);
        } else {
            // The plan combo needs a common layer thickness and a part that is not a rooted mesh.
            cmb_param->setVisible(!SliceSettings::instance().variableThickness && !rooted);
            if (rooted)
                ckb_select->setEnabled(false);
        }
        QString icon;
        if (p->dim == bvk::DimGroup)
            icon = QStringLiteral("part_asm");
        else if (layoutView)
            icon = p->dim == bvk::DimSlice ? QStringLiteral("part_2d") : QStringLiteral("part_3d");
        else
            icon = QLatin1String(gf_meshTypeIcon(p->tag));
        ckb_select->setIcon(iconNamed(icon));
        // Only a group in the layout view may show the partial state. execClickSelect_ relies on
        // this when it treats a tristate box as a group.
        ckb_select->setTristate(false);
        if (layoutView && p->dim == bvk::DimGroup)
            ckb_select->setTristate(true);

        QString text;
        bvk::MeshData3D* entry = p->meshEntry(false);
        if (!layoutView) {
            long layers = 0;
            // A slice part has its layers stored and they are counted; for other parts the number
            // is worked out from the height.
            if (entry && p->dim == bvk::DimSlice) {
                layers = long(entry->layers.layers.size());
                text = QString::number(layers);
            } else {
                bvk::Primitive<3, 2, float> box;
                {
                    // The scene's refresh pass rewrites the boxes under this lock.
                    std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
                    box = p->box;
                }
                const double h = box.isEmpty() ? 0.0 : double(box.z1) - double(box.z0);
                // The height is converted to the unit of the thickness first: 12 mm at 50
                // micrometres gives 12000 / 50 = 240 layers.
                const int thick = SliceSettings::instance().thickness;
                // Without a layer thickness there is no count to show.
                if (thick > 0)
                    text = QString::number(gf_mmToUm(h) / thick);
            }
            lbl_thick_layer->setToolTip(tr("总层数") + QStringLiteral(": ") + text);
        } else if (entry) {
            text = QString::number(gf_mmToUm(entry->layers.thickness));
            lbl_thick_layer->setToolTip(gf_paramTypeName(kLayerThicknessName) + QStringLiteral("(um): ") + text);
        }
        lbl_thick_layer->setText(text);
        // The width allows 11 pixels for each character, so "240" gets 33. An empty text gives
        // width 0, and the label takes no room.
        lbl_thick_layer->setFixedWidth(11 * text.size());
    }
    if (!layoutView) {
        btn_tool->hide();
        if (p && g_slicePlanCombo)
            refillParamCombo();
    } else if (p) {
        // In this view the check box means selected; in the other view refillParamCombo gives it
        // another meaning.
        if (p->dim == bvk::DimGroup)
            syncGroupCheck(p);
        else
            ckb_select->setChecked(p->slct != 0);
    }
}

void PartItemCtrlUI::updateName()
{
    Part3D* p = part();
    if (!p)
        return;
    QString shown, name;
    {
        // Jobs renumber the copies under this lock.
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        // Both strings are copied under the lock, so the label can be set without holding it.
        shown = p->displayName(p->copyNo);
        name = p->name;
    }
    lbl_name->setText(shown);
    lbl_name->setToolTip(gf_baseName(name));
}

void PartItemCtrlUI::refillParamCombo()
{
    // The slicing job saves the layout, plan names included, under the scene lock while the
    // rows refill (its progress window resizes the main window).
    QString plan;
    // False means that the part no longer exists, and the combo stays as it is.
    if (!readParam(plan))
        return;
    const QString had = plan;
    // The plan may come back changed from this call. The old value is kept to tell, so the part is
    // written only when there is a difference.
    gf_copyComboItems(g_slicePlanCombo, cmb_param, plan);
    if (plan != had) {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        // The lock was released while the combo was filled, so the part is looked up again before
        // the write.
        if (Part3D* p = part())
            p->param = plan;
    }
    // Here a tick means that the part's plan differs from the one chosen in the main combo. When
    // both texts are equal the box is unticked, and its toggled connection disables the row's
    // combo.
    ckb_select->setChecked(cmb_param->currentText() != g_slicePlanCombo->currentText());
}

void PartItemCtrlUI::updateParamCombo()
{
    if (g_slicePlanCombo)
        refillParamCombo();
}

bool PartItemCtrlUI::readParam(QString& plan) const
{
    std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
    const Part3D* p = part();
    if (p)
        plan = p->param;
    return p != nullptr;
}

void PartItemCtrlUI::showPartParam()
{
    QString plan;
    if (readParam(plan))
        cmb_param->setCurrentText(plan);
}

void PartItemCtrlUI::syncGroupCheck(Part3D* p)
{
    // The result is used as a Qt::CheckState: 0 none, 1 some, 2 all. The group's own flag is set
    // only for 2, so a partly selected group shows the partial mark but keeps slct at 0.
    const int state = PartsManager::checkState(p->id, isSelectedPart);
    ckb_select->setCheckState(Qt::CheckState(state));
    p->slct = state == Qt::Checked ? 1 : 0;
}

void PartItemCtrlUI::syncSelect()
{
    Part3D* p = part();
    if (!p)
        return;
    if (p->dim == bvk::DimGroup)
        syncGroupCheck(p);
    else
        ckb_select->setChecked(p->slct != 0);
}

void PartItemCtrlUI::updateShowIcon()
{
    Part3D* p = part();
    if (!p)
        return;
    // A group's hide flag is derived from its parts and refreshed before the icon is chosen. A
    // partly hidden group counts as shown.
    if (p->dim == bvk::DimGroup)
        p->hide = PartsManager::checkState(p->id, isHiddenPart) == Qt::Checked ? 1 : 0;
    btn_show->setIcon(iconNamed(p->hide ? QStringLiteral("eye_hide") : QStringLiteral("eye_show")));
}

void PartItemCtrlUI::updateTypeIcon()
{
    Part3D* p = part();
    if (!p)
        return;
    btn_type->setIcon(iconNamed(QLatin1String(gf_meshTypeIcon(p->tag))));
    btn_type->setToolTip(gf_meshTypeName(p->tag));
}

void PartItemCtrlUI::updateToolIcon()
{
    Part3D* p = part();
    // btn_tool is hidden for every part that is not a rooted mesh, and also for a row without a
    // part.
    if (!p || !p->isRootedMesh()) {
        btn_tool->hide();
        return;
    }
    QString icon, text;
    Boolean3dFuncUI::toolIconText(icon, text, p->tool);
    btn_tool->show();
    btn_tool->setIcon(iconNamed(icon));
    btn_tool->setToolTip(text);
}

void PartItemCtrlUI::updateInfoIcon()
{
    Part3D* p = part();
    bvk::MeshData3D* entry = p ? p->meshEntry(false) : nullptr;
    // Without an entry the old icon stays; whether the label shows at all is decided in updateRow.
    if (!entry)
        return;
    // The store records no normals flag; overlapping pairs alone make the warning.
    const bvk::MeshCheckInfo& c = entry->check;
    // Openings outrank overlaps: with 2 open edges and 3 overlapping pairs the icon is msg_err,
    // with the 3 pairs alone it is msg_warn.
    const char* icon = (c.openFlag || c.openEdges) ? "msg_err" : c.overlapPairs ? "msg_warn" : "msg_ok";
    lbl_info->setPixmap(iconNamed(QLatin1String(icon)).pixmap(22, 22));
    lbl_info->setToolTip(entry->checkReport());
}

int PartItemCtrlUI::checkState() const
{
    Part3D* p = part();
    if (!p)
        return 0;
    // The values match Qt::CheckState. A single part answers from its own flag and not from the
    // box, because outside the layout view the box tells about the plan. Only a group can answer
    // 1.
    if (p->dim != bvk::DimGroup)
        return p->slct ? 2 : 0;
    return int(ckb_select->checkState());
}

bool PartItemCtrlUI::acceptsDrop() const
{
    Part3D* p = part();
    if (g_viewMode != 0 || !p)
        return false;
    // In this scenario rooted meshes can take a drop unless they are rooted tools; in the others
    // no rooted mesh can.
    if (UiSettings::instance().dest_appl == kScenarioShoeMoulds)
        return !p->isRootedTool();
    return !p->isRootedMesh();
}

std::string PartItemCtrlUI::paramKey() const
{
    if (!g_slicePlanCombo)
        return std::string();
    // The key belongs to the main combo's item, so the row's text is looked up there first. A plan
    // that the main combo no longer lists gives an empty key.
    const int index = g_slicePlanCombo->findText(cmb_param->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        return std::string();
    return gf_comboItemKey(g_slicePlanCombo, index);
}

void PartItemCtrlUI::warnParamLocked()
{
    gf_warnParamLocked();
}

void PartItemCtrlUI::execClickSelect_(bool checked)
{
    Part3D* p = part();
    // Outside the layout view a click changes no selection; it only enables or disables the plan
    // combo through the toggled connection.
    if (g_viewMode != 0 || !p)
        return;
    // A tristate box steps from unticked to partial on a click, and checked is then already true.
    // Setting the state here turns that into a full tick, so the user switches a group fully on or
    // off and partial stays a display state.
    if (ckb_select->isTristate())
        ckb_select->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    s_layout->selectPart(p->id, checked);
}

void PartItemCtrlUI::execClickHide_()
{
    Part3D* p = part();
    if (!p)
        return;
    // The icon is updated after this call because it reads the part's new flag.
    PartsManager::setHidden(p->id, p->hide == 0);
    updateShowIcon();
    // A part with children or a root affects other rows too, so showChanged carries its id to the
    // listeners. For a part on its own a repaint is enough.
    if (!p->childs.empty() || p->root.id != 0)
        emit showChanged(p->id);
    else
        emit s_layout->updateGL();
}

void PartItemCtrlUI::execChangeType_()
{
    Part3D* p = part();
    if (!p || p->dim == bvk::DimGroup)
        return;
    // Copies, so that the dialog edits a local value and nothing refers into the part while the
    // modal loop runs.
    const ushort id = p->id;
    uchar type = p->tag;
    const int result = MeshTypeCtrlUI::instance(gf_mainWindow())->editType(type, id);
    // The modal loop may have run a refresh: look the part up again.
    p = part();
    // With 1 the new type is still only in the local copy and is stored here. With 2 the manager
    // has already written it to the sharing parts, and typeChanged lets their rows be refreshed.
    if (result == 1 && p) {
        p->tag = type;
        updateTypeIcon();
    } else if (result == 2) {
        emit typeChanged();
    }
}

void PartItemCtrlUI::execChangeTool_()
{
    Part3D* p = part();
    if (!p)
        return;
    ComboItemMap map;
    // The map's key is the tool kind itself, so the value that comes back can be stored in the
    // part directly.
    for (int kind = 0; kind < 4; ++kind) {
        QString icon, text;
        Boolean3dFuncUI::toolIconText(icon, text, kind);
        map.insert(kind, gf_iconItemText(icon, text));
    }
    int value = p->tool;
    if (!InputDialogUI::getMapItem(tr("工具属性"), value, map))
        return;
    // Looked up again because the input dialog runs its own event loop, in which the part may have
    // been deleted.
    if ((p = part())) {
        p->tool = uint8_t(value);
        updateToolIcon();
    }
}

void PartItemCtrlUI::execChangeParam_(int)
{
    // A job may save or slice the layout meanwhile: the plan is read and written under the
    // scene lock, the combo, the warning and the group's signal after the unlock.
    const QString text = cmb_param->currentText();
    QString had;
    bool group = false;
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        Part3D* p = part();
        if (!p)
            return;
        // Both values are copied out for the decisions after the unlock, where p must no longer be
        // used.
        had = p->param;
        group = p->dim == bvk::DimGroup;
        // A plan with the project mark can be neither replaced nor chosen here. A group stores
        // nothing itself; its choice goes out through paramChanged below.
        if (!group && !gf_hasProjectMark(had) && !gf_hasProjectMark(text))
            p->param = text;
    }
    if (gf_hasProjectMark(had) || gf_hasProjectMark(text)) {
        // Puts the old plan back in the combo. activated does not fire for changes made by code,
        // so this slot is not entered again.
        cmb_param->setCurrentText(had);
        warnParamLocked();
    } else if (group) {
        emit s_layout->paramChanged(m_partId, text);
    }
}

void PartItemCtrlUI::changeEvent(QEvent* event)
{
    // The translated texts of a row are tooltips written by updateRow and the icon updates, so
    // they change when those run again and not here.
    if (event->type() == QEvent::LanguageChange)
        return;
    if (event->type() == QEvent::FontChange)
        ensurePolished();
    else
        QWidget::changeEvent(event);
}
