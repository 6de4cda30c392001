/*
 * Turns the layout view's mouse, wheel, paint and resize events into calls on the current part
 * operation and the camera, and keeps five overlay labels in step with the selection. A
 * left-button or hover handler first gets the GL context through beginPick, then hands the
 * position to OperationDispatch, whose answer decides between a repaint and the rubber band.
 * Selection changes reach updateBoxSize, which writes the size texts and has placeBoxLabels
 * project their positions; camera moves need only the latter. The value of updateRuler is kept in
 * GlSettings as cam3_dist, which resizeGL passes to the camera.
 */
#include <GL/glew.h>

#include "ui/views/Layout3dWidgetGL.h"

#include "foundation/DateUnitColor.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "operations/OperationDispatch.h"
#include "scene/Bench3D.h"
#include "scene/CameraGL.h"
#include "scene/GlMeshBuffer.h"
#include "scene/Layout3D.h"
#include "ui/kit/StyleSheetBuilder.h"
#include "ui/state/AppState.h"
#include "ui/views/ViewRules.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTimer>

namespace {

// Set by the constructor and cleared by the destructor of the same view; instance() and the view
// hook read it.
Layout3dWidgetGL* g_layoutView = nullptr;

int currentOperation()
{
    return bvk::OperationState::instance().currentType;
}

// The low byte goes first and the top byte is dropped: 0x00332211 passes 0x11, 0x22, 0x33.
QString colourText(uint32_t c)
{
    return gf_colorHexText(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

} // namespace

Layout3dWidgetGL::Layout3dWidgetGL(QWidget* parent) : WidgetGL_Interface(0, parent)
{
    g_layoutView = this;
    // The hook captures nothing and reads the pointer at call time, so it cannot hold on to a
    // destroyed view.
    gf_setLayoutViewHook([](bool withBoxSize) {
        if (!g_layoutView)
            return;
        g_layoutView->update();
        if (withBoxSize)
            g_layoutView->updateBoxSize();
    });
    mouseEnabled = 1;
    enableGesture(false);
    setAcceptDrops(true);
    m_layout = bvk::Layout3D::instance();
    if (camera)
        camera->setView(6);
    // The labels are children of the view, so Qt deletes them with it. They must exist before
    // styleLabels and updateBoxSize run below.
    for (QLabel*& label : m_sizeLabels)
        label = new QLabel(this);
    m_band = new QLabel(this);
    m_band->hide();
    styleLabels();
    connect(m_layout, &bvk::Layout3D::updateGL, this, QOverload<>::of(&QWidget::update));
    connect(m_layout, &bvk::Layout3D::selectChanged, this, &Layout3dWidgetGL::updateBoxSize);
    updateBoxSize();
}

Layout3dWidgetGL::~Layout3dWidgetGL()
{
    // Set first, so that canPick refuses every pick from here on, even while the context is still
    // valid.
    m_closing = true;
    // If another view has registered since, its pointer and hook stay in place.
    if (g_layoutView == this) {
        g_layoutView = nullptr;
        gf_setLayoutViewHook({});
    }
    // A texture can be deleted only with its context current. The shared logoTexture is zeroed
    // only while it still holds this view's name, so a name stored by someone else survives.
    if (m_logoTexture != 0 && context() && context()->isValid()) {
        makeCurrent();
        glDeleteTextures(1, &m_logoTexture);
        doneCurrent();
        BaseSettings& base = BaseSettings::instance();
        if (base.logoTexture == m_logoTexture)
            base.logoTexture = 0;
    }
}

Layout3dWidgetGL* Layout3dWidgetGL::instance()
{
    return g_layoutView;
}

bool Layout3dWidgetGL::canPick() const
{
    return !m_closing && isVisible() && context() && context()->isValid();
}

bool Layout3dWidgetGL::beginPick()
{
    if (!canPick())
        return false;
    makeCurrent();
    return true;
}

void Layout3dWidgetGL::showEvent(QShowEvent* event)
{
    WidgetGL_Interface::showEvent(event);
    event->accept();
    GlSettings::instance().cam3_dist = updateRuler();
    update();
}

void Layout3dWidgetGL::resizeGL(int w, int h)
{
    if (!camera)
        return;
    camera->resize(w, h, GlSettings::instance().cam3_dist);
    bvk::Bench3D::instance()->rulerStep(camera->distance, true);
    emit rulerChanged();
}

void Layout3dWidgetGL::paintGL()
{
    // While the scene is busy the whole frame is skipped, and the GL garbage waits for a later
    // paint.
    if (GlSettings::instance().sceneBusy || !camera)
        return;
    AxisSettings& axes = AxisSettings::instance();
    // Plain axis lines while an operation draws its own markers.
    axes.arrows = currentOperation() == 0;
    // The markers grow with the camera distance: a distance of 400 gives a scale of 1.
    axes.markerScale = camera->distance * 0.0025f;
    camera->beginPaint();
    bvk::OperationDispatch::paint();
    // Done here because GL names can be freed only while the context is current, as it is during a
    // paint.
    gf_flushGlGarbage();
}

void Layout3dWidgetGL::initScene()
{
    QImage image(QStringLiteral(":/icons/logo.jpg"));
    if (image.isNull())
        image.load(QStringLiteral(":/icons/logo.png"));
    // Without a usable image the shared logo fields keep their values. The height test also
    // protects the division for logoAspect at the end.
    if (image.isNull() || image.height() == 0)
        return;
    // GL rows run bottom-up, bytes in RGBA order.
    const QImage gl = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
    // A second run reuses the texture name and replaces its image instead of leaking the first
    // texture.
    if (m_logoTexture == 0)
        glGenTextures(1, &m_logoTexture);
    glBindTexture(GL_TEXTURE_2D, m_logoTexture);
    // The source has four bytes per pixel, but the GL_RGB internal format drops the alpha.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, gl.width(), gl.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, gl.constBits());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    BaseSettings& base = BaseSettings::instance();
    base.logoTexture = m_logoTexture;
    base.logoAspect = float(image.width()) / float(image.height());
}

void Layout3dWidgetGL::pressLeft(QMouseEvent* event)
{
    if (!beginPick())
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bvk::OperationDispatch::PressResult result = bvk::OperationDispatch::pressLeft(camera, pressPos, ctrl);
    // The band starts only on PressSelect; any other result just repaints.
    if (result != bvk::OperationDispatch::PressSelect) {
        update();
        return;
    }
    // The band's visibility is the state of the gesture: dragLeft and releaseButton take a shown
    // band as a selection in progress.
    m_band->setVisible(ViewState::instance().isPicking());
    m_band->setGeometry(pressPos.x(), pressPos.y(), 5, 5);
}

void Layout3dWidgetGL::dragLeft(QMouseEvent* event)
{
    if (!beginPick())
        return;
    // True ends the drag with a repaint, and the band stays as it is.
    if (bvk::OperationDispatch::dragLeft(camera, event->pos())) {
        update();
        return;
    }
    int rect[4];
    if (m_band->isVisible() && dragRect(rect, event->pos()))
        m_band->setGeometry(rect[0], rect[1], rect[2], rect[3]);
}

void Layout3dWidgetGL::releaseButton(QMouseEvent* event)
{
    if (!beginPick())
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QRect band;
    int rect[4];
    // The operation gets a rectangle only if a band is shown and dragRect accepts the distance;
    // otherwise it gets a null pointer.
    const bool banded = m_band->isVisible() && dragRect(rect, event->pos());
    if (banded)
        band = QRect(rect[0], rect[1], rect[2], rect[3]);
    if (bvk::OperationDispatch::releaseButton(camera, event->pos(), banded ? &band : nullptr, ctrl))
        update();
    // Also after a short drag, so that a click leaves no band behind.
    if (m_band->isVisible())
        QTimer::singleShot(100, m_band, &QLabel::hide);
}

void Layout3dWidgetGL::hoverMove(QMouseEvent* event)
{
    // Plain mouse moves without an operation or face events stop here, before the cost of making
    // the context current.
    if (currentOperation() == 0 && !ViewState::instance().faceEvents)
        return;
    if (!beginPick())
        return;
    bvk::OperationDispatch::hoverMove(camera, event->pos());
    update();
}

void Layout3dWidgetGL::cameraDrag(QMouseEvent* event, bool rightButton)
{
    // The settings, not the button alone, choose the motion, so a right drag may run the base's
    // dragMiddle. The calls must name the base class: the overrides here lead back to cameraDrag
    // and would recurse without end.
    if (gf_cameraDrag(GlSettings::instance().mouse, rightButton) == CameraDrag::Orbit)
        WidgetGL_Interface::dragMiddle(event);
    else
        WidgetGL_Interface::dragRight(event);
    placeBoxLabels(false);
}

void Layout3dWidgetGL::dragRight(QMouseEvent* event)
{
    cameraDrag(event, true);
}

void Layout3dWidgetGL::dragMiddle(QMouseEvent* event)
{
    cameraDrag(event, false);
}

bool Layout3dWidgetGL::wheelZoom(QWheelEvent* event)
{
    if (!WidgetGL_Interface::wheelZoom(event))
        return false;
    GlSettings::instance().cam3_dist = updateRuler();
    placeBoxLabels(false);
    return true;
}

void Layout3dWidgetGL::updateBoxSize()
{
    const bvk::Primitive<3, 2, float> box = m_layout->selectionBox();
    // Hiding all four labels also stops placeBoxLabels(false), which tests the first one.
    if (!gf_boxLabelsShown(box, currentOperation())) {
        for (QLabel* label : m_sizeLabels)
            label->hide();
        return;
    }
    const float extent[3] = {box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0};
    for (int i = 0; i < 3; ++i) {
        m_sizeLabels[i]->setText(gf_boxExtentText(i, extent[i]));
        m_sizeLabels[i]->show();
    }
    m_sizeLabels[3]->setText(gf_boxCountText(int(m_layout->selectionCount())));
    m_sizeLabels[3]->show();
    placeBoxLabels(true);
}

void Layout3dWidgetGL::placeBoxLabels(bool force)
{
    // The first label stands for all four, since updateBoxSize shows and hides them together.
    // isHidden asks about the label's own state, so the labels are also placed while the view
    // itself is off screen.
    if (!camera || (!force && m_sizeLabels[0]->isHidden()))
        return;
    const bvk::Primitive<3, 2, float> box = m_layout->selectionBox();
    if (box.isEmpty())
        return;
    const float lo[3] = {box.x0, box.y0, box.z0};
    const float hi[3] = {box.x1, box.y1, box.z1};
    int pixel[2];
    for (int i = 0; i < 3; ++i) {
        // Label i goes to the middle of the edge that leaves the low corner along axis i. For a
        // box from (0, 0, 0) to (20, 10, 30), label 2 is projected from (0, 0, 15).
        float p[3] = {lo[0], lo[1], lo[2]};
        p[i] = lo[i] + (hi[i] - lo[i]) * 0.5f;
        camera->project(pixel, bvk::Point<3, float>(p[0], p[1], p[2]), i == 0);
        m_sizeLabels[i]->move(pixel[0], pixel[1]);
    }
    // The count label marks the low corner where the three edges meet.
    camera->project(pixel, bvk::Point<3, float>(lo[0], lo[1], lo[2]), false);
    m_sizeLabels[3]->move(pixel[0], pixel[1]);
}

void Layout3dWidgetGL::styleLabels()
{
    StyleSheetBuilder band(QStringLiteral("QLabel"));
    band.beginRule();
    band.addDashedBorder(2, colourText(PartSettings::instance().box));
    band.endRule();
    m_band->setStyleSheet(band.sheet);
    const AxisSettings& axes = AxisSettings::instance();
    const uint32_t colours[4] = {axes.clrX, axes.clrY, axes.clrZ, 0xffffffffu};
    for (int i = 0; i < 4; ++i) {
        StyleSheetBuilder text(QStringLiteral("QLabel"));
        text.beginRule();
        text.addFont(QStringLiteral("arial"), 22);
        text.addColor(colourText(colours[i]));
        text.endRule();
        m_sizeLabels[i]->setStyleSheet(text.sheet);
        // With a fixed size, following the camera takes only a move of each label.
        m_sizeLabels[i]->setFixedSize(110, 26);
    }
}
