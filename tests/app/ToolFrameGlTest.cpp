// The docked tool's pages in the main window's tool frame under Xvfb, as the program shows them:
// the frame the tool asks for leaves every control of every page whole.

#include "MainWindowHarness.h"

#include "ui/params/StackWidgetUI.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/SettingDockUI.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

using namespace app_test;

TEST_F(MainWindowGlTest, EveryPageOfTheDockedToolLiesWholeInTheToolFrame)
{
    // The program's own font (its settings' default), which sets the rows' text heights.
    const QFont before = QApplication::font();
    QApplication::setFont(QFont(QString::fromUtf8("微软雅黑"), 11));
    LaminoraUI* window = build();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QGroupBox* frame = child<QGroupBox>("gpb_tool");
    auto* dock = child<DockedToolUI>("tab_tool_dock");
    ASSERT_NE(dock, nullptr);
    const auto checkShown = [&](const std::string& what) {
        QApplication::processEvents();
        ASSERT_TRUE(frame->isVisible()) << what;
        QWidget* page = dock->stkw_dock->currentWidget();
        // Each control (a widget without children of its own) shown whole by the widgets around
        // it up to the frame: a layout squeezed below its minimum cuts its last row.
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page) || w->isWindow() || !w->findChildren<QWidget*>().isEmpty())
                continue;
            QRect shown = w->rect();
            for (QWidget* c = w; c != frame; c = c->parentWidget())
                shown = shown.translated(c->pos()) & c->parentWidget()->rect();
            EXPECT_TRUE(shown.size() == w->size())
                << what << ": " << w->objectName().toStdString() << " shown " << shown.width() << "x"
                << shown.height() << " of " << w->width() << "x" << w->height() << "; page " << page->height()
                << " px high for a hint of " << page->sizeHint().height();
        }
    };
    dock->toSetting();
    // The frame's border as its sheet sets it, as the running program has it: built here, the
    // frame keeps the margins its native style gave it before the sheet came.
    frame->setStyleSheet(frame->styleSheet());
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
    for (const char* name : {"btn_show", "btn_mouse", "btn_slice", "btn_link"}) {
        auto* button = dock->tab_setting->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
        checkShown(name);
    }
    dock->toSavePart();
    checkShown("part export");
    dock->toSaveSlice();
    checkShown("slice export");
    dock->toSaveParam();
    checkShown("parameter export");
    m_window.reset();
    QApplication::setFont(before);
}
