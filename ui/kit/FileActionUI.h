#pragma once

// The menu entry of one recently used file. The path is kept only as the tooltip; the menu that
// owns the action deletes it when it is cleared.

#include <QAction>
#include <QString>

class FileActionUI : public QAction {
    Q_OBJECT
public:
    // Text: the file name (an "&" doubled, so the menu shows it); icon: the program icon named iconName ("file_3d", "file_lyf",
    // "file_pjf"); tooltip: the full path.
    FileActionUI(const QString& filePath, const QString& iconName, QObject* parent);

signals:
    // Sent when triggered, also when the file was removed after the menu was built.
    void openFile(QString filePath);

private slots:
    void execTrigger_();
};
