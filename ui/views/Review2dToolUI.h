#pragma once

// The slice review tool: runs the abrupt-layer analysis of the layer store, lists the layers that
// change suddenly against a neighbour (one LayerItemToolUI row each) and lets the operator jump
// to them, step through them and their neighbours, or play them one a second. It shows layers
// only through changeLayer, which the main window hands to the slice control panel. GUI thread
// only.

#include "ui/views/ToolUI_Interface.h"

#include <QWidget>

#include <cstddef>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
struct LayerReviewEntry;

// One listed layer: its state, its id and buttons for it and its two neighbours.
class LayerItemToolUI : public QWidget {
    Q_OBJECT

public:
    struct Form {
        QLabel* lbl_stat = nullptr;
        QPushButton* btn_id = nullptr;
        QLabel* lbl_space1 = nullptr;
        QPushButton* btn_prev = nullptr;
        QLabel* lbl_prev = nullptr;
        QLabel* lbl_space2 = nullptr;
        QPushButton* btn_next = nullptr;
        QLabel* lbl_next = nullptr;
    };

    // Without an entry the row shows no state pictures.
    LayerItemToolUI(int lyrId, const LayerReviewEntry* entry, QWidget* parent = nullptr);
    ~LayerItemToolUI() override;

    const Form& form() const { return m_ui; }
    // The picture names of the three labels (state, previous, next) for a packed state.
    static void statePictures(int state, QString& stat, QString& prev, QString& next);

signals:
    void viewLayer(int lyrId);

public slots:
    void execClickButton_();

private:
    Form m_ui;
};

class Review2dToolUI : public ToolUI_Interface {
    Q_OBJECT

public:
    struct Form {
        QListWidget* lsw_layers = nullptr;
        QCheckBox* ckb_area = nullptr;
        QDoubleSpinBox* spb_area_err = nullptr;
        QLabel* lbl_mm2 = nullptr;
        QCheckBox* ckb_warning = nullptr;
        QPushButton* btn_analyse = nullptr;
        QCheckBox* ckb_poly = nullptr;
        QDoubleSpinBox* spb_poly_min = nullptr;
        QLabel* lbl_mm2_2 = nullptr;
        QPushButton* btn_play = nullptr;
        QPushButton* btn_next = nullptr;
    };

    explicit Review2dToolUI(QWidget* parent = nullptr);
    ~Review2dToolUI() override;

    void initTexts() override {}
    void initStyles() override;
    void initConnects() override;
    int fixedWidth() const override { return 480; }
    int fixedHeight() const override { return 360; }
    QIcon currentIcon() const override;
    void resetTool() override {}

    // The rows and the layer list from the finished analysis.
    void showAnalysis();

    const Form& form() const { return m_ui; }
    const std::vector<int>& layerList() const { return m_layers; }
    size_t currentIndex() const { return m_index; }
    QTimer* playTimer() const { return m_timer; }

signals:
    void changeLayer(int i);

public slots:
    void execClickLayer_(int lyrId);
    void execClickOption_(bool checked = false);
    void execClickWarning_(bool checked = false);
    void execClickAnalyse_();
    void execTogglePlay_(bool checked = false);
    void execClickNext_();
    void execTimeOut_();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The analysis button's tooltip.
    QString currentTitle() const override;

private:
    void applyFormTexts();
    // The layer at the current index, then the index moves on; false at the end of the list.
    bool showNextInList();

    Form m_ui;
    QTimer* m_timer = nullptr;
    size_t m_index = 0;
    std::vector<int> m_layers;
};
