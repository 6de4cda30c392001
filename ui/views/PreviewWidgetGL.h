#pragma once

// The small part preview beside the layout view (camera 2, no mouse). Following the layout view
// (setViewKind(9)) it shows the selected parts with their children, centred and scaled to fill
// it, turns with the layout camera, and takes at most ten parts and no mesh above 2^20 faces,
// saying so on the message line.
//
// GUI thread only. Items keep raw pointers to mesh entries of the mesh store; every partsChanged
// of the layout document empties them, and a selection change refills them only once no
// background job runs (AfterJobUpdate).

#include "geometry/Primitive.h"
#include "scene/WidgetGL_Interface.h"

#include <cstdint>
#include <vector>

namespace bvk {
class AfterJobUpdate;
struct MeshData3D;
class Part3D;
}

struct PreviewItem {
    bvk::MeshData3D* mesh = nullptr; // not owned
    float transform[16];             // the part's, when it was added
    uint32_t colour = 0;             // the part colour pick, when it was added
};

class PreviewWidgetGL : public WidgetGL_Interface
{
    Q_OBJECT

public:
    std::vector<PreviewItem> items;
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bvk::Primitive<3, 2, float> itemsBox;
    float smallerSide = 0;
    bool followLayout = false;

    explicit PreviewWidgetGL(QWidget* parent = nullptr);
    ~PreviewWidgetGL() override;

    static PreviewWidgetGL* instance();

    // 9 follows the layout camera and selection; another kind fixes the camera's view.
    void setViewKind(int kind);
    // False, with the notice while following, for a refused part.
    bool addItem(bvk::MeshData3D* mesh, const float transform[16]);
    void addPartTree(bvk::Part3D* part);
    void fitItems();

public slots:
    void updateParts();

protected slots:
    void execSyncView_(const float* pCamDir, const float* pCamUp);
    void execClearView_(bool isDel = false);

protected:
    void resizeGL(int w, int h) override;
    void paintGL() override;
};
