#pragma once

// The modal window every long job runs behind: two progress bars, a running clock and a cancel
// button, driven by the progress hub's signals. SynchMP::startTask waits in its modal loop until
// the job's finished arrives; the user can only ask the job to cancel, never close the window.

#include <QDialog>
#include <QString>

#include <cstdint>

class QCloseEvent;
class QEvent;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLCDNumber;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

class ProgressDialogUI : public QDialog {
    Q_OBJECT
public:
    // The window, created hidden on the first call; this also makes gf_sendMessage effective.
    static ProgressDialogUI* instance(QWidget* parent);
    ~ProgressDialogUI() override;

    // Time since the hub's start time as "h:mm:ss" (hours neither padded nor wrapped).
    static QString elapsedText();
    static QString elapsedText(int64_t seconds);

    // accept() and reject() (Escape) pass the close rule instead of hiding a running window.
    void done(int r) override;

signals:
    void hasDone();

public slots:
    // Runs the window modally until the job's finished; returns at once when the job has
    // already finished.
    void start();

protected slots:
    void execUpdate_();
    void execSetTitle_(QString msg, bool adjSz);
    void execFinish_();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    explicit ProgressDialogUI(QWidget* parent);
    void retranslateForm();
    // The notice and hasDone that end every job: a cancelled job ends on a line that says so; no
    // success notice for a job that sent an error line, which then stays on the main window's
    // message line, nor when mayNotice is false (the user confirmed a cancel the job outran).
    void reportFinish(bool mayNotice);

    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QProgressBar* pgb_total = nullptr;
    QLabel* label_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLCDNumber* lcd_time = nullptr;
    QProgressBar* pgb_child = nullptr;
    QLabel* lbl_space = nullptr;
    QPushButton* btn_cancel = nullptr;

    QTimer* m_refresh = nullptr;
    bool m_mayClose = false;
    bool m_running = false;
    bool m_opening = false;
    // The cancel question is open; the job's finish came meanwhile and waits for its answer.
    bool m_asking = false;
    bool m_finishWhileAsked = false;
    // Finished signals received, matched against the background jobs started: equal counts
    // mean no job is left whose finished could still close the window.
    uint64_t m_finishesSeen = 0;
};

// Puts msg on the main window's message line through the progress hub; nothing before the
// progress window exists or after it was destroyed.
void gf_sendMessage(const QString& msg, bool isErr);
