// The cut-text measure of the end-to-end text checks on single widgets: the current item of a
// combo box, a group box's title and an elided tab are found cut when narrow and not when wide,
// as labels and buttons are.

#include "tests/app/TextRoom.h"
#include "tests/scene/WidgetApp.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool cut(const app_test::TextRoom& room)
{
    return room.need > room.have + 1;
}

} // namespace

TEST(TextRoom, NarrowWidgetsCutTheirTextAndWideOnesDoNot)
{
    gf_ensureWidgetApplication();
    const QString text = QStringLiteral("Starter-Material");
    const struct {
        const char* what;
        std::function<QWidget*()> make;
    } kinds[] = {
        {"label", [&] { return new QLabel(text); }},
        {"check box", [&] { return new QCheckBox(text); }},
        {"push button", [&] { return new QPushButton(text); }},
        {"combo box",
         [&] {
             auto* c = new QComboBox;
             c->addItems({QStringLiteral("A"), text});
             c->setCurrentIndex(1);
             return c;
         }},
        {"group box", [&] { return new QGroupBox(text); }},
    };
    for (const auto& k : kinds) {
        for (const int width : {60, 400}) {
            SCOPED_TRACE(std::string(k.what) + " " + std::to_string(width));
            std::unique_ptr<QWidget> w(k.make());
            // Fixed, so that no minimum size widens it back.
            w->setFixedWidth(width);
            w->show();
            const app_test::TextRoom room = app_test::textRoom(w.get());
            EXPECT_EQ(room.text, text);
            EXPECT_EQ(cut(room), width == 60) << room.need << " px needed, " << room.have << " px there";
        }
    }
}

TEST(TextRoom, AComboShowsItsCurrentItemNotTheLongestOne)
{
    gf_ensureWidgetApplication();
    QComboBox combo;
    combo.addItems({QStringLiteral("A very long entry of the list"), QStringLiteral("B")});
    combo.setCurrentIndex(1);
    combo.setFixedWidth(80);
    combo.show();
    EXPECT_FALSE(cut(app_test::textRoom(&combo)));
    combo.setEditable(true);
    // An editable combo's line edit scrolls its text: not measured.
    EXPECT_EQ(app_test::textRoom(&combo).need, 0);
}

TEST(TextRoom, ElidedTabsAreFoundAndRoomyOnesAreNot)
{
    gf_ensureWidgetApplication();
    for (const int width : {90, 600}) {
        SCOPED_TRACE(width);
        QTabBar bar;
        bar.setElideMode(Qt::ElideRight);
        bar.setUsesScrollButtons(false);
        bar.addTab(QStringLiteral("Slice contours"));
        bar.addTab(QStringLiteral("Scan paths"));
        bar.setFixedWidth(width);
        bar.show();
        int cutTabs = 0;
        for (const app_test::TextRoom& tab : app_test::tabRooms(&bar))
            cutTabs += cut(tab) ? 1 : 0;
        EXPECT_EQ(cutTabs > 0, width == 90);
    }
}
