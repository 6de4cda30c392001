#pragma once

// The contact page: the maker's logo, address, web site, telephone and e-mail, shown in the
// dialog host with one button that counts down from 9 seconds.

#include "ui/kit/DilgUI_Interface.h"

class QGridLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;

class ContactDialogUI : public DilgUI_Interface {
    Q_OBJECT
    friend class DilgUI_Interface;

public:
    static ContactDialogUI* instance(QWidget* parent);
    // Runs the page in the host; closes by itself after 9 seconds. Always false.
    static bool showModal();

protected:
    void initTexts() override;
    void initStyles() override;
    void retranslateForm() override;

private:
    explicit ContactDialogUI(QWidget* parent);

    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* gpb_info = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* lbl_logo = nullptr;
    QLabel* label = nullptr;
    QLabel* lbl_addr = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* lbl_web = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* lbl_tel = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* lbl_email = nullptr;
};
