#pragma once

// The control panel under the slice view: checks the layout and slices it (over one or several
// thickness ranges), browses and plays the sliced layers, picks how planned paths are coloured
// and ordered, restores the cached result and exports the scan data. It holds no slicing logic:
// it writes the slicing settings and drives the slicer singleton, whose jobs return only when
// the modal progress window has closed. GUI thread only.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QToolButton;
class ParamComboxUI;
class ThickItemCtrlUI;

namespace bvk {
class Slicer2D;
}

class Slice2dCtrlUI : public QWidget {
    Q_OBJECT

public:
    struct Form {
        QWidget* wgt_multi = nullptr;
        QListWidget* lsw_thicks = nullptr;
        QToolButton* btn_add_thick = nullptr;
        QToolButton* btn_del_thick = nullptr;
        QToolButton* btn_clear_thick = nullptr;
        QPushButton* btn_slice = nullptr;
        QComboBox* cmb_option = nullptr;
        QPushButton* btn_restore = nullptr;
        QPushButton* btn_path_update = nullptr;
        QWidget* wgt_shoe = nullptr;
        QLabel* label_3 = nullptr;
        QSpinBox* spb_shoe_beg = nullptr;
        QLabel* label_6 = nullptr;
        QSpinBox* spb_shoe_end = nullptr;
        QGroupBox* gpb_view = nullptr;
        QSlider* sld_layer = nullptr;
        QRadioButton* rdb_slic_cntr = nullptr;
        QLabel* label = nullptr;
        QSpinBox* spb_layer = nullptr;
        QLabel* label_2 = nullptr;
        QLineEdit* txt_height = nullptr;
        QLabel* lbl_mm_1 = nullptr;
        QRadioButton* rdb_plan_path = nullptr;
        QLabel* label_5 = nullptr;
        QComboBox* cmb_path_view = nullptr;
        QLabel* lbl_order = nullptr;
        QComboBox* cmb_type_order = nullptr;
        QPushButton* btn_order_view = nullptr;
        QPushButton* btn_export = nullptr;
        QComboBox* cmb_format = nullptr;
        ParamComboxUI* cmb_device_param = nullptr;
        QPushButton* btn_device_view = nullptr;
        QLabel* lbl_space = nullptr;
    };

    explicit Slice2dCtrlUI(QWidget* parent = nullptr);
    ~Slice2dCtrlUI() override;

    void applyProjectRange(int startUm, int endUm, const QString& planName);
    void sliceProject();
    bool togglePlay(bool start);
    std::string deviceParamKey();
    void continueAutoProcess();
    // True when the scan data was written and packed; nothing happens for an empty file.
    bool exportScanTo(const QString& file, bool notify);
    bool isPathView() const;
    void applySettings();
    void syncSliceFilter(const QString& material, int thicknessUm);

    const Form& form() const { return m_ui; }
    bool isPlaying() const { return m_playing; }
    int typeReviewMs() const { return m_typeReviewMs; }
    int fieldReviewMs() const { return m_fieldReviewMs; }

signals:
    void viewPathDots(bool checked);
    void saveProject(QString filePath);
    void loadHistory();
    void autoProcDone();
    void autoPlayDone(bool checked = false);

public slots:
    void changeLayer(int val);

protected slots:
    void execChangeView_();
    void execChangeOption_(int index);
    // True when the checks passed and the run ended whole (not refused, cancelled or failed).
    bool execClickSlice_(bool noMsg);
    void execClickMultiSlice_(bool isPrj);
    void execClickRestore_();
    void execUpdateData_();
    void execUpdatePathView_(int index = 0);
    void execExportScan_();
    void execPlayTimeout_();
    void execClickAddThick_();
    void execClickDelThick_();
    void execUpdateRangeZ_(double value = 0);
    void execPressLayerSlider_();
    void execReleaseLayerSlider_();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void applyFormTexts();
    void initTexts();
    void initStyles();
    void initConnects();
    void fillFormats();
    void fillTypeOrder();
    // The layout checks before slicing contours; false stops (a message was shown or declined).
    bool checkLayout();
    ThickItemCtrlUI* thickRow(int row) const;

    Form m_ui;
    bvk::Slicer2D* m_slicer = nullptr;
    bool m_playing = false;
    int m_playMs = 500;
    int m_typeReviewMs = 0;
    int m_fieldReviewMs = 0;
    int64_t m_sliderPressMs = 0;
};

// The clock the layer slider's review times are measured with (ms); empty: gf_currentMSecs.
void gf_setSliceReviewClock(std::function<int64_t()> clock);

// Sets the view mode (0 layout page, 1 contours, 2 scan paths) and the copies the layers below
// the interface read: the gl group's (platform ruler) and the slicer's (layer drawing).
void gf_setViewMode(int mode);
