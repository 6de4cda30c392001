// A first start as a new user meets it: no library and no buffer folder yet, the starter sets,
// the first material added through the parameter dialog, the dialog on a small screen, and
// Escape pressed to close a list.

#include "MainWindowHarness.h"

#include "params/Parameter.h"
#include "params/StarterLibrary.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/params/ParamViewUI_Interface.h"
#include "ui/state/AppState.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace app_test;

namespace {

QStringList itemsOf(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class FirstStart : public MainWindowTest {
protected:
    void TearDown() override
    {
        if (ParameterDialogUI* dialog = m_window ? m_window->findChild<ParameterDialogUI*>() : nullptr)
            dialog->hide();
        MainWindowTest::TearDown();
    }
    const LaminoraForm& form() const { return m_window->form(); }
    ParameterDialogUI* dialog() const { return ParameterDialogUI::instance(nullptr); }
    template <typename T>
    T* dialogChild(const char* name) const
    {
        T* found = dialog()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool dialogTimerRunning() const
    {
        for (QTimer* t : dialog()->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->isActive())
                return true;
        return false;
    }
    // The dialog on the type's page, shown without its modal loop, its filter settled.
    void openDialog(int type)
    {
        dialog()->show();
        dialog()->openParam(type, std::string());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogTimerRunning(); }));
    }
    void addInDialog(const QString& name)
    {
        ScriptedDialogAnswers& a = answers();
        a.reply(true, name);
        QTest::mouseClick(dialogChild<QPushButton>("btn_add"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !dialogTimerRunning(); }));
    }
    void addSet(int type, const QString& name)
    {
        std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
        set->name = name;
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(set.get(), true)) << name.toStdString();
    }
};

} // namespace

TEST_F(FirstStart, LibraryAndWorkFoldersAreMadeAndTheStarterSetsChosen)
{
    // Neither exists yet: the settings name the user's own folders only.
    BufferSettings& buffer = BufferSettings::instance();
    buffer.lib_db = m_dir.filePath(QStringLiteral("home/data/Laminora6/param.db"));
    buffer.dir = m_dir.filePath(QStringLiteral("home/cache/Laminora6"));
    build();
    EXPECT_TRUE(QFileInfo(buffer.lib_db).isFile());
    for (const char* sub : {"mesh", "part", "buff", "scan"})
        EXPECT_TRUE(QFileInfo(buffer.dir + QLatin1Char('/') + QLatin1String(sub)).isDir()) << sub;

    EXPECT_EQ(itemsOf(form().cmb_layt_bench), QStringList{gf_starterSetName(WorkBench)});
    EXPECT_EQ(form().cmb_layt_bench->currentText(), gf_starterSetName(WorkBench));
    EXPECT_EQ(form().cmb_slic_mater->currentText(), gf_starterSetName(Material));
    // The plan shown is the plan the parts get, without picking anything.
    EXPECT_EQ(SliceSettings::instance().mater, gf_starterSetName(Material));
    EXPECT_EQ(itemsOf(form().cmb_slic_param),
              (QStringList{QStringLiteral("Starter-Plan"), QStringLiteral("Starter-Resin-Plan")}));
    EXPECT_EQ(g_slicePlanName, QStringLiteral("Starter-Plan"));
}

TEST_F(FirstStart, FirstMaterialAddedInTheDialogIsEditableAndItsPlansAreListed)
{
    // An empty library file, as a user who removed the starter sets has, and a scenario that
    // does not lock the library.
    UiSettings::instance().dest_appl = 0;
    build();
    ASSERT_EQ(form().cmb_slic_mater->count(), 0);
    openDialog(Material);
    addInDialog(QStringLiteral("316L"));
    auto* page = qobject_cast<ParamViewUI_Interface*>(dialogChild<QStackedWidget>("stkw_pages")->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(dialogChild<ParamComboxUI>("cmb_param")->currentText(), QStringLiteral("316L"));
    EXPECT_TRUE(page->isEnabled());
    EXPECT_TRUE(dialogChild<QPushButton>("btn_save")->isEnabled());
    EXPECT_TRUE(dialogChild<QPushButton>("btn_edit")->isChecked());

    // The main window shows the material and lists its plans without a pick.
    EXPECT_EQ(form().cmb_slic_mater->currentText(), QStringLiteral("316L"));
    addSet(SlicePlan, QStringLiteral("Fine@316L&30"));
    EXPECT_EQ(itemsOf(form().cmb_slic_param), QStringList{QStringLiteral("Fine")});
}

TEST_F(FirstStart, ParameterDialogStaysOnTheScreenWithItsButtonsReachable)
{
    build();
    m_window->show();
    const QRect screen = m_window->screen()->availableGeometry();
    for (int type : {WorkBench, Material, SlicePlan, PrintDevice, DlpGooProj, StickSuprt}) {
        SCOPED_TRACE(gf_paramTypeName(type).toStdString());
        openDialog(type);
        EXPECT_TRUE(screen.contains(dialog()->frameGeometry())) << dialog()->width() << "x" << dialog()->height();
        for (const char* name : {"btn_save", "btn_close", "btn_add"}) {
            QPushButton* button = dialogChild<QPushButton>(name);
            const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(button->isVisible()) << name;
            EXPECT_TRUE(screen.contains(at)) << name;
        }
    }
    // The tallest page scrolls rather than growing past the screen.
    openDialog(SlicePlan);
    EXPECT_LE(dialog()->height(), screen.height());
}

TEST_F(FirstStart, EscapeThatClosesAListAsksNothingWhileEscapeOnTheWindowAsksToQuit)
{
    build();
    for (const char* name : {"A", "B"})
        addSet(WorkBench, QLatin1String(name));
    m_window->show();
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    ParamComboxUI* bench = form().cmb_layt_bench;
    ASSERT_EQ(bench->count(), 2);
    bench->setFocus();
    bench->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    ScriptedDialogAnswers& asked = answers();
    asked.reply(false);
    QTest::keyClick(bench->view(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(asked.requests().empty());
    EXPECT_TRUE(m_window->isVisible());

    // Escape with no list open still asks whether to quit.
    QApplication::setActiveWindow(m_window.get());
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QTest::qWait(20);
    ASSERT_EQ(asked.requests().size(), 1u);
    EXPECT_TRUE(asked.requests()[0].text.contains(utf8("退出")));
    EXPECT_TRUE(m_window->isVisible());
}
