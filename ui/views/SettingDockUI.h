#pragma once

// The settings page of the docked tool. So far only its place in the tool: the close button
// and the signal that tells the main window user-visible settings changed. The setting widgets
// are not built yet. GUI thread only.

#include <QWidget>

class QPushButton;

class SettingDockUI : public QWidget {
    Q_OBJECT

public:
    explicit SettingDockUI(QWidget* parent = nullptr);

    QPushButton* btn_close = nullptr;

signals:
    void closeDock(bool checked = false);
    void syncUser();
};
