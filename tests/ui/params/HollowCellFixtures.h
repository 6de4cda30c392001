#pragma once

// Files a user picks in the lattice hollowing view: a subdivided box written as binary STL,
// a slice file, pictures; and the file dialog played by a timer.

#include "../kit/ModalWaiter.h"

#include "formats/MeshFileData.h"

#include <QColor>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace hollow_test {

// A closed box of sx × sy × sz mm whose every side is cut into n × n squares: 12 n² triangles.
inline bvk::Mesh3D subdividedBox(float sx, float sy, float sz, int n)
{
    const float size[3] = {sx, sy, sz};
    std::vector<bvk::Point<3, float>> points;
    std::map<int, uint32_t> index;
    auto vertex = [&](int g[3]) {
        const int key = (g[0] * 1000 + g[1]) * 1000 + g[2];
        auto it = index.find(key);
        if (it != index.end())
            return it->second;
        bvk::Point<3, float> p;
        p.x = size[0] * float(g[0]) / float(n);
        p.y = size[1] * float(g[1]) / float(n);
        p.z = size[2] * float(g[2]) / float(n);
        points.push_back(p);
        return index[key] = uint32_t(points.size() - 1);
    };
    std::vector<bvk::Mesh3D::Face> faces;
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
        bvk::Mesh3D::Face f;
        f.corners[0] = a;
        f.corners[1] = b;
        f.corners[2] = c;
        faces.push_back(f);
    };
    for (int axis = 0; axis < 3; ++axis) {
        const int b = (axis + 1) % 3;
        const int c = (axis + 2) % 3;
        for (int side : {0, n}) {
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    int g[4][3];
                    const int du[4] = {0, 1, 1, 0};
                    const int dv[4] = {0, 0, 1, 1};
                    for (int k = 0; k < 4; ++k) {
                        g[k][axis] = side;
                        g[k][b] = i + du[k];
                        g[k][c] = j + dv[k];
                    }
                    const uint32_t q[4] = {vertex(g[0]), vertex(g[1]), vertex(g[2]), vertex(g[3])};
                    // Counter-clockwise from outside: the far side as is, the near side turned.
                    if (side == n) {
                        triangle(q[0], q[1], q[2]);
                        triangle(q[0], q[2], q[3]);
                    } else {
                        triangle(q[0], q[2], q[1]);
                        triangle(q[0], q[3], q[2]);
                    }
                }
        }
    }
    bvk::Mesh3D mesh;
    mesh.assignLists(points, faces);
    return mesh;
}

// The 10 × 10 × 5 mm cell of 1200 triangles.
inline void writeCellStl(const QString& path)
{
    MeshFileData record;
    record.mesh = subdividedBox(10.f, 10.f, 5.f, 10);
    ASSERT_EQ(record.mesh.faces.size(), 1200u);
    ASSERT_TRUE(record.saveMeshFile(path, 2));
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// One square in one layer of a text slice file, in micrometres.
inline void writeSliceFile(const QString& path)
{
    writeBytes(path, QByteArray("$$HEADERSTART\n$$ASCII\n$$UNITS/0.001\n$$LAYERS/1\n$$HEADEREND\n$$GEOMETRYSTART\n"
                                "$$LAYER/100\n$$POLYLINE/1,1,5,1000,0,2000,0,2000,1000,1000,1000,1000,0\n"
                                "$$GEOMETRYEND"));
}

inline void writePicture(const QString& path, const QColor& colour)
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// Plays the user at the next file dialog: picks path (or cancels for an empty one) and keeps
// the dialog's name filters.
inline void pickAtDialog(const QString& path, QStringList* filters = nullptr)
{
    kit_test::whenModal<QFileDialog>([path, filters](QFileDialog* dialog) {
        if (filters)
            *filters = dialog->nameFilters();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

} // namespace hollow_test
