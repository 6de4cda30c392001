#pragma once

// The small two-page panel beside the views. On the layout page it nudges the selected parts in
// X and Y by a step (arrow buttons or arrow keys) and passes the Delete key on as a delete
// request; on the slice page its thirteen colour buttons edit the scan-path colours of the slice
// settings that the slice view draws with. GUI thread only.

#include <QStackedWidget>

#include <cstdint>
#include <map>

class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;

class AssistToolUI : public QStackedWidget {
    Q_OBJECT

public:
    struct Form {
        QWidget* tab_move3d = nullptr;
        QGridLayout* gridLayout = nullptr;
        QPushButton* btn_3d_posiY = nullptr;
        QPushButton* btn_3d_negaX = nullptr;
        QDoubleSpinBox* spb_3d_disXY = nullptr;
        QPushButton* btn_3d_posiX = nullptr;
        QPushButton* btn_3d_negaY = nullptr;

        QWidget* tab_scan2d = nullptr;
        QGridLayout* gridLayout_2 = nullptr;
        QLabel* lbl_init = nullptr;
        QLabel* lbl_suprt = nullptr;
        QLabel* lbl_nrml = nullptr;
        QLabel* lbl_heart = nullptr;
        QLabel* lbl_upskn = nullptr;
        QLabel* lbl_dwskn = nullptr;
        // Colour buttons in row order 0 to 12.
        QPushButton* btn_2d_init = nullptr;
        QPushButton* btn_2d_sprt_outer = nullptr;
        QPushButton* btn_2d_sprt_hatch = nullptr;
        QPushButton* btn_2d_part_outer = nullptr;
        QPushButton* btn_2d_part_inner = nullptr;
        QPushButton* btn_2d_part_hatch = nullptr;
        QPushButton* btn_2d_part_heart = nullptr;
        QPushButton* btn_2d_up_outer = nullptr;
        QPushButton* btn_2d_up_inner = nullptr;
        QPushButton* btn_2d_up_hatch = nullptr;
        QPushButton* btn_2d_down_outer = nullptr;
        QPushButton* btn_2d_down_inner = nullptr;
        QPushButton* btn_2d_down_hatch = nullptr;
    };

    explicit AssistToolUI(QWidget* parent = nullptr);
    ~AssistToolUI() override;

    // Page kind 2 (the slice page) shows the colour page, any other kind the position page; the
    // tool takes the shown page's size hint as its fixed size.
    void showPage(int kind);
    const Form& form() const { return *m_ui; }
    // The colour setting a button edits (red, green, blue, alpha from the low byte up), null for
    // any other widget.
    uint32_t* colorSetting(QWidget* button) const;

signals:
    void delParts(bool noDlg);
    void delParts();

protected slots:
    void execMovePosXY_();
    void execChangeColor_();

public slots:
    void pressKey(int key);
    void updateColors();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void initStyles();
    void initTexts();
    void initConnects();

    Form* m_ui = nullptr;
    std::map<QWidget*, uint32_t*> m_colors;
};
