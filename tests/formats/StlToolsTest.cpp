// Every STL we write is read by two independent readers, admesh and assimp, with the same
// facet count. admesh reads nothing from very small files (binary under four facets, text
// under two), so the smallest mesh here is a tetrahedron.

#include "FormatFixtures.h"

#include "formats/MeshFileData.h"
#include "tests/geometry/MeshFixtures.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

// Closed UV sphere: 2 * around * (rings - 1) triangles.
bvk::Mesh3D makeSphere(int around, int rings, float radius)
{
    std::vector<P3> points{{0, 0, radius}, {0, 0, -radius}};
    for (int r = 1; r < rings; ++r) {
        const double phi = M_PI * r / rings;
        for (int a = 0; a < around; ++a) {
            const double theta = 2 * M_PI * a / around;
            points.push_back({float(radius * std::sin(phi) * std::cos(theta)),
                              float(radius * std::sin(phi) * std::sin(theta)), float(radius * std::cos(phi))});
        }
    }
    auto ring = [around](int r, int a) { return uint32_t(2 + (r - 1) * around + (a % around)); };
    std::vector<std::array<uint32_t, 3>> tris;
    for (int a = 0; a < around; ++a) {
        tris.push_back({0, ring(1, a), ring(1, a + 1)});
        tris.push_back({1, ring(rings - 1, a + 1), ring(rings - 1, a)});
        for (int r = 1; r + 1 < rings; ++r) {
            tris.push_back({ring(r, a), ring(r + 1, a), ring(r + 1, a + 1)});
            tris.push_back({ring(r, a), ring(r + 1, a + 1), ring(r, a + 1)});
        }
    }
    return makeMesh(points, tris);
}

// The first number after the label in the program's output, -1 when it did not run or say it.
int countFrom(const QString& program, const QStringList& arguments, const QString& label)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    const QString output = QString::fromLocal8Bit(process.readAll());
    const QRegularExpression number(QRegularExpression::escape(label) + QStringLiteral("\\s*:?\\s*(\\d+)"));
    const QRegularExpressionMatch m = number.match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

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
                EXPECT_TRUE(bytes.endsWith("endfacet\r\n"));
                EXPECT_EQ(bytes.count('\n'), 1 + 7 * int(facets));
                EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
            } else {
                EXPECT_EQ(bytes.size(), 84 + 50 * int(facets));
            }
        }
    }
}
