#pragma once

// The widgets of the main window's form that later parts of the shell provide: the control pages, the part tree, the assist stack and the six tools. Until their
// classes exist the form holds a stand-in of the right base class under the right object name;
// each factory below is the one place where the real class goes in, and the main window connects
// the rows of its signal table as the real classes bring their signals.

#include "scene/WidgetGL_Interface.h"
#include "ui/views/ToolUI_Interface.h"

#include <QStackedWidget>
#include <QTreeWidget>

// A tool that has no pages yet: fixed sizes and an empty icon.
class ToolSlotUI : public ToolUI_Interface {
    Q_OBJECT

public:
    ToolSlotUI(int width, int height, QWidget* parent = nullptr);

    void initTexts() override {}
    void initStyles() override {}
    void initConnects() override {}
    int fixedWidth() const override { return m_width; }
    int fixedHeight() const override { return m_height; }
    QIcon currentIcon() const override { return QIcon(); }
    void resetTool() override {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_width;
    int m_height;
};

// The three GL views (ui/views); camera indices 0 layout view, 1 slice view, 2 part preview.
WidgetGL_Interface* gf_createLayoutView();
WidgetGL_Interface* gf_createSliceView();
WidgetGL_Interface* gf_createPreviewView(QWidget* parent);
QWidget* gf_createLayoutCtrl();
QWidget* gf_createSliceCtrl();
QTreeWidget* gf_createPartTree(QWidget* parent);
QStackedWidget* gf_createAssistTool(QWidget* parent);
// The tool pages by object name: tab_tool_trfm3d, tab_tool_dntl3d, tab_tool_revw2d,
// tab_tool_sprt3d, tab_tool_func3d, tab_tool_dock.
ToolUI_Interface* gf_createToolPage(const QString& name);
