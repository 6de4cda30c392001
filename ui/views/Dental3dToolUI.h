#pragma once

// The dental workflow tool: three kinds of work (crowns, scaffolds made by e-Stage, scaffolds
// built here), each a numbered list of steps. Every step shows one page of its stack: an
// operation panel fixed to the dental settings or an embedded support tool with a fixed family.
// OK applies the current step; the support steps use the support tool's own buttons. The steps
// can be walked in any order, so the tool keeps no state beyond its widgets. GUI thread only.

#include "ui/views/ToolUI_Interface.h"

class Adjust3dFuncUI;
class Fortify3dFuncUI;
class Packing3dFuncUI;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class Scaffold3dFuncUI;
class Split3dFuncUI;
class StackWidgetUI;
class Support3dToolUI;
class ToolJobWait;

class Dental3dToolUI : public ToolUI_Interface {
    Q_OBJECT

public:
    struct Form {
        QRadioButton* rdb_crown = nullptr;
        QRadioButton* rdb_estage = nullptr;
        QRadioButton* rdb_scaffold = nullptr;
        QButtonGroup* menu_group = nullptr;
        QGroupBox* gpb_main = nullptr;
        QWidget* wgt_crown = nullptr;
        QWidget* wgt_estage = nullptr;
        QWidget* wgt_scaffold = nullptr;
        QButtonGroup* menu_crown = nullptr;
        QButtonGroup* menu_estage = nullptr;
        QButtonGroup* menu_scaffold = nullptr;
        QRadioButton* rdb_crwn_rot = nullptr;
        QRadioButton* rdb_crwn_pack = nullptr;
        QRadioButton* rdb_crwn_suprt = nullptr;
        QRadioButton* rdb_estg_split = nullptr;
        QRadioButton* rdb_estg_suprt = nullptr;
        QRadioButton* rdb_scaf_init = nullptr;
        QRadioButton* rdb_scaf_angle = nullptr;
        QRadioButton* rdb_scaf_rib = nullptr;
        QRadioButton* rdb_scaf_pack = nullptr;
        QRadioButton* rdb_scaf_suprt = nullptr;
        QRadioButton* rdb_scaf_edge = nullptr;
        StackWidgetUI* stkw_menu = nullptr;
        Scaffold3dFuncUI* tab_scafold = nullptr;
        Fortify3dFuncUI* tab_fortify = nullptr;
        Split3dFuncUI* tab_split = nullptr;
        Packing3dFuncUI* tab_pack = nullptr;
        Adjust3dFuncUI* tab_adjust = nullptr;
        Support3dToolUI* tab_suprt = nullptr;
        QLabel* lbl_mesg = nullptr;
        QLabel* lbl_space = nullptr;
        QPushButton* btn_okay = nullptr;
    };

    // What OK does on the current step.
    enum class OkayAction { None, ScaffoldInit, ScaffoldAdjust, PanelExecute };

    explicit Dental3dToolUI(QWidget* parent = nullptr);
    ~Dental3dToolUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    int fixedHeight() const override { return 300; }
    QIcon currentIcon() const override;
    void resetTool() override {}

    // Clears the step-to-page list and binds the steps of one type: 0 crown, 1 e-Stage,
    // 2 scaffold.
    void bindMenuPages(int menu);
    OkayAction okayAction() const;
    // The error of OK on a step while no part is selected.
    static QString noPartText(const QString& step);

    const Form& form() const { return m_ui; }

public slots:
    void execChangeType_();
    void execChangeMenu_();
    void execClickOkay_();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The wizard of the chosen kind.
    QString currentTitle() const override;

private:
    void buildForm();
    QRadioButton* checkedType() const;
    void fitPage(bool okayShown);
    void askFrameSize();

    Form m_ui;
    ToolJobWait* m_wait = nullptr;
    int m_askedHeight = 0;
};
