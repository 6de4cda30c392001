#pragma once

// The parameter dialog on a temporary library, as the main window builds it: the views in the
// main window's page order, the dialog shown, every message and question answered through the
// dialog answer seam. Helpers add, edit, type, save and reopen (the dialog destroyed and built
// again from the library file), read rows with the sqlite3 program and keep screenshots.

#include "../kit/KitTestApp.h"

#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/BenchParamViewUI.h"
#include "ui/params/DeviceParamViewUI.h"
#include "ui/params/DlpGooParamViewUI.h"
#include "ui/params/HollowParamViewUI.h"
#include "ui/params/MaterialParamViewUI.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/params/NettyParamViewUI.h"
#include "ui/params/PkflatParamViewUI.h"
#include "ui/params/PknestParamViewUI.h"
#include "ui/params/ProcessParamViewUI.h"
#include "ui/params/RebarParamViewUI.h"
#include "ui/params/ScaffoldParamViewUI.h"
#include "ui/params/ShoesParamViewUI.h"
#include "ui/params/StickParamViewUI.h"
#include "ui/params/TimingParamViewUI.h"
#include "ui/params/TreedParamViewUI.h"
#include "ui/params/TrussParamViewUI.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace params_test {

inline QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Standard output of the sqlite3 program on the file.
inline std::string sqlite(const QString& file, const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, command});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Runs the event loop until the condition holds or five seconds have passed.
inline bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 5000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The administrator password of the dental lock as shipped; the program keeps only its
// verifier, so the test spells it shifted by one.
inline QString shippedLockPassword()
{
    QString text = QStringLiteral("les018426");
    for (QChar& c : text)
        c = QChar(c.unicode() == '0' ? '9' : c.unicode() - 1);
    return text;
}

// A temporary library file, without the dialog.
class TempLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        BufferSettings::instance().lib_db = m_dir.filePath(QStringLiteral("param.db"));
        m_lib = bvk::ParamLibManager::instance();
    }
    void TearDown() override { delete bvk::ParamLibManager::instance(); }

    QTemporaryDir m_dir;
    bvk::ParamLibManager* m_lib = nullptr;
};

inline QStringList textsOf(const ScriptedDialogAnswers& answers);

class ParamDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        UiSettings::instance().appDir = m_dir.path();
        UiSettings::instance().dest_appl = 0;
        SliceSettings::instance().thickness = 30;
        BufferSettings& buffer = BufferSettings::instance();
        buffer.lib_db = libPath();
        buffer.param_lock = BufferSettings::defaultParamLock();
        // An empty file is an empty SQLite database.
        QFile file(libPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        m_quiet = std::make_unique<ScriptedDialogAnswers>();
        open();
    }
    void TearDown() override
    {
        delete m_dialog;
        m_quiet.reset();
        delete bvk::ParamLibManager::instance();
    }

    QString libPath() const { return m_dir.filePath(QStringLiteral("param.db")); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Shown, as most cases want it; the main window opens it hidden, unpolished.
    void open(bool shown = true)
    {
        m_dialog = ParameterDialogUI::instance(nullptr);
        // The main window's page order.
        m_bench = new BenchParamViewUI(m_dialog);
        m_dialog->addParamView(m_bench);
        m_device = new DeviceParamViewUI(m_dialog);
        m_dialog->addParamView(m_device);
        m_hollow = new HollowParamViewUI(m_dialog);
        m_dialog->addParamView(m_hollow);
        m_shoes = new ShoesParamViewUI(m_dialog);
        m_dialog->addParamView(m_shoes);
        m_material = new MaterialParamViewUI(m_dialog);
        m_dialog->addParamView(m_material);
        m_pkflat = new PkflatParamViewUI(m_dialog);
        m_dialog->addParamView(m_pkflat);
        m_pknest = new PknestParamViewUI(m_dialog);
        m_dialog->addParamView(m_pknest);
        m_stick = new StickParamViewUI(m_dialog);
        m_dialog->addParamView(m_stick);
        m_rebar = new RebarParamViewUI(m_dialog);
        m_dialog->addParamView(m_rebar);
        m_plan = new ProcessParamViewUI(m_dialog);
        m_dialog->addParamView(m_plan);
        m_timing = new TimingParamViewUI(m_dialog);
        m_dialog->addParamView(m_timing);
        m_truss = new TrussParamViewUI(m_dialog);
        m_dialog->addParamView(m_truss);
        m_tree = new TreedParamViewUI(m_dialog);
        m_dialog->addParamView(m_tree);
        m_net = new NettyParamViewUI(m_dialog);
        m_dialog->addParamView(m_net);
        m_scaffold = new ScaffoldParamViewUI(m_dialog);
        m_dialog->addParamView(m_scaffold);
        m_dlpgoo = new DlpGooParamViewUI(m_dialog);
        m_dialog->addParamView(m_dlpgoo);
        if (shown)
            m_dialog->show();
    }
    void reopen()
    {
        delete m_dialog;
        open();
    }
    void showType(int type, const std::string& key = std::string()) { m_dialog->openParam(type, key); }

    template <class T>
    T* child(const char* name) const
    {
        T* found = m_dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    ParamComboxUI* list() const { return child<ParamComboxUI>("cmb_param"); }
    ParamComboxUI* materials() const { return child<ParamComboxUI>("cmb_mater"); }
    QDoubleSpinBox* thickness() const { return child<QDoubleSpinBox>("spb_thick"); }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    ParamViewUI_Interface* page() const
    {
        return qobject_cast<ParamViewUI_Interface*>(child<QStackedWidget>("stkw_pages")->currentWidget());
    }
    bool editing() const { return page()->isEnabled() && button("btn_save")->isEnabled(); }

    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Add with the name typed into the prompt; further replies (a password) follow the name's.
    void add(ScriptedDialogAnswers& answers, const QString& name) { answers.reply(true, name); click("btn_add"); }
    void add(const QString& name)
    {
        ScriptedDialogAnswers answers;
        add(answers, name);
    }
    // Replaces the box's text by keystrokes, as the user would.
    static void typeInto(QAbstractSpinBox* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // Picks the material and layer thickness of the list filter and waits for the filter.
    void chooseQualifier(const QString& material, const QString& thicknessMm)
    {
        materials()->setCurrentText(material);
        emit materials()->activated(materials()->currentIndex());
        typeInto(thickness(), thicknessMm);
        const QString wanted = material + QLatin1Char('&');
        ASSERT_TRUE(waitFor([&] { return list()->qualifier().startsWith(wanted) && !timerRunning(); }));
    }
    bool timerRunning() const
    {
        for (QTimer* t : m_dialog->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->isActive())
                return true;
        return false;
    }

    // The stored configuration of the set name of the type.
    std::string rowOf(int type, const QString& name) const
    {
        return config(gf_paramTableName(type), qPrintable(name.toLower()));
    }
    // Adds the set on the type's page, which is then editable; the added row.
    std::string addSetRow(int type, const QString& name)
    {
        showType(type);
        // The list filter's delayed refresh reloads the page; tests that spin the event loop
        // while editing (file dialogs) must not meet it.
        EXPECT_TRUE(waitFor([this] { return !timerRunning(); }));
        add(name);
        EXPECT_EQ(list()->currentText(), name);
        EXPECT_TRUE(editing());
        const std::string row = rowOf(type, name);
        EXPECT_FALSE(row.empty());
        return row;
    }
    // Clicks save; the texts asked on the way, after checking that the success message ends them.
    QStringList saveTexts(ScriptedDialogAnswers& answers, const QString& name)
    {
        click("btn_save");
        QStringList texts = textsOf(answers);
        EXPECT_FALSE(texts.isEmpty());
        if (!texts.isEmpty())
            EXPECT_EQ(texts.takeLast(), utf8("参数 [ %1 ] 保存成功").arg(name));
        return texts;
    }
    template <class T>
    static T* viewChild(QWidget* view, const char* name)
    {
        T* found = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    std::string sql(const QString& command) const { return sqlite(libPath(), command); }
    std::string dump() const { return sql(QStringLiteral(".dump")); }
    std::string ids(const char* table) const
    {
        return sql(QStringLiteral("SELECT id FROM %1 ORDER BY rowid;").arg(QLatin1String(table)));
    }
    std::string config(const char* table, const char* id) const
    {
        return sql(QStringLiteral("SELECT config FROM %1 WHERE id='%2';").arg(QLatin1String(table), QLatin1String(id)));
    }

    // Saves the dialog's picture into the kept folder and prints where.
    QString shot(const QString& name) const
    {
        QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
        const QString file = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(m_dialog->grab().save(file));
        std::printf("screenshot: %s\n", qPrintable(file));
        return file;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedDialogAnswers> m_quiet;
    ParameterDialogUI* m_dialog = nullptr;
    DeviceParamViewUI* m_device = nullptr;
    MaterialParamViewUI* m_material = nullptr;
    BenchParamViewUI* m_bench = nullptr;
    PkflatParamViewUI* m_pkflat = nullptr;
    PknestParamViewUI* m_pknest = nullptr;
    StickParamViewUI* m_stick = nullptr;
    RebarParamViewUI* m_rebar = nullptr;
    ProcessParamViewUI* m_plan = nullptr;
    TimingParamViewUI* m_timing = nullptr;
    TrussParamViewUI* m_truss = nullptr;
    TreedParamViewUI* m_tree = nullptr;
    NettyParamViewUI* m_net = nullptr;
    DlpGooParamViewUI* m_dlpgoo = nullptr;
    HollowParamViewUI* m_hollow = nullptr;
    ShoesParamViewUI* m_shoes = nullptr;
    ScaffoldParamViewUI* m_scaffold = nullptr;
};

// The texts of the requests, in order.
inline QStringList textsOf(const ScriptedDialogAnswers& answers)
{
    QStringList out;
    for (const DialogRequest& r : answers.requests())
        out << r.text;
    return out;
}

// key=value lines of a stored row or configuration text.
inline std::map<std::string, std::string> keyValues(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The keys whose values differ between two such texts, or that only one of them has.
inline std::set<std::string> changedKeys(const std::string& before, const std::string& after)
{
    const auto a = keyValues(before);
    const auto b = keyValues(after);
    std::set<std::string> out;
    for (const auto& kv : a) {
        const auto it = b.find(kv.first);
        if (it == b.end() || it->second != kv.second)
            out.insert(kv.first);
    }
    for (const auto& kv : b)
        if (!a.count(kv.first))
            out.insert(kv.first);
    return out;
}

} // namespace params_test
