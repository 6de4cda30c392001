// What the create, drill, hollow and study panels share with every panel: a language change
// restores the texts their initTexts sets, and each page's flags reach the host.

#include "tests/ui/panels/LibraryPanelBench.h"
#include "ui/panels/Create3dFuncUI.h"
#include "ui/panels/Drill3dFuncUI.h"
#include "ui/panels/Hollow3dFuncUI.h"
#include "ui/panels/StudyFuncUI.h"

#include <QCoreApplication>

using MakePanelsTest = LibraryPanelTest;

// Each table row pairs one panel with a text and the three flags it should report. The okay button
// is expected for all four.
TEST_F(MakePanelsTest, LanguageChangeRestoresTextsAndFlagsReachTheHost)
{
    struct Case {
        FuncUI_Interface* panel;
        const char* widget; // a text that initTexts sets
        QString expected;
        bool update, cancel, backup;
    };
    // All four panels are added while the table is built, so every page is already in the host
    // when the first one is checked.
    const Case cases[] = {
        {addPanel<Create3dFuncUI>(QStringLiteral("创建")), "lbl_mm_13", QStringLiteral("TX|mm"), false, false, false},
        {addPanel<Drill3dFuncUI>(QStringLiteral("打孔")), "lbl_mm_2", QStringLiteral("深度|mm"), true, false, true},
        {addPanel<Hollow3dFuncUI>(QStringLiteral("抽壳")), "lbl_mm_4", QStringLiteral("精度|mm"), false, false, true},
        {addPanel<StudyFuncUI>(QStringLiteral("试验")), "lbl_mm", QStringLiteral("mm"), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        // Finding the widget as a plain QObject and reading its text as a property lets one table
        // serve widgets of different classes.
        QObject* widget = c.panel->findChild<QObject*>(QString::fromLatin1(c.widget));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->property("text").toString(), c.expected);
        // The wrong text goes in first, so the check after the event passes only if the panel
        // really sets its texts again.
        widget->setProperty("text", QStringLiteral("?"));
        QEvent language(QEvent::LanguageChange);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QCoreApplication::sendEvent(c.panel, &language);
        EXPECT_EQ(widget->property("text").toString(), c.expected);

        host->choose(c.panel);
        EXPECT_TRUE(PanelHost::shown(host->btn_okay));
        EXPECT_EQ(PanelHost::shown(host->btn_update), c.update);
        EXPECT_EQ(PanelHost::shown(host->btn_cancel), c.cancel);
        EXPECT_EQ(PanelHost::shown(host->btn_close), !c.cancel);
        EXPECT_EQ(PanelHost::shown(host->ckb_backup), c.backup);
    }
}
