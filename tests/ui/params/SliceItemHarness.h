#pragma once

// Slice items in a small host form, with the application scenario and the layer thickness of
// the energy display set per test and put back afterwards.

#include "../kit/KitTestApp.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/UiSettings.h"
#include "ui/params/LaserScanItemUI.h"

#include <QAbstractSpinBox>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace slice_test {

inline QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

template <class T>
T* child(const QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Replaces the box's text by keystrokes and leaves it, as the user would.
inline void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Tab);
}

// The key=value text a record writes under the prefix.
template <class Record>
std::string configText(const Record& record, const char* prefix)
{
    KeyValueConfig config;
    record.writeConfig(config, prefix);
    QByteArray out;
    config.format(out);
    return out.toStdString();
}

class SliceItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiSettings::instance().dest_appl = 0;
        UiSettings::instance().easy_param = false;
        LaserScanItemUI::setCurrentThickness(30);
        LaserScanItemUI::clearClipboard();
        m_host = std::make_unique<QWidget>();
        m_host->setLayout(new QVBoxLayout);
    }
    void TearDown() override
    {
        m_host.reset();
        UiSettings::instance().dest_appl = 0;
        LaserScanItemUI::setCurrentThickness(1);
        LaserScanItemUI::clearClipboard();
    }

    template <class Item>
    Item* add()
    {
        auto* item = new Item(m_host.get());
        m_host->layout()->addWidget(item);
        return item;
    }
    void showHost()
    {
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    }
    // Saves the host's picture into the kept folder and prints where.
    void shot(const QString& name) const
    {
        QDir().mkpath(QStringLiteral(LAM_SHOTS_DIR));
        const QString file = QDir(QStringLiteral(LAM_SHOTS_DIR)).filePath(name + QStringLiteral(".png"));
        EXPECT_TRUE(m_host->grab().save(file));
        std::printf("screenshot: %s\n", qPrintable(file));
    }

    std::unique_ptr<QWidget> m_host;
};

} // namespace slice_test
