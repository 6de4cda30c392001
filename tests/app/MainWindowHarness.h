#pragma once

// The main window built in the test process (offscreen) on temporary settings, buffer folder and
// parameter library; every question answered through the dialog answer seam.

#include "../ui/kit/KitTestApp.h"

#include "app/LaminoraUI.h"
#include "foundation/ProcessState.h"
#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "scene/Layout3D.h"
#include "scene/OperationScene.h"
#include "ui/kit/DialogAnswers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace app_test {

inline QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        gf_resetSettings();
        UiSettings& ui = UiSettings::instance();
        ui.appDir = m_dir.path();
        ui.wgt_wscl = 1.0f;
        BufferSettings& buffer = BufferSettings::instance();
        buffer.lib_db = m_dir.filePath(QStringLiteral("param.db"));
        buffer.param_lock = BufferSettings::defaultParamLock();
        // A library without sets, as a user who removed them all has (a file of 0 bytes would be
        // no library, made anew with the starter sets).
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(buffer.lib_db.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("buffer")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("config")));
        buffer.setDir(m_dir.filePath(QStringLiteral("buffer")));
        buffer.makeDirs(false);
        ProcessState::instance().exitRequested = false;
        bvk::currentOperationType = 0;
        m_answers.reset(new ScriptedDialogAnswers());
    }

    void TearDown() override
    {
        m_window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A pass the window started must not outlive the part store's statics.
        bvk::Layout3D::instance()->waitForPass();
        delete bvk::ParamLibManager::instance();
        bvk::currentOperationType = 0;
        m_answers.reset();
    }

    // A fresh record of questions, answered from the script (then refused).
    ScriptedDialogAnswers& answers()
    {
        m_answers.reset();
        m_answers.reset(new ScriptedDialogAnswers());
        return *m_answers;
    }

    // Builds the window (without a splash unless given one).
    LaminoraUI* build(SplashUI* splash = nullptr)
    {
        m_window.reset();
        m_window.reset(new LaminoraUI(splash));
        return m_window.get();
    }

    template <typename T>
    T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedDialogAnswers> m_answers;
    std::unique_ptr<LaminoraUI> m_window;
};

// The window under a real X server (the GL programs); pictures go to the test-shots folder.
class MainWindowGlTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR)));
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
    }
};

} // namespace app_test
