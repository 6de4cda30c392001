// Every STL we write is read by two independent readers, admesh and assimp, with the same
// facet count. admesh reads nothing from very small files (binary under four facets, text
// under two), so the smallest mesh here is a tetrahedron.

#include "MeshFormatFixtures.h"

#include "formats/MeshFileData.h"

#include <QStandardPaths>

class StlTools : public FormatTest {};

TEST_F(StlTools, AdmeshAndAssimpReadWhatWeWrite)
{
    const QString admesh = QStandardPaths::findExecutable(QStringLiteral("admesh"));
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    if (admesh.isEmpty() || assimp.isEmpty())
        GTEST_SKIP() << "admesh or assimp not installed (scripts/deps.sh installs them)";

    struct Case { const char* name; bvk::Mesh3D mesh; };
    Case cases[] = {
        {"tetrahedron", makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}})},
        {"cube", makeCube(10.0f)},
        {"sphere", makeSphere(48, 24, 12.5f)},
    };
    for (const Case& c : cases) {
        const size_t facets = c.mesh.faces.size();
        for (int mode : {1, 2}) {
            const QString file = path(c.name) + (mode == 1 ? QStringLiteral("_text.stl") : QStringLiteral("_bin.stl"));
            SCOPED_TRACE(file.toStdString());
            MeshFileData record;
            bvk::Mesh3D::copyAssign(record.mesh, c.mesh);
            ASSERT_TRUE(record.saveMeshFile(file, mode));
            EXPECT_EQ(countFrom(admesh, {file}, QStringLiteral("Number of facets")), int(facets));
            EXPECT_EQ(countFrom(assimp, {QStringLiteral("info"), file}, QStringLiteral("Faces:")), int(facets));

            const QByteArray bytes = readAll(file);
            if (mode == 1) {
                EXPECT_TRUE(bytes.endsWith("endfacet\r\nendsolid\r\n"));
                EXPECT_EQ(bytes.count('\n'), 2 + 7 * int(facets));
                EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
            } else {
                EXPECT_EQ(bytes.size(), 84 + 50 * int(facets));
            }
        }
    }
}
