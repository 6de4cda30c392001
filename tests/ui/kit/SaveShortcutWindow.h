#pragma once

// The main window of the focus tests: 400 x 300 at (100, 100), registered with the kit, with a
// Ctrl+S window shortcut that counts its presses. Shown by the test.

#include "ui/kit/WindowHelpers.h"

#include <QAction>
#include <QWidget>

struct SaveShortcutWindow {
    QWidget main;
    QAction save{&main};
    int saves = 0;

    SaveShortcutWindow()
    {
        main.setGeometry(100, 100, 400, 300);
        gf_setMainWindow(&main);
        save.setShortcut(QKeySequence(Qt::CTRL + Qt::Key_S));
        main.addAction(&save);
        QObject::connect(&save, &QAction::triggered, [this] { ++saves; });
    }
};
