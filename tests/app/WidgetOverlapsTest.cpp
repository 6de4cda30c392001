// The overlap check of the end-to-end run on small widget trees: a layout squeezed below its
// items' fixed heights is found (also in a nested layout and a nested widget), while widgets with
// room, hidden widgets and widgets placed by hand over a layout are not.

#include "tests/app/WidgetOverlaps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Tree {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    QLabel* top = nullptr;
    QPushButton* bottom = nullptr;
    QWidget* overlay = nullptr;
};

// A column of a label and, in a nested row, a button, both of fixed height, in a frame of the
// given height; an overlay child lies over both by hand.
Tree column(int frameHeight, bool nestInWidget)
{
    Tree t;
    QWidget* holder = t.root.get();
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    if (nestInWidget) {
        holder = new QWidget(t.root.get());
        holder->setObjectName(QStringLiteral("holder"));
        outer->addWidget(holder);
    }
    auto* layout = nestInWidget ? new QVBoxLayout(holder) : outer;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    t.top = new QLabel(QStringLiteral("message"), holder);
    t.top->setObjectName(QStringLiteral("top"));
    t.top->setFixedHeight(100);
    layout->addWidget(t.top);
    auto* row = new QHBoxLayout;
    t.bottom = new QPushButton(QStringLiteral("OK"), holder);
    t.bottom->setObjectName(QStringLiteral("bottom"));
    t.bottom->setFixedHeight(30);
    row->addStretch(1);
    row->addWidget(t.bottom);
    layout->addLayout(row);
    t.overlay = new QWidget(holder);
    t.overlay->setObjectName(QStringLiteral("overlay"));
    t.overlay->setGeometry(0, 0, 200, 200);
    t.root->setFixedSize(200, frameHeight);
    t.root->show();
    t.root->layout()->activate();
    if (nestInWidget)
        holder->layout()->activate();
    return t;
}

} // namespace

TEST(WidgetOverlaps, ASqueezedLayoutIsFoundAndOneWithRoomIsNot)
{
    const struct {
        int frameHeight;
        bool nested;
        bool overlaps;
    } cases[] = {{200, false, false}, {135, false, false}, {120, false, true},
                 {60, false, true},   {200, true, false},  {80, true, true}};
    for (const auto& c : cases) {
        Tree t = column(c.frameHeight, c.nested);
        const auto found = app_test::gf_overlappingSiblings(t.root.get());
        const std::string where = "frame " + std::to_string(c.frameHeight) + (c.nested ? " nested" : "");
        if (!c.overlaps) {
            EXPECT_TRUE(found.empty()) << where << ": " << found.front().first->objectName().toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << where;
        EXPECT_EQ(found[0].first, t.top) << where;
        EXPECT_EQ(found[0].second, t.bottom) << where;
        EXPECT_EQ(found[0].common, t.top->geometry() & t.bottom->geometry()) << where;
        EXPECT_GT(found[0].common.height(), 1) << where;
    }
}

TEST(WidgetOverlaps, HiddenWidgetsAndWidgetsOutsideTheLayoutAreLeftAlone)
{
    Tree t = column(60, false);
    t.bottom->hide();
    t.root->layout()->activate();
    EXPECT_TRUE(app_test::gf_overlappingSiblings(t.root.get()).empty()) << "the overlay is placed by hand";
    // A hidden parent hides its squeezed children.
    Tree n = column(60, true);
    n.root->findChild<QWidget*>(QStringLiteral("holder"))->hide();
    EXPECT_TRUE(app_test::gf_overlappingSiblings(n.root.get()).empty());
}
