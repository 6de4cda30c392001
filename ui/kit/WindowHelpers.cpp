#include "ui/kit/WindowHelpers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget>& mainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

int centredOffset(int outer, int inner)
{
    return int(float(outer - inner) * 0.5f);
}

} // namespace

void gf_setMainWindow(QWidget* window)
{
    mainWindowSlot() = window;
}

QWidget* gf_mainWindow()
{
    return mainWindowSlot().data();
}

void gf_centerOnWindow(QWidget* widget, QWidget* over)
{
    if (!over)
        over = gf_mainWindow();
    if (!widget || !over)
        return;
    widget->move(over->x() + centredOffset(over->width(), widget->width()),
                 over->y() + centredOffset(over->height(), widget->height()));
}

void gf_fixSizeAndCenter(QWidget* widget, int width, int height)
{
    if (!widget)
        return;
    const QSize hint = widget->sizeHint();
    widget->setFixedSize(width == 0 ? hint.width() + 10 : width, height == 0 ? hint.height() : height);
    gf_centerOnWindow(widget, nullptr);
}

QString gf_menuTitle(int kind)
{
    static const char* const titles[] = {
        QT_TRANSLATE_NOOP("QObject", "文件"), QT_TRANSLATE_NOOP("QObject", "编辑"),
        QT_TRANSLATE_NOOP("QObject", "帮助"), QT_TRANSLATE_NOOP("QObject", "参数"),
        QT_TRANSLATE_NOOP("QObject", "显示"),
    };
    static const char mnemonics[] = "FEHPS";
    if (kind < 0 || kind > 4)
        return QString();
    return QCoreApplication::translate("QObject", titles[kind]) + QStringLiteral("(&") + QLatin1Char(mnemonics[kind])
           + QLatin1Char(')');
}

QString gf_messageTitle(int type)
{
    static const char* const titles[] = {
        QT_TRANSLATE_NOOP("QObject", "提示"),
        QT_TRANSLATE_NOOP("QObject", "警告"),
        QT_TRANSLATE_NOOP("QObject", "错误"),
    };
    if (type < 0 || type > 2)
        return QString();
    return QCoreApplication::translate("QObject", titles[type]);
}
