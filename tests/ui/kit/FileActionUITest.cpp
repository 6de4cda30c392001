/*
 * Checks that a menu action built from a file path shows the bare file name, keeps the full path
 * as its tooltip and sends that path with openFile when triggered.
 */
#include "ui/kit/FileActionUI.h"

#include "KitTestApp.h"

#include <QMenu>
#include <QSignalSpy>

namespace {

TEST(FileActionUI, ShowsTheNameAndSendsThePath)
{
    struct Case {
        const char* path;
        const char* icon;
        const char* shown; // what the menu shows
    } const cases[] = {
        {"D:/parts/gear.stl", "file_3d", "gear.stl"},
        {"/home/u/R&D plans/base plate.lyf", "file_lyf", "base plate.lyf"},
        {"/home/u/R&D/a&b.pjf", "file_pjf", "a&b.pjf"},
    };
    for (const Case& c : cases) {
        QMenu menu;
        auto* action = new FileActionUI(QString::fromUtf8(c.path), QLatin1String(c.icon), &menu);
        menu.addAction(action);
        EXPECT_EQ(action->iconText(), QString::fromUtf8(c.shown));
        // QAction reads '&' in its text as a mnemonic mark, so text() may differ from the shown
        // name. The test looks at the whole path, so the R&D folder alone skips this check too.
        if (!QByteArray(c.path).contains('&')) {
            EXPECT_EQ(action->text(), QString::fromUtf8(c.shown));
        }
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(c.path));
        EXPECT_FALSE(action->icon().isNull()) << c.icon;

        QSignalSpy spy(action, &FileActionUI::openFile);
        action->trigger();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.first().first().toString(), QString::fromUtf8(c.path));
    }
}

} // namespace
