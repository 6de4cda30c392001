#pragma once

// One row of the part tree: a part or group in one line, with its selection box, name, tool,
// type and eye buttons, topology icon, slice-plan combo and layer label. Two faces by
// g_viewMode: the layout view selects and shows parts, the slice views give per-part plans.
//
// The row keeps the part's id, never the record's address: every use looks the part up, so a
// row left over from before a deletion finds nothing and does nothing. GUI thread only.

#include <QWidget>

#include <string>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace bvk {
class Layout3D;
class Part3D;
} // namespace bvk

class PartItemCtrlUI : public QWidget {
    Q_OBJECT

public:
    explicit PartItemCtrlUI(QWidget* parent = nullptr);

    void setPart(bvk::Part3D* part);
    ushort partId() const { return m_partId; }
    // The part looked up now; null when it is gone.
    bvk::Part3D* part() const;

    void updateRow();
    void updateName();
    void updateParamCombo();
    void showPartParam();
    void syncSelect();
    void updateShowIcon();
    void updateTypeIcon();
    void updateToolIcon();
    void updateInfoIcon();
    // 0, 1 or 2 as a Qt check state.
    int checkState() const;
    bool acceptsDrop() const;
    // Row key of the main plan combo's item shown by this row's combo; empty without the combo.
    std::string paramKey() const;
    static void warnParamLocked();

    QHBoxLayout* horizontalLayout = nullptr;
    QCheckBox* ckb_select = nullptr;
    QLabel* lbl_name = nullptr;
    QPushButton* btn_tool = nullptr;
    QPushButton* btn_type = nullptr;
    QPushButton* btn_show = nullptr;
    QLabel* lbl_info = nullptr;
    QComboBox* cmb_param = nullptr;
    QLabel* lbl_thick_layer = nullptr;

signals:
    void showChanged(ushort pId);
    void typeChanged();

public slots:
    void execClickSelect_(bool checked);
    void execClickHide_();
    void execChangeParam_(int index);
    void execChangeType_();
    void execChangeTool_();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The group's box state and its own selected byte from its subtree.
    void syncGroupCheck(bvk::Part3D* part);
    // The main window's plan list, with the part's plan chosen; a part whose plan is not listed
    // takes the current one.
    void refillParamCombo();
    // The part's plan, read under the scene lock; false when the part is gone.
    bool readParam(QString& plan) const;

    ushort m_partId = 0;
    static bvk::Layout3D* s_layout;
};
