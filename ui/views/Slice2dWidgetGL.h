#pragma once

// The 2D view of the sliced layout (camera 1, looking down): the platform outline with its scan
// fields and the layer the slicer shows. It pans and zooms, never orbits; with the slicer's
// distance tool on, left clicks set measuring points and moves show the running length.
//
// GUI thread only.

#include "geometry/Point.h"
#include "scene/WidgetGL_Interface.h"

namespace bvk {
class Slicer2D;
}

class Slice2dWidgetGL : public WidgetGL_Interface
{
    Q_OBJECT

public:
    explicit Slice2dWidgetGL(QWidget* parent = nullptr);
    ~Slice2dWidgetGL() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void pressLeft(QMouseEvent* event) override;
    void dragRight(QMouseEvent* event) override;
    void dragMiddle(QMouseEvent* event) override;
    void hoverMove(QMouseEvent* event) override;
    bool wheelZoom(QWheelEvent* event) override;

private:
    // The window point on the platform plane while the distance tool is on.
    bool measurePoint(QMouseEvent* event, bvk::Point<3, float>& out) const;

    bvk::Slicer2D* m_slicer = nullptr; // shared, not owned
};
