// The head menus opened over the real main window under Xvfb, on the layout page and on the
// slice page; a picture of each is kept in the test-shots folder. A menu is a window of its own,
// so each picture is the window with the open menu drawn at its place.

#include "MainWindowHarness.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStackedWidget>
#include <QTest>

using namespace app_test;

namespace {

class MenusGl : public MainWindowGlTest {
protected:
    // Shows the page's views and control panels.
    void showPage(bool slice)
    {
        child<QStackedWidget>("stkw_gl")->setCurrentIndex(slice ? 1 : 0);
        child<QStackedWidget>("stkw_ctrl_top")->setCurrentIndex(slice ? 1 : 0);
        child<QStackedWidget>("stkw_ctrl_btm")->setCurrentIndex(slice ? 1 : 0);
        QApplication::processEvents();
    }

    // Opens menu from the menu bar, keeps a picture of the window with it and closes it again.
    // The number of pixels of the menu's area that the open menu changed.
    int shootMenu(QMenu* menu, const QString& file)
    {
        LaminoraUI* window = m_window.get();
        const QImage closed = window->grab().toImage();
        child<QMenuBar>("bar_head_menu")->setActiveAction(menu->menuAction());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        QApplication::processEvents();
        QImage picture = window->grab().toImage();
        const QPoint at = window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0)));
        {
            QPainter painter(&picture);
            painter.drawPixmap(at, menu->grab());
        }
        EXPECT_TRUE(picture.save(QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(file)));
        menu->hide();
        QApplication::processEvents();
        int changed = 0;
        const QRect area = QRect(at, menu->size()).intersected(picture.rect());
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2)
                changed += closed.pixel(x, y) != picture.pixel(x, y) ? 1 : 0;
        }
        return changed;
    }
};

} // namespace

TEST_F(MenusGl, EveryHeadMenuOpensOverBothPages)
{
    LaminoraUI* window = build();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const char* menus[] = {"menu_file", "menu_edit", "menu_param", "menu_show", "menu_help"};
    for (bool slice : {false, true}) {
        showPage(slice);
        for (const char* name : menus) {
            SCOPED_TRACE(name);
            const QString file = QStringLiteral("menus_%1_%2.png")
                                     .arg(QLatin1String(slice ? "slice" : "layout"), QLatin1String(name + 5));
            QFile::remove(QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(file));
            EXPECT_GT(shootMenu(child<QMenu>(name), file), 0);
            const QImage saved(QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(file));
            EXPECT_EQ(saved.size(), window->size());
        }
    }
}
