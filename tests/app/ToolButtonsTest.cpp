// The tool panel base and the split menu button of the tool strip.

#include "../ui/kit/KitTestApp.h"

#include "ui/views/MenuToolButtonUI.h"
#include "ui/views/ToolUI_Interface.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The smallest concrete tool: it overrides no width, so the base class's default shows, and its
// height of 120 is the base for the frame height expected below.
class PlainTool : public ToolUI_Interface {
public:
    void initTexts() override {}
    void initStyles() override {}
    void initConnects() override {}
    int fixedHeight() const override { return 120; }
    QIcon currentIcon() const override { return QIcon(QStringLiteral(":/icons/set.png")); }
    void resetTool() override {}
};

// The code travels in the action's "what's this" text; an empty string stands for an action
// without a code. The parent owns the action.
QAction* coded(QObject* parent, const QString& code, const QString& text)
{
    auto* action = new QAction(text, parent);
    action->setWhatsThis(code);
    return action;
}

} // namespace

TEST(ToolBase, AToolWithoutItsOwnWidthAsksForA560WideFrameWithItsTitleRow)
{
    PlainTool tool;
    // A spy records only what is emitted after its construction, so all three exist before
    // announce() is called.
    QSignalSpy icon(&tool, &ToolUI_Interface::changeIcon);
    QSignalSpy title(&tool, &ToolUI_Interface::changeTitle);
    QSignalSpy size(&tool, &ToolUI_Interface::changeFixSize);
    QPushButton chooser;
    chooser.setToolTip(QStringLiteral("move"));
    chooser.setIcon(QIcon(QStringLiteral(":/icons/3d_move.png")));
    tool.announce(&chooser);
    ASSERT_EQ(size.size(), 1);
    EXPECT_EQ(size.front().at(0).toInt(), 560);
    // The frame is 40 higher than the tool's own fixedHeight(): 120 + 40 = 160.
    EXPECT_EQ(size.front().at(1).toInt(), 160);
    EXPECT_EQ(title.front().front().toString(), QStringLiteral("move"));
    // Copies of an icon share their cache key, so equal keys show that the chooser's icon was sent
    // on and not the one from currentIcon().
    EXPECT_EQ(icon.front().front().value<QIcon>().cacheKey(), chooser.icon().cacheKey());
    // Without a chooser the tool's own icon stands for it.
    tool.announce(nullptr);
    EXPECT_FALSE(icon.back().front().value<QIcon>().isNull());
}

TEST(MenuToolButton, FaceRunsTheFirstMenuActionWithItsCode)
{
    MenuToolButtonUI button;
    QObject owner;
    QAction* main = coded(&owner, QStringLiteral("31"), QStringLiteral("main"));
    // Checkable on purpose: QAction::trigger() would toggle it and report true, whereas a click on
    // the face must report false and leave it unchecked.
    main->setCheckable(true);
    // Shares code 31 with the main action, to show that the face runs the first match alone and
    // not each action with that code.
    QAction* twin = coded(&owner, QStringLiteral("31"), QStringLiteral("twin"));
    QAction* other = coded(&owner, QStringLiteral("32"), QStringLiteral("other"));
    button.setMainAction(main, QSize(24, 24), 70);
    button.addMenuAction(twin);
    button.addMenuAction(other);
    // Null actions must change nothing: the menu keeps its three entries, and the face keeps its
    // text, its code and the width 70 instead of taking 90.
    button.addMenuAction(nullptr);
    button.setMainAction(nullptr, QSize(24, 24), 90);
    // The main action heads the menu although it was never passed to addMenuAction().
    EXPECT_EQ(button.menu()->actions(), (QList<QAction*>{main, twin, other}));
    EXPECT_EQ(button.faceButton()->text(), QStringLiteral("main"));
    EXPECT_EQ(button.faceButton()->whatsThis(), QStringLiteral("31"));
    EXPECT_EQ(button.faceButton()->maximumWidth(), 70);
    EXPECT_EQ(button.faceButton()->iconSize(), QSize(24, 24));
    EXPECT_EQ(button.downButton()->maximumWidth(), 20);
    EXPECT_EQ(button.downButton()->menu(), button.menu());

    QSignalSpy mainRan(main, &QAction::triggered);
    QSignalSpy twinRan(twin, &QAction::triggered);
    button.faceButton()->click();
    ASSERT_EQ(mainRan.size(), 1);
    EXPECT_FALSE(mainRan.front().front().toBool());
    EXPECT_FALSE(main->isChecked());
    EXPECT_TRUE(twinRan.isEmpty());
    // A choice from the menu leaves the face as it was.
    other->trigger();
    EXPECT_EQ(button.faceButton()->whatsThis(), QStringLiteral("31"));
}

TEST(MenuToolButton, FaceWithoutAMainActionRunsTheFirstActionWithoutACode)
{
    MenuToolButtonUI button;
    QObject owner;
    QAction* codedAction = coded(&owner, QStringLiteral("33"), QStringLiteral("coded"));
    QAction* plain = coded(&owner, QString(), QStringLiteral("plain"));
    button.addMenuAction(codedAction);
    // With only a coded action in the menu the face has nothing to run. This spy stays in place
    // for the second click too, so the last check covers both clicks.
    QSignalSpy none(codedAction, &QAction::triggered);
    button.faceButton()->click();
    EXPECT_TRUE(none.isEmpty());
    // Added second and never made the main action, yet it is the one the next click must run.
    button.addMenuAction(plain);
    QSignalSpy ran(plain, &QAction::triggered);
    button.faceButton()->click();
    EXPECT_EQ(ran.size(), 1);
    EXPECT_TRUE(none.isEmpty());
}

TEST(MenuToolButton, FaceWidthFollowsTheScreenWidth)
{
    // The pairs fit 50 plus 5 for each full 140 px above 1400, held between 50 and 100. For 1920
    // that is 520 / 140 = 3 full steps, so 65; 1539 and 1540 sit on either side of the first step.
    // The cap is reached at 2800, and 2940 would give 105 without it.
    const std::pair<int, int> cases[] = {{1000, 50}, {1366, 50}, {1399, 50}, {1400, 50}, {1539, 50},
                                         {1540, 55}, {1920, 65}, {2560, 90}, {2799, 95}, {2800, 100},
                                         {2940, 100}, {3000, 100}, {3840, 100}, {0, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(gf_menuButtonFaceWidth(c.first), c.second) << c.first;
}
