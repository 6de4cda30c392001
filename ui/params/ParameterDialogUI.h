#pragma once
// The one window in which the user manages the parameter library, one type at a time: the list
// of the type's sets (for the qualified types only those of the chosen material and layer
// thickness), the type's view as the page, and add, edit, save, delete, import and export.
// A process-wide singleton, made by the main window; the views are its pages. GUI thread only.
#include "params/Parameter.h"

#include <QDialog>
#include <QString>

#include <string>

class ParamComboxUI;
class ParamViewUI_Interface;
class QComboBox;
class QTimer;
namespace bvk {
class ParamLibManager;
}
namespace Ui {
class ParameterDialogUI;
}

class ParameterDialogUI : public QDialog {
    Q_OBJECT
public:
    // The singleton; parent counts only when it is made.
    static ParameterDialogUI* instance(QWidget* parent);
    // Clears the library: project sets leave the database, every set leaves memory.
    ~ParameterDialogUI() override;

    // The view's page index.
    int addParamView(ParamViewUI_Interface* view);
    // Opens the type of the sender's "param_tag" with the combo's set (if any) chosen.
    void viewTaggedParam(QObject* sender, QComboBox* combo);
    // Shows the type's page with the key's set chosen; runs the dialog modally when hidden.
    void openParam(int type, const std::string& rowKey);
    void selectMaterial(const QString& material, int thicknessUm, bool apply);
    // The list of a qualified type takes the qualifier of the chosen material and thickness.
    void applyFilter(bool force);

signals:
    void clickExport();

public slots:
    // Imports the sets of a parameter file, asking about each name already in the library.
    void openFile(const QString& filePath);
    void triggerView();
    // Every way of closing (Escape, the title bar) while editing asks whether to save first;
    // a failed save keeps the dialog open.
    void reject() override;

protected slots:
    void execClickRefresh_();
    void execClickAdd_();
    void execClickDel_();
    void execClickEdit_(bool checked);
    void execClickSave_(bool noDlg);
    void execChangeParam_(int index);
    void execClickImport_();
    void execChangeFilter_(int index);
    void execUpdateFilter_();
    // The batch-copy window on the chosen slice plan.
    void execClickTemplate_();

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit ParameterDialogUI(QWidget* parent);
    void updateTexts();
    ParamViewUI_Interface* currentView() const;
    // 1 stored, 0 refused by the page, -1 failed.
    int saveCurrent(bool noDlg);
    // The dialog's size for a page of the given size hint, kept within the screen.
    void fitToPage(const QSize& hint);

    Ui::ParameterDialogUI* ui;
    bvk::ParamLibManager* m_library;
    QTimer* m_filterTimer;
    // Re-selections an add causes, which must not end its editing.
    int m_suppress = 0;
    // The edit switch of an add, whose lock was opened before the name prompt.
    bool m_unlocked = false;
};
