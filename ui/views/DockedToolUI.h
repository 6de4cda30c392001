#pragma once

// The docked tool: the export, settings and slice-buffer pages in one stack, chosen by five
// radio buttons the user never sees; the main window's actions reach it only through the five
// public slots. The current page is whichever radio button is checked. GUI thread only.

#include "ui/views/ToolUI_Interface.h"

class BufferDockUI;
class ExportDockUI;
class QLabel;
class QRadioButton;
class SettingDockUI;
class StackWidgetUI;

class DockedToolUI : public ToolUI_Interface {
    Q_OBJECT

public:
    explicit DockedToolUI(QWidget* parent = nullptr);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    int fixedHeight() const override;
    QIcon currentIcon() const override;
    void resetTool() override {}

    QWidget* wgt_hide_tools = nullptr;
    QLabel* label = nullptr;
    QRadioButton* rdb_save_part = nullptr;
    QRadioButton* rdb_setting = nullptr;
    QRadioButton* rdb_save_slice = nullptr;
    QRadioButton* rdb_save_param = nullptr;
    QRadioButton* rdb_slic_buff = nullptr;
    StackWidgetUI* stkw_dock = nullptr;
    ExportDockUI* tab_save = nullptr;
    SettingDockUI* tab_setting = nullptr;
    BufferDockUI* tab_buffer = nullptr;

signals:
    void syncSets();
    // The entry stays valid until the next toBuffer; use it before returning.
    void loadBuffer(const void* pBuf);

public slots:
    void execChangeType_(bool checked = true);
    void toSavePart();
    void toSaveSlice();
    void toSaveParam();
    void toSetting();
    void toBuffer();

private:
    const QAbstractButton* checkedButton() const;
};
