// Independent readers check what the mesh writers produce: assimp reads our OBJ, OFF and PLY
// files, meshio our VTK text, and 3DS files that assimp writes load here. Debian's meshio reads
// no POLYDATA data set: it is given a copy of our file as an unstructured grid, which shares the
// identification line, the POINTS block and the cell records, and adds one cell type per face.

#include "MeshFormatFixtures.h"

#include "formats/MeshFileData.h"
#include "foundation/PathHelpers.h"

#include <QFileInfo>
#include <QStandardPaths>

using bvk::Mesh3D;

namespace {

QString debianPython()
{
    // Debian's interpreter, where the packaged meshio lives, even when another python3 is first on the path.
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

bool hasModule(const QString& python, const char* module)
{
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QStringLiteral("import %1").arg(QLatin1String(module))});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// VTK's own legacy reader on a file: its points and polygons dumped as meshioDump does; when
// rewrite is given, VTK writes what it read there again as a binary legacy file.
QByteArray vtkDump(const QString& python, const QString& file, const QString& rewrite = QString())
{
    const QString script = QStringLiteral(
        "import sys, vtk\n"
        "r = vtk.vtkPolyDataReader()\n"
        "r.SetFileName(sys.argv[1])\n"
        "r.Update()\n"
        "pd = r.GetOutput()\n"
        "print(pd.GetNumberOfPoints())\n"
        "for i in range(pd.GetNumberOfPoints()): print('%r %r %r' % pd.GetPoint(i))\n"
        "polys = pd.GetPolys()\n"
        "ids = vtk.vtkIdList()\n"
        "polys.InitTraversal()\n"
        "faces = []\n"
        "while polys.GetNextCell(ids): faces.append([ids.GetId(k) for k in range(ids.GetNumberOfIds())])\n"
        "print(len(faces))\n"
        "for f in faces: print(' '.join(str(i) for i in f))\n"
        "if len(sys.argv) > 2:\n"
        "    w = vtk.vtkPolyDataWriter()\n"
        "    w.SetInputData(pd)\n"
        "    w.SetFileName(sys.argv[2])\n"
        "    w.SetFileTypeToBinary()\n"
        "    w.SetFileVersion(42)\n"
        "    w.Write()\n");
    QStringList arguments{QStringLiteral("-c"), script, file};
    if (!rewrite.isEmpty())
        arguments << rewrite;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(python, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray("failed: ") + process.readAllStandardError();
    return process.readAllStandardOutput();
}

// meshio's points and triangle cells of a file, one value per line: point count, the points,
// triangle count, the triangles.
QByteArray meshioDump(const QString& python, const QString& file)
{
    const QString script = QStringLiteral(
        "import sys, meshio\n"
        "m = meshio.read(sys.argv[1])\n"
        "print(len(m.points))\n"
        "for p in m.points: print('%r %r %r' % (float(p[0]), float(p[1]), float(p[2])))\n"
        "tris = [c for block in m.cells if block.type == 'triangle' for c in block.data]\n"
        "print(len(tris))\n"
        "for t in tris: print('%d %d %d' % tuple(t))\n");
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(python, {QStringLiteral("-c"), script, file});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QByteArray("failed: ") + process.readAllStandardError();
    return process.readAllStandardOutput();
}

QByteArray expectedDump(const std::vector<Xyz>& points, const Corners& faces)
{
    QByteArray out = QByteArray::number(int(points.size())) + "\n";
    for (const Xyz& p : points)
        out += QByteArray::number(double(p[0]), 'g', 17) + " " + QByteArray::number(double(p[1]), 'g', 17) + " " +
               QByteArray::number(double(p[2]), 'g', 17) + "\n";
    out += QByteArray::number(int(faces.size())) + "\n";
    for (const auto& f : faces)
        out += QByteArray::number(f[0]) + " " + QByteArray::number(f[1]) + " " + QByteArray::number(f[2]) + "\n";
    return out;
}

// Every coordinate as the float it reads back as: our text holds the shortest form of each
// float, which a double reader such as meshio widens.
QByteArray canonical(const QByteArray& dump)
{
    QByteArray out;
    for (const QByteArray& line : dump.split('\n')) {
        QByteArrayList numbers = line.split(' ');
        if (numbers.size() == 3) {
            for (QByteArray& n : numbers)
                n = QByteArray::number(double(n.toFloat()), 'g', 17);
            out += numbers.join(' ') + "\n";
        } else if (!line.isEmpty()) {
            out += line + "\n";
        }
    }
    return out;
}

} // namespace

class MeshTools : public FormatTest {};

TEST_F(MeshTools, AssimpReadsOurObjOffAndPly)
{
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    if (assimp.isEmpty())
        GTEST_SKIP() << "assimp not installed (scripts/deps.sh installs it)";
    struct Case { const char* name; Mesh3D mesh; };
    Case cases[] = {
        {"tetrahedron", makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}})},
        {"sample", makeSampleMesh()},
        {"sphere", makeSphere(48, 24, 12.5f)},
    };
    for (const Case& c : cases) {
        for (const char* suffix : {"obj", "off", "ply"}) {
            for (int mode : {1, 2}) {
                const QString file = path(c.name) + QStringLiteral("_%1.%2").arg(mode).arg(QLatin1String(suffix));
                SCOPED_TRACE(file.toStdString());
                MeshFileData record;
                Mesh3D::copyAssign(record.mesh, c.mesh);
                ASSERT_TRUE(record.saveMeshFile(file, mode));
                EXPECT_EQ(countFrom(assimp, {QStringLiteral("info"), file}, QStringLiteral("Faces:")), int(c.mesh.faces.size()));
                EXPECT_EQ(countFrom(assimp, {QStringLiteral("info"), file}, QStringLiteral("Vertices:")) > 0, true);
            }
        }
    }
}

TEST_F(MeshTools, MeshioReadsOurVtkText)
{
    const QString python = debianPython();
    if (python.isEmpty() || !hasModule(python, "meshio"))
        GTEST_SKIP() << "meshio not installed (scripts/deps.sh installs python3-meshio)";
    struct Case { const char* name; Mesh3D mesh; };
    Case cases[] = {
        {"sample", makeSampleMesh()},
        {"sphere", makeSphere(24, 12, 3.3f)},
    };
    for (const Case& c : cases) {
        const QString file = path(c.name) + QStringLiteral(".vtk");
        SCOPED_TRACE(c.name);
        MeshFileData record;
        Mesh3D::copyAssign(record.mesh, c.mesh);
        ASSERT_TRUE(record.saveMeshFile(file, 1));
        QByteArray grid = readAll(file);
        ASSERT_EQ(grid.count("DATASET POLYDATA\r\n"), 1);
        ASSERT_EQ(grid.count("\r\nPOLYGONS "), 1);
        grid.replace("DATASET POLYDATA", "DATASET UNSTRUCTURED_GRID").replace("\r\nPOLYGONS ", "\r\nCELLS ");
        grid += "CELL_TYPES " + QByteArray::number(int(c.mesh.faces.size())) + "\r\n";
        for (size_t i = 0; i < c.mesh.faces.size(); ++i)
            grid += "5\r\n"; // triangle
        const QString gridFile = path(c.name) + QStringLiteral("_grid.vtk");
        writeAll(gridFile, grid);
        const QByteArray dump = meshioDump(python, gridFile);
        EXPECT_EQ(canonical(dump).toStdString(),
                  canonical(expectedDump(positionsOf(c.mesh), cornersOf(c.mesh))).toStdString());
    }
}

// VTK's own legacy reader reads the binary files written here point for point and face for
// face (big-endian numbers, as the format has them), and binary files VTK writes load here the
// same. Curved and turned parts with non-integer coordinates, so a swapped byte shows.
TEST_F(MeshTools, VtkReadsOurBinaryFilesAndWeReadItsOwn)
{
    const QString python = debianPython();
    ASSERT_TRUE(!python.isEmpty() && hasModule(python, "vtk")) << "python3-vtk9 is missing: scripts/deps.sh installs it";
    Mesh3D turned = makeCube(7.25f);
    const float m[16] = {0.36f, 0.48f, -0.8f, 0, -0.8f, 0.6f, 0, 0, 0.48f, 0.64f, 0.6f, 0, 1.5f, -2.25f, 3.125f, 1};
    turned.transform(m);
    struct Case { const char* name; Mesh3D mesh; };
    Case cases[] = {
        {"sample", makeSampleMesh()},
        {"sphere", makeSphere(24, 12, 3.3f)},
        {"turned", std::move(turned)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name) + QStringLiteral(".vtk");
        MeshFileData record;
        Mesh3D::copyAssign(record.mesh, c.mesh);
        ASSERT_TRUE(record.saveMeshFile(file, 2));
        const QString theirs = path(c.name) + QStringLiteral("_vtk.vtk");
        const QByteArray expected = canonical(expectedDump(positionsOf(c.mesh), cornersOf(c.mesh)));
        EXPECT_EQ(canonical(vtkDump(python, file, theirs)).toStdString(), expected.toStdString());

        ASSERT_TRUE(readAll(theirs).startsWith("# vtk DataFile Version 4.2\n"));
        ASSERT_TRUE(readAll(theirs).contains("\nBINARY\n"));
        MeshFileData back;
        ASSERT_EQ(back.loadMeshFile(theirs), 3);
        EXPECT_EQ(positionsOf(back.mesh), positionsOf(c.mesh));
        EXPECT_EQ(cornersOf(back.mesh), cornersOf(c.mesh));
    }
}

TEST_F(MeshTools, ThreeDsFilesWrittenByAssimpLoad)
{
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    if (assimp.isEmpty())
        GTEST_SKIP() << "assimp not installed (scripts/deps.sh installs it)";
    struct Case { const char* name; Mesh3D mesh; };
    Case cases[] = {
        {"cube", makeCube(10.0f)},
        {"sphere", makeSphere(40, 20, 8.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path(c.name) + QStringLiteral(".obj");
        const QString target = path(c.name) + QStringLiteral(".3ds");
        MeshFileData record;
        Mesh3D::copyAssign(record.mesh, c.mesh);
        ASSERT_TRUE(record.saveMeshFile(source, 1));
        QProcess process;
        process.start(assimp, {QStringLiteral("export"), source, target});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();

        MeshFileData loaded;
        ASSERT_EQ(loaded.loadMeshFile(target), 3);
        EXPECT_EQ(loaded.mesh.faces.size(), c.mesh.faces.size());
        EXPECT_NEAR(loaded.mesh.signedVolume(), c.mesh.signedVolume(), 1e-3 * std::fabs(c.mesh.signedVolume()));
    }
}

namespace {

// The triangles another tool reads from a file, or -1 when it refuses it: VTK 9's reader of the
// suffix, meshio's triangle cells.
int pythonFaceCount(const QString& python, const char* tool, const QString& file)
{
    const QString script = QStringLiteral(
        "import sys, os\n"
        "tool, path = sys.argv[1], sys.argv[2]\n"
        "suffix = os.path.splitext(path)[1].lower()\n"
        "if tool == 'vtk':\n"
        "    import vtk\n"
        "    reader = {'.stl': vtk.vtkSTLReader, '.obj': vtk.vtkOBJReader, '.ply': vtk.vtkPLYReader,\n"
        "              '.vtk': vtk.vtkPolyDataReader}[suffix]()\n"
        "    reader.SetFileName(path)\n"
        "    reader.Update()\n"
        "    out = reader.GetOutput()\n"
        "    print(out.GetNumberOfPolys() if out.GetNumberOfPoints() > 0 else -1)\n"
        "else:\n"
        "    import meshio\n"
        "    m = meshio.read(path)\n"
        "    print(sum(len(b.data) for b in m.cells if b.type == 'triangle'))\n");
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(python, {QStringLiteral("-c"), script, QLatin1String(tool), file});
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    bool ok = false;
    const int n = process.readAllStandardOutput().trimmed().split('\n').last().toInt(&ok);
    return ok ? n : -1;
}

} // namespace

// Every mesh file written here in text is read by each independent reader of its format with
// all its faces: VTK 9 (STL, OBJ, PLY, legacy VTK), meshio (STL, OBJ, OFF, PLY), assimp (STL,
// OBJ, OFF, PLY, AMF, X3D, 3MF) and admesh (STL). VTK refused our text STL while it had no
// "endsolid" line.
TEST_F(MeshTools, EveryReaderOfAFormatReadsWhatWeWrite)
{
    const QString python = debianPython();
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    const QString admesh = QStandardPaths::findExecutable(QStringLiteral("admesh"));
    ASSERT_TRUE(!python.isEmpty() && hasModule(python, "vtk") && hasModule(python, "meshio"))
        << "python3-vtk9 or python3-meshio is missing: scripts/deps.sh installs them";
    ASSERT_FALSE(assimp.isEmpty() || admesh.isEmpty()) << "scripts/deps.sh installs assimp-utils and admesh";
    const Mesh3D sphere = makeSphere(24, 12, 3.3f);
    const int faces = int(sphere.faces.size());
    struct Case {
        const char* suffix;
        bool vtk, meshio, assimp, admesh;
    };
    const Case cases[] = {
        {"stl", true, true, true, true},   {"obj", true, true, true, false},   {"off", false, true, true, false},
        {"ply", true, true, true, false},  {"vtk", true, false, false, false}, {"amf", false, false, true, false},
        {"x3d", false, false, true, false}, {"3mf", false, false, true, false},
    };
    for (const Case& c : cases) {
        const QString file = path("sphere.") + QLatin1String(c.suffix);
        SCOPED_TRACE(c.suffix);
        MeshFileData record;
        Mesh3D::copyAssign(record.mesh, sphere);
        ASSERT_TRUE(record.saveMeshFile(file, 1));
        if (c.vtk) {
            EXPECT_EQ(pythonFaceCount(python, "vtk", file), faces) << "VTK";
        }
        if (c.meshio) {
            EXPECT_EQ(pythonFaceCount(python, "meshio", file), faces) << "meshio";
        }
        if (c.assimp) {
            EXPECT_EQ(countFrom(assimp, {QStringLiteral("info"), file}, QStringLiteral("Faces:")), faces) << "assimp";
        }
        if (c.admesh) {
            EXPECT_EQ(countFrom(admesh, {file}, QStringLiteral("Number of facets")), faces) << "admesh";
        }
    }
}

// Files as other tools write them load with their faces: legacy VTK 5.1 (VTK 9's writer's
// default: offsets and connectivity arrays) in text and binary, meshio's unstructured grid of
// triangles in text and binary, an OFF with its counts on the keyword's line (openscad).
TEST_F(MeshTools, FilesOtherToolsWriteLoad)
{
    const QString python = debianPython();
    ASSERT_TRUE(!python.isEmpty() && hasModule(python, "vtk") && hasModule(python, "meshio"))
        << "python3-vtk9 or python3-meshio is missing: scripts/deps.sh installs them";
    const Mesh3D sphere = makeSphere(24, 12, 3.3f);
    const QString source = path("source.vtk");
    {
        MeshFileData record;
        Mesh3D::copyAssign(record.mesh, sphere);
        ASSERT_TRUE(record.saveMeshFile(source, 2));
    }
    const QString script = QStringLiteral(
        "import sys, vtk, meshio, numpy\n"
        "r = vtk.vtkPolyDataReader()\n"
        "r.SetFileName(sys.argv[1])\n"
        "r.Update()\n"
        "pd = r.GetOutput()\n"
        "for binary, name in ((False, sys.argv[2]), (True, sys.argv[3])):\n"
        "    w = vtk.vtkPolyDataWriter()\n"
        "    w.SetInputData(pd)\n"
        "    w.SetFileName(name)\n"
        "    if binary: w.SetFileTypeToBinary()\n"
        "    w.Write()\n"
        "points = numpy.array([pd.GetPoint(i) for i in range(pd.GetNumberOfPoints())])\n"
        "ids = vtk.vtkIdList()\n"
        "polys = pd.GetPolys()\n"
        "polys.InitTraversal()\n"
        "tris = []\n"
        "while polys.GetNextCell(ids): tris.append([ids.GetId(k) for k in range(3)])\n"
        "mesh = meshio.Mesh(points, [('triangle', numpy.array(tris))])\n"
        "meshio.write(sys.argv[4], mesh, file_format='vtk', binary=False)\n"
        "meshio.write(sys.argv[5], mesh, file_format='vtk', binary=True)\n");
    const QStringList names{path("vtk51_text.vtk"), path("vtk51_binary.vtk"), path("meshio_text.vtk"),
                            path("meshio_binary.vtk")};
    QProcess process;
    process.start(python, QStringList{QStringLiteral("-c"), script, source} + names);
    ASSERT_TRUE(process.waitForFinished(120000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    ASSERT_TRUE(readAll(names[0]).startsWith("# vtk DataFile Version 5.1"));
    ASSERT_TRUE(readAll(names[2]).contains("UNSTRUCTURED_GRID"));

    // openscad's OFF writer puts the counts after the keyword.
    QByteArray off = "OFF " + QByteArray::number(int(sphere.vertices.size())) + " " +
                     QByteArray::number(int(sphere.faces.size())) + " 0\n";
    for (const auto& v : sphere.vertices)
        off += QByteArray::number(double(v.position.x), 'g', 9) + " " + QByteArray::number(double(v.position.y), 'g', 9) +
               " " + QByteArray::number(double(v.position.z), 'g', 9) + "\n";
    for (const auto& f : sphere.faces)
        off += "3 " + QByteArray::number(f.corners[0]) + " " + QByteArray::number(f.corners[1]) + " " +
               QByteArray::number(f.corners[2]) + "\n";
    writeAll(path("openscad.off"), off);

    for (const QString& file : names + QStringList{path("openscad.off")}) {
        SCOPED_TRACE(file.toStdString());
        clearCache();
        MeshFileData loaded;
        ASSERT_EQ(loaded.loadMeshFile(file), 3) << loaded.faultText(file).toStdString();
        EXPECT_EQ(cornersOf(loaded.mesh), cornersOf(sphere));
        ASSERT_EQ(loaded.mesh.vertices.size(), sphere.vertices.size());
        for (size_t i = 0; i < sphere.vertices.size(); ++i) {
            // Text writers round to six significant digits or more.
            EXPECT_NEAR(loaded.mesh.vertices[i].position.x, sphere.vertices[i].position.x, 1e-4f);
            EXPECT_NEAR(loaded.mesh.vertices[i].position.y, sphere.vertices[i].position.y, 1e-4f);
            EXPECT_NEAR(loaded.mesh.vertices[i].position.z, sphere.vertices[i].position.z, 1e-4f);
        }
    }
}
