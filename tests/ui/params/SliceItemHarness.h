#pragma once

// Slice items in a small host form, with the application scenario and the layer thickness of
// the energy display set per test and put back afterwards.

#include "../kit/KitTestApp.h"

#include "foundation/KeyValueConfig.h"
#include "foundation/UiSettings.h"
#include "params/ScanPlan.h"
#include "params/SliceSection.h"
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

// A plan whose every field differs from its default and passes the form's rules unchanged.
inline ScanPlan fixturePlan()
{
    ScanPlan p;
    p.fill.cell = 4;
    p.fill.size = 12300;
    p.fill.dist = 85;
    p.fill.ovlap = 40;
    p.fill.belt = -120;
    p.fill.strip = 2500;
    p.fill.angle = 33.5f;
    p.fill.stub = 3.5f;
    p.fill.windy = 12.5f;
    p.fill.split = 200;
    p.fill.next = 4;
    p.fill.poly = 0;
    p.fill.opthin = -7;
    p.fill.multi = 2;
    p.fill.sort = 0;
    p.fill.aglstp = 3;
    p.fill.aglist = {10.f, 45.5f, 90.f};
    p.mask.dist = 60;
    p.mask.offn = 3;
    p.mask.mode = 1;
    p.mask.freq = 2;
    p.mask.first_cntr = 2;
    p.mask.smpl_vert = true;
    p.hatch = {210.f, 1100.f, 0.f, 2, true};
    p.outer = {150.f, 900.f, 0.f, 1, false};
    p.inner = {170.f, 950.f, 0.f, 3, false};
    return p;
}

// Every recognition field differs from its default; the scan plan is a plain one that saves
// back unchanged.
inline SkinPlan fixtureSkin()
{
    SkinPlan p;
    p.refer = 4;
    p.ovlap = 30;
    p.scrap = 150;
    p.offdis = -250;
    p.length = 1.5f;
    p.area = 0.25f;
    p.wthin = 80;
    p.expoly = true;
    p.exfill = true;
    p.begdir = 2;
    p.fill.cell = 3;
    p.fill.split = 120;
    p.mask.mode = 1;
    p.hatch.power = 180.f;
    p.fill.aglist = {0.f, 90.f};
    return p;
}

// Every field differs from its default and passes the item's checks unchanged.
inline SliceSection fixtureSection()
{
    SliceSection s;
    s.outin = 40;
    s.inout = 25;
    s.miter_limit = 7;
    s.keep_ccw = 2;
    s.cmps_clip = 32767;
    s.scale[0] = 1.25f;
    s.scale[1] = 1.25f;
    s.scale[2] = 1.f;
    s.area = 0.125f;
    s.tiny_len = 1.5f;
    s.fillet = -1250;
    s.block = 12500;
    s.stit_err = 40;
    s.stit_step = 9;
    s.erase = 3;
    s.refer = 5;
    s.max_dis = 11;
    s.spare_dis = 13;
    s.piece = false;
    s.beam_2d = true;
    s.zoom_2d = true;
    s.thin_max = 60;
    s.thin_min = 10;
    s.smpl_poly = 8;
    s.vert_precs = 3;
    s.liwgt.thick = 1500;
    s.liwgt.width = 500;
    s.liwgt.dist = 6000;
    s.liwgt.angle = 30.f;
    s.liwgt.hole[0] = -12345;
    s.liwgt.hole[1] = 2500;
    s.liwgt.hole[2] = 1500;
    s.liwgt.shape = 2;
    s.liwgt.objct = 3;
    s.liwgt.upskn = true;
    s.liwgt.dwskn = true;
    return s;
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
