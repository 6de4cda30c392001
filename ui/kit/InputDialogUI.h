#pragma once

// How every widget asks for one value: the input page, run in the dialog host with OK and
// Cancel. Each getter leaves its reference argument untouched unless it returns true (getText
// writes back every accepted answer, also an empty one).

#include "ui/kit/ComboFills.h"
#include "ui/kit/DilgUI_Interface.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QVBoxLayout;

class InputDialogUI : public DilgUI_Interface {
    Q_OBJECT
    friend class DilgUI_Interface;

public:
    static InputDialogUI* instance(QWidget* parent);

    // The value shows clamped to min..max.
    static bool getInt(const QString& label, int& value, int min, int max);
    // Three decimals.
    static bool getReal(const QString& label, double& value, double min, double max);
    // True only when accepted with a non-empty text. Without allowNonAscii the input method is
    // off and the prompt says "(ASCII)" (nothing else enforces it). A hint shows above the field
    // (and follows the prompt on a new line in a hooked request).
    static bool getText(const QString& label, QString& text, bool allowNonAscii, bool password,
                        const QString& hint = QString());
    // id receives the chosen entry's id; the position chosen last time stays selected.
    static bool getMapItem(const QString& label, int& id, const ComboItemMap& items);
    // index preselects an entry (the last position stays when none matches) and receives the
    // chosen position.
    static bool getListItem(const QString& label, int& index, const QStringList& items);

    // Prompt label, title "选取%1" or "输入%1", every input widget and the hint hidden.
    static void setPrompt(InputDialogUI* page, const QString& label, bool choose);

    QSize sizeHint() const override;

signals:
    // Return in the text field (which then confirms the page as OK does).
    void pressOkay();

protected:
    // Return or Enter in any field confirms the page, as OK does.
    void keyPressEvent(QKeyEvent* event) override;
    void initTexts() override;
    void initStyles() override;
    void initConnects() override;

private:
    explicit InputDialogUI(QWidget* parent);
    // The page ready for a request, or null when the host is busy with another page.
    static InputDialogUI* prepared(const QString& label, bool choose);

    QVBoxLayout* verticalLayout = nullptr;
    QLabel* lbl_hint = nullptr;
    QGroupBox* gpb_info = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lbl_name = nullptr;
    QSpinBox* spb_int = nullptr;
    QDoubleSpinBox* spb_real = nullptr;
    QLineEdit* txt_text = nullptr;
    QComboBox* cmb_items = nullptr;
};

// Asks for the password and checks it against verifier (made by gf_makePasswordVerifier), the
// hint shown with the prompt. A wrong entry is reported as an error; a cancelled or empty one is not.
bool askPassword(const QString& verifier, const QString& hint = QString());
