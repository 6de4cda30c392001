#include "slicing/PartSlicer.h"
#include "supports/SprtPart_.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Laminora6"));
    // Part records and the plane clip slice through the slicing layer from the start.
    gf_installPartSlicing();
    // Support design cuts the part's layers with the same slicer.
    bvk::gf_setMeshLayerSlicer(sliceMeshLayers);

    QLabel window(QStringLiteral("Laminora6"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(640, 400);
    window.show();
    return app.exec();
}
