#pragma once

// The mesh type dialog: one part's type as one of four named types and as three option boxes,
// each option implying the lower ones. One dialog per process, reused. GUI thread only.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

// Icon base name of a mesh type: "part_piece" 0, "part_shell" 1, "part_hyper" 3, "part_solid" 7;
// empty for any other value.
const char* gf_meshTypeIcon(int type);

class MeshTypeCtrlUI : public QDialog {
    Q_OBJECT

public:
    // Created with parent on the first call, then reused.
    static MeshTypeCtrlUI* instance(QWidget* parent);

    // 0 nothing changed; 1 type written (this part only); 2 every part sharing the mesh changed.
    int editType(uchar& type, ushort partId);

    QComboBox* cmb_type = nullptr;
    QCheckBox* ckb_bool = nullptr;
    QCheckBox* ckb_hatch = nullptr;
    QCheckBox* ckb_offset = nullptr;
    QPushButton* btn_okay = nullptr;
    QPushButton* btn_cancel = nullptr;

public slots:
    void execChangeOption_(bool checked = false);
    void execClickOkay_();
    void execChangeIndex_(int index = 0);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit MeshTypeCtrlUI(QWidget* parent);
    void initTexts();
    // The option boxes from a type's bits, then the implications.
    void setOptions(int type);

    bool m_okay = false;
};
