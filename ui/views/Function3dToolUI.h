#pragma once
// The tool through which every part operation is reached: the 25 operation panels and three
// small pages of its own (hash layout, collision check, merge) on one stack, in six hidden menu
// groups. A function is opened from outside by id (openFunction), by the dental automatic job
// (runAutoStep) or by the layout control's split request (splitPickedParts). The shown panel is
// driven through its host flags, activate, execute, refresh and reset. GUI thread only.
#include "ui/views/ToolUI_Interface.h"

#include <vector>

class FuncUI_Interface;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class StackWidgetUI;
class ToolJobWait;

class Function3dToolUI : public ToolUI_Interface {
    Q_OBJECT
public:
    // One function page: its radio button on its group page and the page in stkw_funcs.
    struct Page {
        QRadioButton* radio = nullptr;
        QWidget* page = nullptr;
        FuncUI_Interface* panel = nullptr; // null for the tool's own pages
    };
    struct Form {
        QWidget* wgt_menu = nullptr;
        QPushButton* btn_place = nullptr;
        QPushButton* btn_bool = nullptr;
        QPushButton* btn_copy = nullptr;
        QPushButton* btn_make = nullptr;
        QPushButton* btn_edit = nullptr;
        QPushButton* btn_geom = nullptr;
        QGroupBox* gpb_menu = nullptr;
        StackWidgetUI* stkw_menu = nullptr;
        QGroupBox* gpb_func = nullptr;
        StackWidgetUI* stkw_funcs = nullptr;
        QWidget* wgt_btns = nullptr;
        QCheckBox* ckb_backup = nullptr;
        QPushButton* btn_update = nullptr;
        QPushButton* btn_okay = nullptr;
        QPushButton* btn_cancel = nullptr;
        QPushButton* btn_close = nullptr;
        QDoubleSpinBox* spb_hash_dist = nullptr;
        QDoubleSpinBox* spb_collide_err = nullptr;
        QComboBox* cmb_merge_option = nullptr;
        QLabel* lbl_mm = nullptr;
        QLabel* lbl_mm_2 = nullptr;
        std::vector<Page> pages; // in stack order
    };

    explicit Function3dToolUI(QWidget* parent = nullptr);
    ~Function3dToolUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    int fixedHeight() const override;
    QIcon currentIcon() const override;
    void resetTool() override;

    // Opens the page of a function id (3-19, 31-41); other ids do nothing.
    void openFunction(int id);
    // The function-tool steps 2 to 5 of the dental automatic job; always ends with autoProcDone.
    void runAutoStep();
    // Rebuilds the bindings of stkw_funcs for one group button (none for any other widget).
    void bindMenuPages(QAbstractButton* group);

    const Form& form() const { return m_ui; }
    // The page object named name, or null.
    QWidget* page(const QString& name) const;

signals:
    void autoProcDone();

protected slots:
    void execChangeMenu_();
    void execChangeType_();
    void execClickOkay_();
    void execClickUpdate_();

public slots:
    void splitPickedParts();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    FuncUI_Interface* currentPanel() const;
    QAbstractButton* checkedGroup() const;

    Form m_ui;
    ToolJobWait* m_wait = nullptr;
};
