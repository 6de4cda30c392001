#pragma once

// The one host of the dialog pages: shows one page at a time above a row of two buttons, runs
// it modally, can count down to an automatic cancel and tells whether OK was pressed.

#include <QDialog>
#include <QString>

#include <cstdint>

class DilgUI_Interface;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

class GlobalDialogUI : public QDialog {
    Q_OBJECT
public:
    // Creates the host with parent when none exists; otherwise nothing.
    static void ensureInstance(QWidget* parent);
    // The host, null before it was created and after it was destroyed.
    static GlobalDialogUI* instance();
    // True while a page runs in the host.
    static bool isRunning();

    // Shows page modally; true when OK was pressed. cancelKind dresses the right-hand button,
    // okKind the left-hand one (31 hides it); seconds > 0 counts down to an automatic cancel.
    // While another page runs the request is refused at once (false) and the open page, its
    // buttons, countdown and result stay as they are.
    static bool execPage(DilgUI_Interface* page, int cancelKind, int okKind, int seconds, bool closeOnOk);
    // OK, as if clicked, when page is the one running and OK is shown; false otherwise.
    static bool confirmPage(const DilgUI_Interface* page);

    ~GlobalDialogUI() override;

    // Every close path (OK, Cancel, countdown, Escape, the window system) passes here.
    void done(int r) override;

protected slots:
    void execClickOkay_();
    void execClickCancel_(bool noSgl = false);
    bool execTimeout_();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit GlobalDialogUI(QWidget* parent);
    DilgUI_Interface* currentPage() const;

    QStackedWidget* stkw_dilg = nullptr;
    QHBoxLayout* hlyt_btns = nullptr;
    QLabel* label = nullptr;
    QPushButton* btn_okay = nullptr;
    QPushButton* btn_cancel = nullptr;

    int64_t m_startMs = 0;
    QTimer* m_countdown = nullptr;
    QString m_countdownFormat;
    int16_t m_countdownSeconds = 0;
    bool m_okPressed = false;
    bool m_closeOnOk = true;
};
