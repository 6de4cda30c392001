// With English chosen through the program's own language switch, no text that the interface
// shows may still hold Chinese characters: the main window with every tool, panel, dock and
// parameter view, the dialog pages, and the texts the program builds from tables at run time.

#include "MainWindowHarness.h"

#include "TextWalker.h"

#include "foundation/DateUnitColor.h"
#include "foundation/SettingsFiles.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "formats/FileXD_Interface.h"
#include "formats/MeshFileData.h"
#include "operations/Function3D.h"
#include "operations/PackNest3D.h"
#include "params/PackParams.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "params/RebarParam.h"
#include "params/TimingParam.h"
#include "scene/MeshData3D.h"
#include "ui/kit/AboutDialogUI.h"
#include "ui/kit/ContactDialogUI.h"
#include "ui/kit/GlobalDialogUI.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/LicenseDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/Translations.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/panels/Scaffold3dFuncUI.h"
#include "ui/params/ParamViewUI_Interface.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/params/ProcessParamCopyUI.h"
#include "ui/views/MenuToolButtonUI.h"
#include "ui/views/MeshTypeCtrlUI.h"
#include "ui/views/ScanSortCtrlUI.h"
#include "ui/views/SettingDockUI.h"
#include "ui/views/ThickItemCtrlUI.h"
#include "ui/views/ViewRules.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <vector>

using namespace app_test;

namespace {

class EnglishTexts : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The program's English texts as the build made them, where the language switch looks.
        const QString folder = m_dir.filePath(QStringLiteral("translations"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(QStringLiteral(LAM_PROGRAM_DIR "/translations/bvk_en.qm"),
                                folder + QStringLiteral("/bvk_en.qm")));
        UiSettings::instance().tr_lang = 0;
        loadTranslations(1);
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        loadTranslations(0);
    }
};

// Records every message sent to the main window's message line while it lives.
class SentMessages {
public:
    SentMessages()
    {
        QObject::connect(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage, &m_receiver,
                         [this](const QString& text, bool) { m_texts << text; });
    }
    void walkInto(TextWalk& walk) const
    {
        for (const QString& text : m_texts)
            walk.text(QStringLiteral("message line"), text);
    }

private:
    QObject m_receiver;
    QStringList m_texts;
};

// The dialog pages and windows the program makes on first use.
void makePagesAndWindows(LaminoraUI* window)
{
    AboutDialogUI::instance(window);
    ContactDialogUI::instance(window);
    LicenseDialogUI::instance(window);
    MessageDialogUI::instance(window);
    InputDialogUI::instance(window);
    ProgressDialogUI::instance(window);
    GlobalDialogUI::ensureInstance(window);
    ParameterDialogUI::instance(window);
    MeshTypeCtrlUI::instance(window);
    ScanSortCtrlUI::instance(window);
    ProcessParamCopyUI::instance(window);
    QApplication::processEvents();
}

// Every widget of the process, the combo popups aside (they repeat their combo's items).
void walkAllWidgets(TextWalk& walk)
{
    for (QWidget* widget : QApplication::allWidgets())
        if (!widget->window()->inherits("QComboBoxPrivateContainer"))
            walk.widget(widget);
}

// The window of each application scenario (education, dental, industry, shoes), with every tool
// opened in turn, both views, the dock pages, the dialog pages and every parameter view, and the
// questions and messages all of this asks.
class EnglishWindow : public EnglishTexts, public ::testing::WithParamInterface<int> {
};

TEST_P(EnglishWindow, ShowsNoChineseInAnyWidgetOrMessage)
{
    UiSettings::instance().dest_appl = GetParam();
    ScriptedDialogAnswers& asked = answers();
    SentMessages sent;
    LaminoraUI* window = build();
    window->show();
    QApplication::processEvents();

    makePagesAndWindows(window);
    TextWalk walk(gf_isDataText);
    walkAllWidgets(walk);

    // Each tool of the left bar, each command of the tool strip and both views: their titles,
    // pages and the texts set when they open.
    std::vector<QAbstractButton*> opens;
    for (const char* name : {"btn_left_trfm3d", "btn_left_dntl3d", "btn_left_sprt3d", "btn_left_func3d",
                             "btn_left_revw2d", "btn_left_dock", "btn_top_slice", "btn_top_layout"})
        opens.push_back(child<QAbstractButton>(name));
    for (QAbstractButton* open : opens) {
        ASSERT_NE(open, nullptr);
        open->click();
        QApplication::processEvents();
        walkAllWidgets(walk);
    }
    for (QWidget* strip : {child<QWidget>("wgt_tool_menu")}) {
        ASSERT_NE(strip, nullptr);
        for (QAbstractButton* button : strip->findChildren<QAbstractButton*>())
            if (button->whatsThis().toInt() > 0) {
                button->click();
                QApplication::processEvents();
                walkAllWidgets(walk);
            }
        for (MenuToolButtonUI* split : strip->findChildren<MenuToolButtonUI*>())
            for (QAction* action : split->menu()->actions()) {
                action->trigger();
                QApplication::processEvents();
                walkAllWidgets(walk);
            }
    }
    for (const DialogRequest& request : asked.requests()) {
        walk.text(QStringLiteral("question or message"), request.text);
        for (const QString& choice : request.choices)
            walk.text(QStringLiteral("choice of ") + request.text, choice);
    }
    sent.walkInto(walk);
    EXPECT_TRUE(walk.chinese().isEmpty()) << walk.report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EnglishWindow, ::testing::Values(0, 1, 2, 3));

// The user chooses English in the settings dock while the window is open: every widget takes
// its English texts at once, without a restart.
TEST_F(EnglishTexts, ChoosingEnglishInTheSettingsDockRetranslatesTheOpenWindow)
{
    loadTranslations(0);
    LaminoraUI* window = build();
    window->show();
    makePagesAndWindows(window);
    {
        TextWalk chinese(gf_isDataText);
        walkAllWidgets(chinese);
        ASSERT_FALSE(chinese.chinese().isEmpty()) << "the window starts in Chinese";
    }
    auto* language = child<QComboBox>("cmb_ui_lang");
    ASSERT_NE(language, nullptr);
    language->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_EQ(UiSettings::instance().tr_lang, 1);

    // The message line keeps showing the last message as it was said.
    TextWalk walk([](const QString& where, const QString& text) {
        return gf_isDataText(where, text) || where.contains(QLatin1String("lbl_btm_mesg"));
    });
    walkAllWidgets(walk);
    EXPECT_TRUE(walk.chinese().isEmpty()) << walk.report().toStdString();
}

// The tool strip in a window of a 1280 and of a 1920 pixel wide screen, in Chinese and, after
// the switch, in English: its buttons lie side by side inside it, and no face's text is cut,
// that is narrower than the width the face asks for (its padding included) less the slack of
// two spaces. On the wide window every face shows its text.
TEST_F(EnglishTexts, ToolStripButtonsLieSideBySideWithTheirTextsWhole)
{
    loadTranslations(0);
    LaminoraUI* window = build();
    window->show();
    QWidget* strip = child<QWidget>("wgt_tool_menu");
    ASSERT_NE(strip, nullptr);
    for (int language : {0, 1}) {
        loadTranslations(language);
        for (int width : {1280, 1920}) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", width " << width);
            window->setWindowState(Qt::WindowNoState);
            window->setFixedSize(width, 1000);
            QApplication::processEvents();
            std::vector<QWidget*> placed;
            for (QWidget* w : strip->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisible() && w->objectName() != QLatin1String("lbl_menu_spacing"))
                    placed.push_back(w);
            for (MenuToolButtonUI* split : strip->findChildren<MenuToolButtonUI*>())
                EXPECT_FALSE(split->faceButton()->geometry().intersects(split->downButton()->geometry()))
                    << split->objectName().toStdString() << " face " << split->faceButton()->x() << "+"
                    << split->faceButton()->width() << ", down " << split->downButton()->x() << "+"
                    << split->downButton()->width() << " in " << split->width();
            ASSERT_EQ(placed.size(), 24u);
            for (size_t i = 0; i < placed.size(); ++i) {
                EXPECT_TRUE(strip->rect().contains(placed[i]->geometry())) << placed[i]->objectName().toStdString();
                for (size_t j = i + 1; j < placed.size(); ++j)
                    EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                        << placed[i]->objectName().toStdString() << " on " << placed[j]->objectName().toStdString();
            }
            int withText = 0;
            const auto faces = strip->findChildren<QToolButton*>();
            for (QToolButton* face : faces) {
                EXPECT_FALSE(face->toolTip().isEmpty()) << face->objectName().toStdString();
                if (face->toolButtonStyle() == Qt::ToolButtonIconOnly)
                    continue;
                ++withText;
                const int slack = 2 * face->fontMetrics().horizontalAdvance(QLatin1Char(' '));
                EXPECT_LE(face->sizeHint().width() - slack, face->width()) << face->text().toStdString();
            }
            if (width == 1920)
                EXPECT_EQ(withText, static_cast<int>(faces.size()));
        }
    }
}

// The texts the program looks up from tables when it needs them, each through the path the
// program uses.
TEST_F(EnglishTexts, TextsLookedUpAtRunTimeShowNoChinese)
{
    TextWalk walk;
    for (int kind = 0; kind < 40; ++kind)
        walk.text(QStringLiteral("gf_buttonText(%1)").arg(kind), gf_buttonText(ButtonKind(kind)));
    for (int kind = 0; kind < 5; ++kind)
        walk.text(QStringLiteral("gf_menuTitle(%1)").arg(kind), gf_menuTitle(kind));
    for (int type = 0; type < 4; ++type)
        walk.text(QStringLiteral("gf_messageTitle(%1)").arg(type), gf_messageTitle(type));
    for (int type = 0; type < 24; ++type)
        walk.text(QStringLiteral("gf_paramTypeName(%1)").arg(type), gf_paramTypeName(type));
    for (int region = 0; region < 6; ++region)
        walk.text(QStringLiteral("gf_regionTypeText(%1)").arg(region), gf_regionTypeText(region));
    for (int kind : {0, 5, 6, 10})
        walk.text(QStringLiteral("gf_lineKindText(%1)").arg(kind), gf_lineKindText(kind));
    for (int mode = 0; mode < 5; ++mode)
        walk.text(QStringLiteral("gf_avoidModeText(%1)").arg(mode), gf_avoidModeText(mode));
    for (int type : {0, 1, 3, 7})
        walk.text(QStringLiteral("gf_meshTypeName(%1)").arg(type), gf_meshTypeName(type));
    for (int item = 0; item < 4; ++item)
        walk.text(QStringLiteral("gf_meshCheckItem(%1)").arg(item), gf_meshCheckItem(item, 3));
    for (int index = 0; index < 64; ++index) {
        walk.text(QStringLiteral("gf_supportParamLabel(%1)").arg(index), gf_supportParamLabel(index));
        walk.text(QStringLiteral("gf_packParamLabel(%1)").arg(index), gf_packParamLabel(index));
        walk.text(QStringLiteral("gf_timingParamLabel(%1)").arg(index), gf_timingParamLabel(index));
    }
    for (int id = 0; id < 64; ++id) {
        walk.text(QStringLiteral("Function3D::shortTitle(%1)").arg(id), bvk::Function3D::shortTitle(id));
        walk.text(QStringLiteral("Function3D::fullTitle(%1)").arg(id), bvk::Function3D::fullTitle(id));
    }
    for (int scenario = 0; scenario < 8; ++scenario)
        walk.text(QStringLiteral("SettingDockUI::domainName(%1)").arg(scenario), SettingDockUI::domainName(scenario));
    for (int item = 0; item < 32; ++item)
        walk.text(QStringLiteral("SettingDockUI::colorItemName(%1)").arg(item), SettingDockUI::colorItemName(item));
    for (int region = 0; region < 6; ++region)
        for (int item = 0; item < 40; ++item)
            walk.text(QStringLiteral("ProcessParamCopyUI::dataKindText(%1, %2)").arg(region).arg(item),
                      ProcessParamCopyUI::dataKindText(region, item));
    for (int mode = 0; mode < 4; ++mode)
        walk.text(QStringLiteral("gf_pathViewModeName(%1)").arg(mode), gf_pathViewModeName(mode));
    for (int step = 0; step < 2; ++step)
        walk.text(QStringLiteral("Scaffold3dFuncUI::stepText(%1)").arg(step), Scaffold3dFuncUI::stepText(step));
    for (PreviewRefusal why : {PreviewTooMany, PreviewTooLarge})
        walk.text(QStringLiteral("gf_previewNotice(%1)").arg(why), gf_previewNotice(why));
    MeshFileData loaded;
    for (int fault = bvk::LoadUnreadable; fault <= bvk::LoadUnknownFormat; ++fault) {
        loaded.fault = fault;
        for (const char* path : {"a.stl", "a.slc"}) {
            const QString reason = loaded.faultText(QLatin1String(path));
            walk.text(QStringLiteral("MeshFileData::faultText(%1, %2)").arg(fault).arg(QLatin1String(path)), reason);
            walk.text(QStringLiteral("gf_importFailureText(%1)").arg(fault),
                      gf_importFailureText(QLatin1String(path), reason));
        }
    }
    walk.text(QStringLiteral("gf_paramNameError"), gf_paramNameError(QStringLiteral("a#b")));
    walk.text(QStringLiteral("gf_sliceRangeProblem(0)"), gf_sliceRangeProblem(0, 0, 1000));
    walk.text(QStringLiteral("gf_sliceRangeProblem(30)"), gf_sliceRangeProblem(30, 5000, 1000));
    walk.text(QStringLiteral("PackNest3D::refusedText"), bvk::PackNest3D::refusedText());
    walk.text(QStringLiteral("ParamViewUI_Interface::missingParamText"),
              ParamViewUI_Interface::missingParamText(Material));
    walk.text(QStringLiteral("ParamViewUI_Interface::confirmDeleteText"),
              ParamViewUI_Interface::confirmDeleteText(QStringLiteral("A")));
    {
        ScriptedDialogAnswers said;
        SentMessages sent;
        for (ButtonKind action : {BtnAdd, BtnSave, BtnDelete})
            for (bool ok : {true, false})
                ParamViewUI_Interface::reportResult(action, QStringLiteral("A"), ok);
        MessageDialogUI::notifyDone(QStringLiteral("A"));
        gf_reportExport(gf_paramTypeName(kParameterName), QStringLiteral("a.mpf"), true);
        gf_reportExport(gf_paramTypeName(kParameterName), QStringLiteral("a.mpf"), false);
        gf_confirmExit(QString());
        gf_confirmExit(QStringLiteral("Laminora"));
        gf_confirmExit(QStringLiteral("Laminora"), true);
        for (const DialogRequest& request : said.requests())
            walk.text(QStringLiteral("message"), request.text);
        sent.walkInto(walk);
    }
    EXPECT_TRUE(walk.chinese().isEmpty()) << walk.report().toStdString();
}

} // namespace
