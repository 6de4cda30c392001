#pragma once

// The open-source notices: one row per linked library with its file, logo, version and
// licence; version and licence are links that open in the desktop's browser.

#include <QDialog>
#include <QString>

#include <utility>

class QEvent;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QShowEvent;
class QVBoxLayout;
struct NoticeRow;

class LicenseDialogUI : public QDialog {
    Q_OBJECT
public:
    // The dialog, created hidden on the first call.
    static LicenseDialogUI* instance(QWidget* parent);
    // Creates the dialog without parent when needed and runs it modally; its exec result.
    static int showModal();
    ~LicenseDialogUI() override;

    // "<a style='color:blue;font-size:18px;' href=link><u>text</u>"
    static QString setLinkText(const QString& link, const QString& text);
    // The file unchanged when it has a suffix, else followed by ".so".
    static QString libraryFileText(const QString& file);

    // Builds row at the next row of the grid; returns its version and licence links.
    std::pair<QLabel*, QLabel*> addNoticeRow(const NoticeRow& row);
    void fillNotices();

protected slots:
    // Opens s with the desktop's handler; the dialog stays open.
    void execClickText_(QString s);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit LicenseDialogUI(QWidget* parent);
    void retranslate();

    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QGroupBox* groupBox = nullptr;
    QGridLayout* glyt_items = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btn_close = nullptr;
};
