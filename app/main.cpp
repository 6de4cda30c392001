#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Laminora6"));

    QLabel window(QStringLiteral("Laminora6"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(640, 400);
    window.show();
    return app.exec();
}
