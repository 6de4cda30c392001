#pragma once

// The start-up picture: a base picture, a company line, the version, a status line that grows
// dots and a progress bar. The main window's constructor steps it ten times and closes it.

#include <QSplashScreen>

class QLabel;
class QProgressBar;

class SplashUI : public QSplashScreen {
    Q_OBJECT

public:
    // Shows the splash at once.
    SplashUI();
    ~SplashUI() override;

    // Shows picture splash<n> for step n (0 based), status dots (n + 1) mod 6 + 1 and a progress
    // near 10 per step; sleeps up to about a tenth of a second and lets queued events run.
    void nextStep();

    int step() const { return m_step; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* pictureLabel() const { return m_picture; }
    QProgressBar* progressBar() const { return m_progress; }

private:
    QLabel* m_status = nullptr;
    QLabel* m_company = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_picture = nullptr;
    QProgressBar* m_progress = nullptr;
    int m_step = 0;
};
