#pragma once

// The main 3D view of the layout document (camera 0): parts on the platform, orbit, pan and
// zoom, part and face picks, the rubber band, and the selection's size in four floating labels.
// Mouse events go to the current part operation first (operations/OperationDispatch); while one
// is current its overlay is drawn instead of the plain layout.
//
// GUI thread only. Picks issue GL calls from the mouse handlers: they run only while the view is
// shown, has a valid context and is not being destroyed, with that context made current.

#include "scene/WidgetGL_Interface.h"

class QLabel;

namespace bvk {
class Layout3D;
}

class Layout3dWidgetGL : public WidgetGL_Interface
{
    Q_OBJECT

public:
    explicit Layout3dWidgetGL(QWidget* parent = nullptr);
    ~Layout3dWidgetGL() override;

    // The one layout view, null while none exists.
    static Layout3dWidgetGL* instance();

    // Moves the size labels to the projected centres of the selection box's edges; without
    // force only while they are shown.
    void placeBoxLabels(bool force);
    void styleLabels();
    // 0 X, 1 Y, 2 Z, 3 N.
    QLabel* sizeLabel(int i) const { return m_sizeLabels[i < 0 || i > 3 ? 0 : i]; }
    QLabel* bandLabel() const { return m_band; }
    // Shown, with a valid context, not being destroyed: picks may run.
    bool canPick() const;

public slots:
    void updateBoxSize();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void initScene() override;
    void pressLeft(QMouseEvent* event) override;
    void releaseButton(QMouseEvent* event) override;
    void dragLeft(QMouseEvent* event) override;
    void dragRight(QMouseEvent* event) override;
    void dragMiddle(QMouseEvent* event) override;
    void hoverMove(QMouseEvent* event) override;
    bool wheelZoom(QWheelEvent* event) override;

private:
    // canPick, then the context made current.
    bool beginPick();
    void cameraDrag(QMouseEvent* event, bool rightButton);

    bvk::Layout3D* m_layout = nullptr;
    QLabel* m_sizeLabels[4] = {nullptr, nullptr, nullptr, nullptr};
    QLabel* m_band = nullptr;
    unsigned m_logoTexture = 0;
    bool m_closing = false;
};
