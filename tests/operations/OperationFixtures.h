#pragma once

// The layout document with its jobs (no progress window) and the operation state back to its
// start: no current operation, default view switches, the dental automatic job off.

#include "foundation/ProcessState.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "scene/FacePick3D.h"
#include "scene/OperationScene.h"
#include "tests/scene/JobFixtures.h"

#include <QCoreApplication>
#include <QThread>

class OperationTest : public JobTest
{
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        resetOperationState();
        AxisSettings::instance().resetDefaults();
        DentSettings::instance().auto_job = false;
    }
    void TearDown() override
    {
        waitForJobs();
        resetOperationState();
        JobTest::TearDown();
    }
    // The mesh as a new part with its box.
    Part3D* addMesh(bvk::Mesh3D mesh, const char* name)
    {
        Part3D* part = doc->addPart(mesh, QString::fromUtf8(name), false);
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        if (part)
            part->computeBox(part->box, part->trfm);
        return part;
    }
    // A baseline snapshot, so that undo has a state to step back to.
    void commitBaseline()
    {
        doc->commitChange(false, true);
        doc->waitForPass();
    }
    static void resetOperationState()
    {
        bvk::OperationState& state = bvk::OperationState::instance();
        bvk::currentOperationType = 0;
        state.current = nullptr;
        state.pickedPart = nullptr;
        state.pickRect = QRect();
        state.rectPending = false;
        state.growAngle = 15.0f;
        state.growCos = 0.0f;
        state.title.clear();
        ViewState::instance().reset();
        ViewState::instance().facePick = 0;
        bvk::FacePick3D::instance().clear();
        GlSettings::instance().sceneBusy = false;
    }
    // Until the background job has ended and the events it queued have run.
    static void waitForJobs()
    {
        while (gf_backgroundJobRunning()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        QCoreApplication::processEvents();
        bvk::Layout3D::instance()->waitForPass();
        QCoreApplication::processEvents();
    }
    // Every part removed, and the removal's job done.
    void removeAllParts()
    {
        std::vector<int> all;
        PartsManager::partIds(all, 0);
        doc->removeParts(all);
        waitForJobs();
    }
    static void selectOnly(std::initializer_list<Part3D*> list)
    {
        PartsManager::setSelected(0, false);
        for (Part3D* p : list)
            PartsManager::setSelected(p->id, true);
    }
};
