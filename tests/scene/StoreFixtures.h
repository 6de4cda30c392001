#pragma once

// A fresh buffer folder and reset settings for the mesh store tests, and an emptied store after
// each test.

#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/MeshBlob.h"
#include "scene/MeshesManager.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/scene/SceneMeshes.h"

class StoreTest : public FormatTest
{
protected:
    void SetUp() override
    {
        FormatTest::SetUp();
        PartSettings::instance().resetDefaults();
        GlSettings::instance().resetDefaults();
        UiSettings::instance().resetDefaults();
        bvk::MeshesManager::purgeUnused({});
    }
    void TearDown() override
    {
        bvk::MeshesManager::purgeUnused({});
        bvk::meshTransparency = 0;
        FormatTest::TearDown();
    }
    QString cachePath(const std::string& id) const
    {
        return bufferDir() + QStringLiteral("/mesh/") + QString::fromStdString(id) + QStringLiteral(".3d");
    }
    // The blob the cache file of id holds; empty when there is none or it fails its check.
    static QByteArray cachedBlob(const std::string& id)
    {
        QByteArray blob;
        return gf_loadBlobFile(blob, id) ? blob : QByteArray();
    }
};
