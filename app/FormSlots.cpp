/*
 * Supplies the widgets that setupUi fits into the main window's form, so the form code needs no
 * concrete view classes. The factories return base class pointers to fresh objects. Those built
 * without a parent belong to nobody until the form adds them to a stack. ToolSlotUI serves as a
 * page of fixed size for tool names that have no class of their own.
 */
#include "app/FormSlots.h"

#include "ui/views/AssistToolUI.h"
#include "ui/views/Dental3dToolUI.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/Layout3dWidgetGL.h"
#include "ui/views/PartTreeCtrlUI.h"
#include "ui/views/PreviewWidgetGL.h"
#include "ui/views/Review2dToolUI.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/Slice2dWidgetGL.h"
#include "ui/views/Support3dToolUI.h"
#include "ui/views/Transform3dToolUI.h"

#include <QMap>

// Virtual calls inside a constructor stop at this class, so the empty overrides declared here run;
// a class derived from ToolSlotUI would have to call its own.
ToolSlotUI::ToolSlotUI(int width, int height, QWidget* parent) : ToolUI_Interface(parent), m_width(width), m_height(height)
{
    initTexts();
    initStyles();
    initConnects();
}

void ToolSlotUI::showEvent(QShowEvent* event)
{
    ToolUI_Interface::showEvent(event);
    announce(nullptr);
}

WidgetGL_Interface* gf_createLayoutView()
{
    return new Layout3dWidgetGL(nullptr);
}

WidgetGL_Interface* gf_createSliceView()
{
    return new Slice2dWidgetGL(nullptr);
}

WidgetGL_Interface* gf_createPreviewView(QWidget* parent)
{
    return new PreviewWidgetGL(parent);
}

QWidget* gf_createLayoutCtrl()
{
    return new Layout3dCtrlUI(nullptr);
}

QWidget* gf_createSliceCtrl()
{
    return new Slice2dCtrlUI;
}

QTreeWidget* gf_createPartTree(QWidget* parent)
{
    return new PartTreeCtrlUI(parent);
}

QStackedWidget* gf_createAssistTool(QWidget* parent)
{
    return new AssistToolUI(parent);
}

// Names are compared exactly, case included. An unknown or empty name does not give null: it ends
// in a ToolSlotUI of 560 by 200, so a misspelt name shows up as an empty page.
ToolUI_Interface* gf_createToolPage(const QString& name)
{
    if (name == QLatin1String("tab_tool_dock"))
        return new DockedToolUI;
    if (name == QLatin1String("tab_tool_revw2d"))
        return new Review2dToolUI;
    if (name == QLatin1String("tab_tool_trfm3d"))
        return new Transform3dToolUI;
    if (name == QLatin1String("tab_tool_sprt3d"))
        return new Support3dToolUI;
    if (name == QLatin1String("tab_tool_dntl3d"))
        return new Dental3dToolUI;
    if (name == QLatin1String("tab_tool_func3d"))
        return new Function3dToolUI;
    // The frame sizes the finished tools ask for with their first page.
    static const QMap<QString, QPair<int, int>> sizes = {
        {QStringLiteral("tab_tool_trfm3d"), {420, 200}}, {QStringLiteral("tab_tool_dntl3d"), {560, 300}},
        {QStringLiteral("tab_tool_revw2d"), {480, 360}}, {QStringLiteral("tab_tool_sprt3d"), {460, 200}},
        {QStringLiteral("tab_tool_func3d"), {560, 200}}, {QStringLiteral("tab_tool_dock"), {560, 200}},
    };
    const QPair<int, int> size = sizes.value(name, qMakePair(560, 200));
    return new ToolSlotUI(size.first, size.second);
}
