#include "ui/kit/Pickers.h"

#include "KitTestApp.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

const char* const kPainted = "QAbstractButton{background:#1480ff;border:none;}";

// Acts on the modal dialog of type Dialog as soon as it is open. A dialog that never shows
// as expected is rejected after a few seconds, so the test fails instead of hanging.
template <typename Dialog>
void whenModal(std::function<void(Dialog*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << Dialog::staticMetaObject.className();
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->reject();
        }
    });
    timer->start(10);
}

void chooseColour(const QColor& colour)
{
    whenModal<QColorDialog>([colour](QColorDialog* dialog) {
        dialog->setCurrentColor(colour);
        dialog->accept();
    });
}

void cancelColour()
{
    whenModal<QColorDialog>([](QColorDialog* dialog) {
        dialog->setCurrentColor(Qt::green);
        dialog->reject();
    });
}

TEST(Pickers, ChosenColourPaintsTheButton)
{
    QPushButton button;
    QColor colour(200, 10, 10);
    chooseColour(QColor(20, 128, 255));
    EXPECT_TRUE(gf_pickButtonColor(&button, colour));
    EXPECT_EQ(colour, QColor(20, 128, 255));
    EXPECT_EQ(button.styleSheet(), QLatin1String(kPainted));
    EXPECT_EQ(button.toolTip(), QString::fromUtf8("点击更改颜色"));
}

TEST(Pickers, CancelOrSameColourChangesNothing)
{
    const std::function<void()> answers[] = {cancelColour, [] { chooseColour(QColor(200, 10, 10)); }};
    for (const auto& answer : answers) {
        QPushButton button;
        button.setStyleSheet(QStringLiteral("QPushButton{}"));
        button.setToolTip(QStringLiteral("old"));
        QColor colour(200, 10, 10);
        answer();
        EXPECT_FALSE(gf_pickButtonColor(&button, colour));
        EXPECT_EQ(colour, QColor(200, 10, 10));
        EXPECT_EQ(button.styleSheet(), QStringLiteral("QPushButton{}"));
        EXPECT_EQ(button.toolTip(), QStringLiteral("old"));
    }
}

TEST(Pickers, ByteColourTakesFullAlpha)
{
    QPushButton button;
    uint8_t rgba[4] = {1, 2, 3, 7};
    chooseColour(QColor(20, 128, 255));
    EXPECT_TRUE(gf_pickColor(&button, rgba));
    EXPECT_EQ(rgba[0], 20);
    EXPECT_EQ(rgba[1], 128);
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(button.styleSheet(), QLatin1String(kPainted));

    uint8_t kept[4] = {1, 2, 3, 7};
    cancelColour();
    EXPECT_FALSE(gf_pickColor(&button, kept));
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[1], 2);
    EXPECT_EQ(kept[2], 3);
    EXPECT_EQ(kept[3], 7);
    EXPECT_FALSE(gf_pickColor(&button, nullptr));
}

TEST(Pickers, ColourButtonWithoutDialog)
{
    QPushButton button;
    gf_setColorButton(&button, QColor(20, 128, 255), 0);
    EXPECT_EQ(button.styleSheet(), QLatin1String(kPainted));
    EXPECT_EQ(button.toolTip(), QString::fromUtf8("点击更改颜色"));
    gf_setColorButton(&button, QColor(0, 0, 0), 4);
    EXPECT_EQ(button.styleSheet(), QStringLiteral("QAbstractButton{background:#000000;border:none;border-radius:4px;}"));
}

TEST(Pickers, LabelColour)
{
    QLabel label;
    const QString sheet = gf_setLabelColor(&label, 80, 80, 80);
    EXPECT_EQ(sheet, QStringLiteral("QLabel{background:transparent;color:#505050;}"));
    EXPECT_EQ(label.styleSheet(), sheet);
    EXPECT_EQ(gf_setLabelColor(nullptr, 255, 0, 0), QStringLiteral("QLabel{background:transparent;color:#ff0000;}"));
}

TEST(Pickers, ChosenFontIsStoredAndShown)
{
    QPushButton button(QStringLiteral("old"));
    QLabel size(QStringLiteral("old"));
    QFont font;
    font.setPointSize(9);
    int chosenSize = 0;
    whenModal<QFontDialog>([&chosenSize](QFontDialog* dialog) {
        QFont f = dialog->currentFont();
        f.setPointSize(17);
        dialog->setCurrentFont(f);
        chosenSize = dialog->currentFont().pointSize();
        dialog->accept();
    });
    EXPECT_TRUE(gf_pickFont(&button, &size, font));
    EXPECT_EQ(font.pointSize(), chosenSize);
    EXPECT_EQ(button.text(), font.family());
    EXPECT_EQ(size.text(), QString::number(chosenSize));

    // Without a label only the button shows the font.
    whenModal<QFontDialog>([](QFontDialog* dialog) { dialog->accept(); });
    EXPECT_TRUE(gf_pickFont(&button, nullptr, font));
    EXPECT_EQ(button.text(), font.family());
}

TEST(Pickers, CancelledFontChangesNothing)
{
    QPushButton button(QStringLiteral("old"));
    QLabel size(QStringLiteral("old"));
    QFont font;
    font.setPointSize(9);
    const QFont before = font;
    whenModal<QFontDialog>([](QFontDialog* dialog) {
        QFont f = dialog->currentFont();
        f.setPointSize(23);
        dialog->setCurrentFont(f);
        dialog->reject();
    });
    EXPECT_FALSE(gf_pickFont(&button, &size, font));
    EXPECT_EQ(font, before);
    EXPECT_EQ(button.text(), QStringLiteral("old"));
    EXPECT_EQ(size.text(), QStringLiteral("old"));
}

TEST(Pickers, ShowFont)
{
    QPushButton button;
    QLabel size;
    QFont font(QStringLiteral("Some Family"));
    font.setPointSize(13);
    gf_showFont(&button, &size, font);
    EXPECT_EQ(button.text(), QStringLiteral("Some Family"));
    EXPECT_EQ(size.text(), QStringLiteral("13"));
    gf_showFont(nullptr, nullptr, font);
}

} // namespace
