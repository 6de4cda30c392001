/*
 * Checks the colour and font pickers by answering their modal dialogs from within. A test first
 * arms an answer with whenModal, then makes the call that opens the dialog, and last compares the
 * return value, the variable passed in and the widgets that show the choice. The order matters:
 * the picking call returns only once its dialog has been closed, so an answer armed after it would
 * come too late. Other tests call the painting and font-name helpers directly, with no dialog at
 * all.
 */
#include "ui/kit/Pickers.h"

#include "ModalWaiter.h"
#include "foundation/UiSettings.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/StandardButtons.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using kit_test::whenModal;

// The style sheet expected for QColor(20, 128, 255): 20 is hex 14, 128 is 80 and 255 is ff. It has
// no border-radius part, which appears only for a radius above 0.
const char* const kPainted = "QAbstractButton{background:#1480ff;border:none;}";

// Arms an accepting answer for the next colour dialog and returns at once. The colour is captured
// by value because the lambda runs later, when this function's argument is gone.
void chooseColour(const QColor& colour)
{
    whenModal<QColorDialog>([colour](QColorDialog* dialog) {
        dialog->setCurrentColor(colour);
        dialog->accept();
    });
}

// Arms a rejecting answer. Green is set before the reject so that a picker which took the dialog's
// current colour without looking at its result would be caught.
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
    // Two ways to end up with no change: the dialog is rejected, or it is accepted with the very
    // colour the test starts from, (200, 10, 10). Both have to return false.
    const std::function<void()> answers[] = {cancelColour, [] { chooseColour(QColor(200, 10, 10)); }};
    for (const auto& answer : answers) {
        QPushButton button;
        // Sheet and tooltip hold texts the picker would never write, so even a repaint in the
        // unchanged colour would show.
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
    // The fourth byte starts at 7 so that the 255 expected below must have been written: the
    // chosen colour is opaque, and its alpha replaces the old one.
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
    // No answer is armed for this call, so a null array has to be turned down before a dialog
    // opens.
    EXPECT_FALSE(gf_pickColor(&button, nullptr));
}

TEST(Pickers, ColourButtonWithoutDialog)
{
    QPushButton button;
    gf_setColorButton(&button, QColor(20, 128, 255), 0);
    EXPECT_EQ(button.styleSheet(), QLatin1String(kPainted));
    EXPECT_EQ(button.toolTip(), QString::fromUtf8("点击更改颜色"));
    // The last argument is the corner radius in pixels: 4 adds "border-radius:4px;", while the 0
    // above left that part out.
    gf_setColorButton(&button, QColor(0, 0, 0), 4);
    EXPECT_EQ(button.styleSheet(), QStringLiteral("QAbstractButton{background:#000000;border:none;border-radius:4px;}"));
}

TEST(Pickers, LabelColour)
{
    QLabel label;
    // 80 is hex 50, hence #505050. The sheet is also the return value, which is why the null label
    // below still yields a text.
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
        // The size is read back instead of taken as 17, so the checks compare with what the dialog
        // really held when it was accepted.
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

TEST(Pickers, FontSeamAnswersInPlaceOfTheDialog)
{
    QPushButton button(QStringLiteral("old"));
    QFont font(QStringLiteral("Start"));
    QString offered;
    struct Case {
        bool accept;
        QString shown;
    };
    // The declined case must come first, because the font is shared by both rounds. In round one
    // the hook renames its font to "Chosen" and returns false, so the caller's font has to stay
    // "Start"; round two is then offered "Start" again, returns true and keeps "Chosen".
    for (const Case& c : {Case{false, QStringLiteral("old")}, Case{true, QStringLiteral("Chosen")}}) {
        SCOPED_TRACE(c.accept);
        gf_setFontDialogHook([&offered, &c](QFont& f) {
            offered = f.family();
            f.setFamily(QStringLiteral("Chosen"));
            return c.accept;
        });
        EXPECT_EQ(gf_pickFont(&button, nullptr, font), c.accept);
        EXPECT_EQ(offered, QStringLiteral("Start"));
        EXPECT_EQ(button.text(), c.shown);
        EXPECT_EQ(font.family(), c.accept ? QStringLiteral("Chosen") : QStringLiteral("Start"));
    }
    // The hook refers to locals of this test, so it must not stay installed after them.
    gf_setFontDialogHook(nullptr);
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

// A font button never shows a family the system does not have: the default "微软雅黑" is not
// installed here (the test machine has DejaVu and WenQuanYi), so the button names the family
// drawn in its place, as the font system resolves it.
TEST(Pickers, FontButtonsShowTheFamilyTheSystemDraws)
{
    const QString missing = QString::fromUtf8("微软雅黑");
    ASSERT_FALSE(QFontDatabase().families().contains(missing));
    const QString shown = gf_installedFontFamily(missing);
    EXPECT_NE(shown, missing);
    EXPECT_TRUE(QFontDatabase().families().contains(shown)) << shown.toStdString();
    EXPECT_EQ(shown, QFontInfo(QFont(missing)).family());
    EXPECT_EQ(gf_installedFontFamily(QStringLiteral("DejaVu Serif")), QStringLiteral("DejaVu Serif"));
    // A name that differs only in letter case counts as installed and comes back as it was
    // written, not in the system's spelling.
    EXPECT_EQ(gf_installedFontFamily(QStringLiteral("dejavu serif")), QStringLiteral("dejavu serif"));
}

// The settings dock's font button: the family always follows the dialog, the size only when the
// user confirms it, and a cancelled dialog changes nothing.
TEST(Pickers, AppFontTakesANewSizeOnlyWhenConfirmed)
{
    const QStringList families = QFontDatabase().families();
    ASSERT_FALSE(families.isEmpty());
    const QString startFamily = families.first();
    const QString otherFamily = families.last();
    const QFont appFont = QApplication::font();
    const QString sizeQuestion = QString::fromUtf8("改变字号可能会造成部分界面显示异常，确定要更改字号吗?");
    const QString restartNotice = QString::fromUtf8("部分显示需要重启软件才能生效");

    enum Dialog { Cancel, Accept };
    // Each case starts at size 11. Choosing 18 raises the question, and its answer decides between
    // 11 and 18; choosing 11 raises none, even though a "yes" is scripted. A cancelled dialog asks
    // nothing, although 18 was set in it.
    struct Case {
        const char* name;
        Dialog dialog;
        int chosenSize;
        bool confirmSize;
        bool asked;
        int keptSize; // the setting and the application font afterwards
    } const cases[] = {
        {"cancelled", Cancel, 18, true, false, 11},
        {"size declined", Accept, 18, false, true, 11},
        {"size confirmed", Accept, 18, true, true, 18},
        {"family only", Accept, 11, true, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The application font and the settings are shared by the whole process, so each round
        // sets them afresh; otherwise the 18 of "size confirmed" would be the starting size of
        // "family only".
        QApplication::setFont(appFont);
        UiSettings& ui = UiSettings::instance();
        ui.font_name = startFamily;
        ui.font_size = 11;
        QPushButton button(QStringLiteral("old"));
        QLabel size(QStringLiteral("old"));
        ScriptedDialogAnswers answers;
        answers.reply(c.confirmSize);

        QFont chosen;
        QFont offered;
        whenModal<QFontDialog>([&](QFontDialog* dialog) {
            offered = dialog->currentFont();
            dialog->setCurrentFont(QFont(otherFamily, c.chosenSize));
            chosen = dialog->currentFont();
            if (c.dialog == Accept)
                dialog->accept();
            else
                dialog->reject();
        });
        gf_pickAppFont(&button, &size);

        EXPECT_EQ(offered.family(), startFamily);
        EXPECT_EQ(offered.pointSize(), 11);
        if (c.dialog == Cancel) {
            EXPECT_TRUE(answers.requests().empty());
            EXPECT_EQ(ui.font_name, startFamily);
            EXPECT_EQ(ui.font_size, 11);
            EXPECT_EQ(button.text(), QStringLiteral("old"));
            EXPECT_EQ(size.text(), QStringLiteral("old"));
            EXPECT_EQ(QApplication::font(), appFont);
            continue;
        }
        // Two requests are the size question followed by the restart notice, one is the notice
        // alone. The notice is therefore read from the back, whether or not a question came before
        // it.
        ASSERT_EQ(answers.requests().size(), c.asked ? 2u : 1u);
        if (c.asked) {
            const DialogRequest& ask = answers.requests().front();
            EXPECT_EQ(ask.ask, DialogAsk::Confirm);
            EXPECT_EQ(ask.text, sizeQuestion);
            EXPECT_EQ(ask.type, 1);
            EXPECT_EQ(ask.buttons, int(BtnOk));
            EXPECT_EQ(ask.seconds, 0);
        }
        const DialogRequest& notice = answers.requests().back();
        EXPECT_EQ(notice.ask, DialogAsk::Message);
        EXPECT_EQ(notice.text, restartNotice);
        EXPECT_EQ(notice.type, 0);
        EXPECT_EQ(notice.seconds, 0);

        EXPECT_EQ(ui.font_name, chosen.family());
        EXPECT_EQ(ui.font_size, c.keptSize);
        EXPECT_EQ(QApplication::font().family(), chosen.family());
        EXPECT_EQ(QApplication::font().pointSize(), c.keptSize);
        EXPECT_EQ(button.text(), chosen.family());
        EXPECT_EQ(size.text(), QString::number(c.keptSize));
    }
    QApplication::setFont(appFont);
}

} // namespace
