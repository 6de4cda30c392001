#pragma once

// Panel tests that need the parameter library: a library database in the test's buffer folder
// and lattice cells stored in it.

#include "foundation/WorkSettings.h"
#include "params/HollowParam.h"
#include "params/ParamLibManager.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"

#include <QDir>
#include <QImage>

class LibraryPanelTest : public PanelTest
{
protected:
    QString m_savedLibrary;

    void SetUp() override
    {
        PanelTest::SetUp();
        QDir().mkpath(bufferDir());
        m_savedLibrary = BufferSettings::instance().lib_db;
        BufferSettings::instance().lib_db = bufferDir() + QStringLiteral("/param.db");
        library();
    }
    void TearDown() override
    {
        // The panels' combos go before the library they listen to.
        host.reset();
        delete bvk::ParamLibManager::instance();
        BufferSettings::instance().lib_db = m_savedLibrary;
        PanelTest::TearDown();
    }
    static bvk::ParamLibManager* library() { return bvk::ParamLibManager::instance(); }
    // A lattice cell of the library (with a small red picture when asked); announced, so the
    // combos refill.
    void addCell(const char* name, bvk::Mesh3D cell, bool withPicture)
    {
        bvk::HollowParam set;
        ASSERT_TRUE(set.checkedName(QString::fromUtf8(name), true).isEmpty());
        ASSERT_TRUE(set.setCellMesh(cell));
        if (withPicture) {
            const QString path = shots.filePath(QString::fromUtf8(name) + QStringLiteral(".png"));
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            ASSERT_TRUE(picture.save(path, "PNG"));
            ASSERT_TRUE(set.setImageFile(path));
        }
        ASSERT_TRUE(library()->addParam(&set, true));
    }
    // The part added last.
    static Part3D* newestPart()
    {
        return PartsManager::parts().empty() ? nullptr : &PartsManager::parts().rbegin()->second;
    }
    // The box of the mesh's positions.
    static bvk::Primitive<3, 2, float> boxOf(const bvk::Mesh3D& mesh)
    {
        bvk::Primitive<3, 2, float> box;
        for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
            box.extend(v.position);
        return box;
    }
};
