// The formats tests run with the Qt application object made first, as the program makes it: on
// Unix its constructor sets the C library's locale from the environment, so a run under
// LC_ALL=de_DE.UTF-8 reads and writes every file under a decimal-comma locale. A GUI one, since
// pictures and SVG pages draw text.

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept until exit: the offscreen platform leaks its screen when the object is destroyed.
    static QGuiApplication* const app = new QGuiApplication(argc, argv);
    (void)app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
