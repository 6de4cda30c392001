#pragma once

// The QApplication of the view tests (widgets need it, not only a QGuiApplication), made on
// first use and kept for the whole run: Qt's platform plugin must outlive every widget and
// context.

#include <QApplication>

inline void gf_ensureWidgetApplication()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "viewtest";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
