#pragma once

// The layout document over an emptied part store and history, with placed cube parts.

#include "scene/Layout3D.h"
#include "tests/scene/PartFixtures.h"

using bvk::Layout3D;
using bvk::Part3D;
using bvk::PartsManager;

class Document : public PartStoreTest
{
protected:
    Layout3D* doc = nullptr;

    void SetUp() override
    {
        PartStoreTest::SetUp();
        PartsManager::forgetHistory();
        doc = Layout3D::instance();
        // The store was emptied behind the document's back: its boxes and counts of the last
        // test's selection would still show in the panels.
        doc->updateSelectionBox(false);
    }
    void TearDown() override
    {
        doc->waitForPass();
        Layout3D::setPassHook(nullptr);
        PartsManager::forgetHistory();
        PartStoreTest::TearDown();
    }
    // A cube part of edge size from (x0, 0, 0), its box computed.
    Part3D* add(float size, float x0, const char* name, bool notify = false)
    {
        bvk::Mesh3D mesh = makeCube(size, x0);
        Part3D* part = doc->addPart(mesh, QString::fromUtf8(name), notify);
        // A pass that the notice started reads the box meanwhile.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        if (part)
            part->computeBox(part->box, part->trfm);
        return part;
    }
    // A cube of edge 10 scaled to width x length x 10, its box minimum at the origin.
    Part3D* addSlab(float width, float length, const char* name)
    {
        Part3D* part = add(10, 0, name);
        const float scale[16] = {width / 10, 0, 0, 0, 0, length / 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        part->applyMatrix(scale);
        return part;
    }
    static int snapshots() { return PartsManager::historyPaths().size(); }
};

