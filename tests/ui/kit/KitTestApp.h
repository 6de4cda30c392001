#pragma once

// One QApplication for the widget tests of a program (offscreen platform, set by CTest).

#include <QApplication>
#include <QTranslator>
#include <QtMessageHandler>

#include <gtest/gtest.h>

#include <mutex>

namespace kit_test {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "KitTest";
        static char* argv[] = {name, nullptr};
        // Kept until exit: the offscreen platform leaks its screen when the application
        // object is destroyed.
        if (!QApplication::instance())
            app() = new QApplication(argc, argv);
    }
    void TearDown() override { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private:
    static QApplication*& app()
    {
        static QApplication* instance = nullptr;
        return instance;
    }
};

inline ::testing::Environment* const appEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

// Collects every Qt warning while alive.
class WarningCatcher {
public:
    WarningCatcher()
    {
        {
            std::lock_guard<std::mutex> lock(mutex());
            caught().clear();
        }
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return caught();
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        caught().append(message);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& caught()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler m_previous = nullptr;
};

// Prefixes every translated text, so a test sees which texts went through translation.
class MarkingTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        return QStringLiteral("T:") + QString::fromUtf8(source);
    }
};

} // namespace kit_test
