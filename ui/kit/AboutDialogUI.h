#pragma once

// The about page: the product's logo and features, version, release date, author and
// copyright, shown in the dialog host with one button that counts down from 9 seconds.

#include "ui/kit/DilgUI_Interface.h"

#include <QDate>
#include <QString>

class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class AboutDialogUI : public DilgUI_Interface {
    Q_OBJECT
    friend class DilgUI_Interface;

public:
    static AboutDialogUI* instance(QWidget* parent);
    // Runs the page in the host; closes by itself after 9 seconds. Always false.
    static bool showModal();
    // From "major.yy.MM.dd": 2000 + yy, MM, dd. Fewer than four fields: January 16 of this
    // year. Fields that are not a date give an invalid date.
    static QDate releaseDate(const QString& version);

    // Logo and the six numbered feature lines.
    void fillDescription();

protected:
    void initTexts() override;
    void initStyles() override;
    void retranslateForm() override;

private:
    explicit AboutDialogUI(QWidget* parent);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label_5 = nullptr;
    QGroupBox* gpb_info = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lbl_logo = nullptr;
    QLabel* lbl_descrption = nullptr;
    QFrame* line = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* lbl_author = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* lbl_version = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* lbl_date = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* lbl_company = nullptr;
    QLabel* lbl_copyright = nullptr;
};
