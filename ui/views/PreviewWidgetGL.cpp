#include <GL/glew.h>

#include "ui/views/PreviewWidgetGL.h"

#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "scene/AfterJobUpdate.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "scene/GlHelpers.h"
#include "scene/Layout3D.h"
#include "scene/MeshData3D.h"
#include "scene/Part3D.h"
#include "scene/PartsManager.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/state/AppState.h"
#include "ui/views/ViewRules.h"

#include <algorithm>
#include <cstring>

namespace {

PreviewWidgetGL* g_previewView = nullptr;

// Visible, selected, top-level mesh parts.
constexpr int kSelectedTopParts = bvk::FilterTopMesh | bvk::FilterVisible | bvk::FilterSelected;

} // namespace

PreviewWidgetGL::PreviewWidgetGL(QWidget* parent) : WidgetGL_Interface(2, parent)
{
    g_previewView = this;
    gf_setPreviewViewHook([](bool reload) {
        if (!g_previewView)
            return;
        if (reload)
            g_previewView->updateParts();
        else
            g_previewView->update();
    });
    mouseEnabled = 0;
    enableGesture(false);
    setAcceptDrops(false);
}

PreviewWidgetGL::~PreviewWidgetGL()
{
    if (g_previewView == this) {
        g_previewView = nullptr;
        gf_setPreviewViewHook({});
    }
    items.clear();
}

PreviewWidgetGL* PreviewWidgetGL::instance()
{
    return g_previewView;
}

void PreviewWidgetGL::setViewKind(int kind)
{
    if (kind != 9) {
        followLayout = false;
        if (camera)
            camera->setView(kind);
        return;
    }
    if (followLayout)
        return;
    followLayout = true;
    connect(bvk::CameraGL::cameraFor(0), &bvk::CameraGL::changed, this, &PreviewWidgetGL::execSyncView_);
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    auto* refill = new bvk::AfterJobUpdate([this] { updateParts(); }, this);
    connect(layout, &bvk::Layout3D::selectChanged, refill, &bvk::AfterJobUpdate::request);
    connect(layout, &bvk::Layout3D::partsChanged, this, &PreviewWidgetGL::execClearView_);
}

void PreviewWidgetGL::updateParts()
{
    if (!isVisible())
        return;
    items.clear();
    itemsBox.reset();
    std::vector<bvk::Part3D*> parts;
    bvk::PartsManager::listParts(parts, kSelectedTopParts);
    for (bvk::Part3D* part : parts)
        addPartTree(part);
    fitItems();
    update();
}

void PreviewWidgetGL::addPartTree(bvk::Part3D* part)
{
    if (!part)
        return;
    if (addItem(part->meshEntry(false), part->trfm) && !part->box.isEmpty()) {
        itemsBox.extend({part->box.x0, part->box.y0, part->box.z0});
        itemsBox.extend({part->box.x1, part->box.y1, part->box.z1});
    }
    const std::vector<uint16_t> children = part->childs;
    for (uint16_t id : children)
        addPartTree(bvk::PartsManager::findPart(id));
}

bool PreviewWidgetGL::addItem(bvk::MeshData3D* mesh, const float transform[16])
{
    if (!mesh)
        return false;
    if (followLayout) {
        const PreviewRefusal why = gf_previewRefusal(int(items.size()), mesh->mesh.faces.size());
        if (why != PreviewTakes) {
            gf_sendMessage(gf_previewNotice(why), true);
            return false;
        }
    }
    if (mesh->kind() == 2 && bvk::OperationState::instance().currentType == bvk::FUNC_CLIP)
        return false;
    PreviewItem item;
    item.mesh = mesh;
    std::memcpy(item.transform, transform, sizeof(item.transform));
    item.colour = PartSettings::instance().pick;
    items.push_back(item);
    return true;
}

void PreviewWidgetGL::fitItems()
{
    gf_previewFitMatrix(viewMatrix, itemsBox, smallerSide);
}

void PreviewWidgetGL::execClearView_(bool)
{
    items.clear();
    itemsBox.reset();
    update();
}

void PreviewWidgetGL::execSyncView_(const float* pCamDir, const float* pCamUp)
{
    if (followLayout && camera)
        camera->syncView(pCamDir, pCamUp);
}

void PreviewWidgetGL::resizeGL(int w, int h)
{
    smallerSide = float(std::min(w, h));
    if (camera)
        camera->resize(w, h, 0);
    fitItems();
}

void PreviewWidgetGL::paintGL()
{
    if (!camera)
        return;
    camera->beginPaint();
    if (GlSettings::instance().sceneBusy || items.empty()) {
        gf_glAxes(smallerSide * 0.3f, 0, 0, 0);
        return;
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_NORMALIZE);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(viewMatrix);
    const int step = PartSettings::instance().lyr_step;
    for (const PreviewItem& item : items) {
        if (!item.mesh)
            continue;
        const int kind = item.mesh->kind();
        if (kind == 2) {
            item.mesh->drawLayers(item.transform, step);
        } else if (kind == 3) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glEnable(GL_LIGHTING);
            glColor3ub(GLubyte(item.colour & 0xff), GLubyte((item.colour >> 8) & 0xff),
                       GLubyte((item.colour >> 16) & 0xff));
            glEnable(GL_NORMALIZE);
            glPushMatrix();
            glMultMatrixf(item.transform);
            gf_glTriangles(item.mesh->mesh.vertices, item.mesh->mesh.faces);
            glPopMatrix();
        }
    }
    glPopMatrix();
}
