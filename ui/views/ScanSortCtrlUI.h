#pragma once

// The scan-order dialog of the slice control panel: the order in which a layer's region types are
// scanned, type-before-part or part-before-type, scan field before distance or the reverse, and
// the forced scan-field order. Closing writes the choice into the slicing settings; Update also
// rebuilds the slicer's sort index. One per process. GUI thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class ScanSortCtrlUI : public QDialog {
    Q_OBJECT

public:
    struct Form {
        QLabel* label = nullptr;
        QGroupBox* gpb_type = nullptr;
        QListWidget* lsw_order = nullptr;
        QPushButton* btn_up = nullptr;
        QPushButton* btn_down = nullptr;
        QLabel* label_3 = nullptr;
        QComboBox* cmb_prior = nullptr;
        QPushButton* btn_default = nullptr;
        QLabel* label_2 = nullptr;
        QComboBox* cmb_sort = nullptr;
        QPushButton* btn_update = nullptr;
        QCheckBox* ckb_wind = nullptr;
    };

    // Created with this parent on the first call (again after its parent deleted it).
    static ScanSortCtrlUI* instance(QWidget* parent);
    ~ScanSortCtrlUI() override;

    // Lists the region types of the scan order and selects row.
    void fillOrderList(int row);
    // scan_sort = the OR of the two combos' data, wind_sort = the check box.
    void applySort();

    const Form& form() const { return m_ui; }

public slots:
    void execClickUpDown_();
    void execClickUpdate_();
    void execClickItem_(QListWidgetItem* pItem);
    // Every way of closing (Escape, the title bar) writes the choices, as applySort.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit ScanSortCtrlUI(QWidget* parent);
    void applyFormTexts();
    void initTexts();
    void enableMoves(int row);

    Form m_ui;
};

// The name of a scan-path colouring mode: 0 part, 1 type, 2 galvanometer, 3 platform; empty
// for any other mode.
QString gf_pathViewModeName(int mode);
