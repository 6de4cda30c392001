// The parameter library against real SQLite files: every change is read back with the sqlite3
// program, and every signal is recorded.

#include "params/ParamLibManager.h"

#include "foundation/SqliteTable.h"
#include "foundation/WorkSettings.h"
#include "params/ParamNames.h"
#include "params/StarterLibrary.h"

#include "ParamClasses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace bvk;
using namespace paramtest;

namespace {

using Emissions = std::vector<std::pair<int, bool>>;
using Keys = std::vector<std::string>;

// Standard output of the sqlite3 program run on the file.
std::string sqlite(const QString& file, const QString& command)
{
    // A process of its own opens the file through its own connection, so it sees what is
    // committed, not what the manager merely holds in memory. The sqlite3 program has to be on the
    // search path.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {file, command});
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and so do not compile in
    // a function that returns a string.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Every row of the table as "id|hex of config", in storage order.
std::string rowsOf(const QString& file, const char* table)
{
    // Config texts contain line ends and may contain the | that the program puts between columns;
    // hex keeps each row on one line that can be compared safely.
    return sqlite(file, QStringLiteral("SELECT id, hex(config) FROM %1 ORDER BY rowid;").arg(QLatin1String(table)));
}

std::string idsOf(const QString& file, const char* table)
{
    // Gives one id per line in the order of insertion, and an empty string for a table without
    // rows.
    return sqlite(file, QStringLiteral("SELECT id FROM %1 ORDER BY rowid;").arg(QLatin1String(table)));
}

std::string hexOf(const std::string& text)
{
    // SQLite's hex() writes capital digits while toHex writes small ones, hence the toUpper.
    return QByteArray::fromStdString(text).toHex().toUpper().toStdString();
}

SqliteRow rowOf(const Parameter& set)
{
    SqliteRow row;
    set.saveRow(row);
    return row;
}

// Changes just name and sizeX from what the constructor leaves and does no reset. Two calls with
// equal arguments must give equal config text: the import test compares stored rows with freshly
// made sets.
std::unique_ptr<BenchParam> bench(const QString& name, float sizeX = 100.f)
{
    auto p = std::make_unique<BenchParam>();
    p->name = name;
    p->sizeX = sizeX;
    return p;
}

std::unique_ptr<MaterialParam> material(const QString& name, float density)
{
    auto p = std::make_unique<MaterialParam>();
    p->name = name;
    p->density = density;
    return p;
}

// Takes the first half of each entry, the key; textsOf takes the second, the text shown to the
// user. Both keep the list's order, so comparing their results also checks the sorting.
Keys keysOf(const ParamNameList& list)
{
    Keys keys;
    for (const auto& entry : list)
        keys.push_back(entry.first);
    return keys;
}

QStringList textsOf(const ParamNameList& list)
{
    QStringList texts;
    for (const auto& entry : list)
        texts << entry.second;
    return texts;
}

// Writes rows of (id, config) into the type's table of a file, creating it.
void writeRows(const QString& file, int type, const std::vector<std::pair<std::string, std::string>>& rows)
{
    // Made just for its table description, which supplies the name and columns of the table. The
    // rows themselves are taken as given, so a test can store ids that do not match the names, or
    // repeat an id.
    std::unique_ptr<Parameter> set(createParameter(type));
    SqliteTable table;
    set->describeTable(table);
    // A failing ASSERT leaves this function but not the calling test, which then goes on with
    // whatever rows were written.
    ASSERT_TRUE(table.open(file));
    // Also runs on a library whose table is already there, and must then succeed and keep its
    // rows; the removal test adds its ghost rows that way.
    ASSERT_TRUE(table.createTable());
    for (const auto& row : rows)
        ASSERT_TRUE(table.insertRow({row.first, row.second}));
}

std::string configOf(const Parameter& set)
{
    // Column 0 is the id and column 1 the config, the same order in which writeRows inserts them.
    return rowOf(set)[1];
}

// Gives each test a library file in a temporary folder of its own. The manager is a single shared
// object that finds its file through BufferSettings, so the path is swapped before instance is
// called, and the manager is deleted again after each test to leave no sets in memory for the
// next.
class ParamLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Kept to be put back in TearDown, because BufferSettings outlives the test.
        m_savedPath = BufferSettings::instance().lib_db;
        BufferSettings::instance().lib_db = libPath();
        m_lib = ParamLibManager::instance();
    }
    void TearDown() override
    {
        // Asks instance and does not use m_lib, since some tests delete the first manager and
        // leave another one behind.
        delete ParamLibManager::instance();
        // Must come after the delete: the manager's destructor still removes project rows from the
        // library, and it has to find the temporary file then, not the one of the saved path.
        BufferSettings::instance().lib_db = m_savedPath;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString libPath() const { return path(QStringLiteral("param.db")); }

    // Hands over the recorded signals and clears the spy, so each call shows what was emitted
    // since the last one. An empty result therefore says that the calls in between were silent.
    static Emissions emitted(QSignalSpy& spy)
    {
        Emissions out;
        // The first argument travels as an enum inside a QVariant, so it is taken out by its type
        // and then cast. The second is true when sets were added, removed or loaded, and false
        // when the list of keys stayed as it was.
        for (const QList<QVariant>& args : spy)
            out.emplace_back(int(args.at(0).value<E_PARAM_CATALOG>()), args.at(1).toBool());
        spy.clear();
        return out;
    }

    // Declared first and so destroyed last; the folder and the files in it go when the test object
    // does.
    QTemporaryDir m_dir;
    QString m_savedPath;
    // A QPointer turns null when the manager is deleted, so a test that deletes it leaves no
    // dangling pointer here.
    QPointer<ParamLibManager> m_lib;
};

} // namespace

// The key is the name in small letters, so Alpha and ALPHA both lead to alpha and the second one
// is refused.
TEST_F(ParamLibrary, AddRefusesANameThatDiffersOnlyInCase)
{
    QSignalSpy spy(m_lib, &ParamLibManager::updated);
    auto alpha = bench(QStringLiteral("Alpha"));
    ASSERT_TRUE(m_lib->addParam(alpha.get(), true));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));
    EXPECT_EQ(rowsOf(libPath(), "WorkBench"), "alpha|" + hexOf(configOf(*alpha)) + "\n");

    // The library keeps a copy of its own.
    Parameter* held = m_lib->find(WorkBench, "alpha");
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, alpha.get());
    alpha->sizeX = 5.f;
    EXPECT_EQ(static_cast<BenchParam*>(held)->sizeX, 100.f);

    auto upper = bench(QStringLiteral("ALPHA"), 7.f);
    EXPECT_FALSE(m_lib->addParam(upper.get(), true));
    EXPECT_FALSE(m_lib->addParam(nullptr, true));
    EXPECT_TRUE(emitted(spy).empty());
    // Counted in the file as well, because a refused add must leave no row behind even if memory
    // is right.
    EXPECT_EQ(sqlite(libPath(), "SELECT count(*) FROM WorkBench;"), "1\n");
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "alpha"))->sizeX, 100.f);

    // Without notify the set is added silently.
    auto beta = bench(QStringLiteral("beta"));
    EXPECT_TRUE(m_lib->addParam(beta.get(), false));
    EXPECT_TRUE(emitted(spy).empty());
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "alpha\nbeta\n");
}

TEST_F(ParamLibrary, UpdateNeedsTheKeyHeld)
{
    auto plate = bench(QStringLiteral("Plate"), 100.f);
    ASSERT_TRUE(m_lib->addParam(plate.get(), false));
    // Taken before the update, to show further down that the same object is changed in place and
    // not exchanged for a new one.
    Parameter* held = m_lib->find(WorkBench, "plate");
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    auto other = bench(QStringLiteral("Other"), 1.f);
    // An update does not turn into an add: the rows read below contain plate and no other.
    EXPECT_FALSE(m_lib->updateParam(other.get(), true));
    EXPECT_FALSE(m_lib->updateParam(nullptr, true));

    plate->sizeX = 200.f;
    ASSERT_TRUE(m_lib->updateParam(plate.get(), true));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, false}}));
    // The lent pointer stays valid and shows the new contents.
    EXPECT_EQ(m_lib->find(WorkBench, "plate"), held);
    EXPECT_EQ(static_cast<BenchParam*>(held)->sizeX, 200.f);
    // Serves twice: it is checked here, and compared again after the refused update below to show
    // that the file did not change.
    const std::string stored = rowsOf(libPath(), "WorkBench");
    EXPECT_EQ(stored, "plate|" + hexOf(configOf(*plate)) + "\n");

    // The key follows the name: a renamed set is not held.
    plate->name = QStringLiteral("Plate 2");
    plate->sizeX = 300.f;
    EXPECT_FALSE(m_lib->updateParam(plate.get(), true));
    EXPECT_TRUE(emitted(spy).empty());
    EXPECT_EQ(rowsOf(libPath(), "WorkBench"), stored);
    EXPECT_EQ(static_cast<BenchParam*>(held)->sizeX, 200.f);
}

TEST_F(ParamLibrary, RemovingAnUnheldKeyDeletesItsRowsOnly)
{
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("Kept")).get(), false));
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("Gone")).get(), false));
    // Written past the manager, so the file has two ghost rows that memory knows nothing of.
    // Removing the key has to delete both, although the answer is false and no signal is sent
    // because no held set went away.
    writeRows(libPath(), WorkBench, {{"ghost", "name=103,104\n"}, {"ghost", "name=\n"}});
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    EXPECT_FALSE(m_lib->removeParam(WorkBench, "ghost"));
    EXPECT_TRUE(emitted(spy).empty());
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "kept\ngone\n");
    EXPECT_NE(m_lib->find(WorkBench, "kept"), nullptr);

    // One held key among unheld ones is enough for true.
    EXPECT_TRUE(m_lib->removeParams(WorkBench, {"nothing", "gone", "gone"}));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));
    EXPECT_EQ(m_lib->find(WorkBench, "gone"), nullptr);
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "kept\n");
}

TEST_F(ParamLibrary, TheLaterRowOfOneIdWins)
{
    auto first = bench(QStringLiteral("First"), 1.f);
    auto middle = bench(QStringLiteral("Middle"), 2.f);
    auto last = bench(QStringLiteral("Last"), 3.f);
    // Ids and names differ here, so the test can tell which of them becomes the key. Reading in
    // row order, dup is first First with size 1 and then Last with size 3.
    writeRows(libPath(), WorkBench, {{"dup", configOf(*first)}, {"mid", configOf(*middle)}, {"dup", configOf(*last)}});
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    // The second argument forces a reload. Without it the table is read here because nothing of
    // the type is held yet.
    ASSERT_TRUE(m_lib->loadType(WorkBench, false));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));
    ParamNameList out;
    m_lib->listParams(out, WorkBench);
    // The stored id is the key, and the entry keeps the place of the id's first row.
    EXPECT_EQ(keysOf(out), (Keys{"dup", "mid"}));
    EXPECT_EQ(textsOf(out), (QStringList{"Last", "Middle"}));
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "dup"))->sizeX, 3.f);
}

// An empty read does not count as loaded, so rows that arrive later are found without a forced
// load. Once rows have been read, listing works from memory.
TEST_F(ParamLibrary, AnEmptyTableIsReadAgainByListParams)
{
    writeRows(libPath(), WorkBench, {});
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    // False covers several cases: a table without rows here, a type that is already loaded and a
    // table of the wrong shape further down. The return value alone does not tell them apart.
    EXPECT_FALSE(m_lib->loadType(WorkBench, false));
    // Filled beforehand to show that listParams replaces the contents of the list, even when it
    // has nothing to put in.
    ParamNameList out{{"stale", QStringLiteral("stale")}};
    m_lib->listParams(out, WorkBench);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(emitted(spy).empty());

    writeRows(libPath(), WorkBench, {{"late", configOf(*bench(QStringLiteral("Late")))}});
    m_lib->listParams(out, WorkBench);
    EXPECT_EQ(keysOf(out), (Keys{"late"}));
    // The listing itself did the loading, so it is listParams that causes this signal.
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));

    // Loaded now: neither listing nor an unforced load reads again; a forced one does.
    m_lib->listParams(out, WorkBench);
    EXPECT_FALSE(m_lib->loadType(WorkBench, false));
    EXPECT_TRUE(emitted(spy).empty());
    EXPECT_TRUE(m_lib->loadType(WorkBench, true));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));

    // A table of another shape is not read.
    sqlite(libPath(), "CREATE TABLE Material(id TEXT, config TEXT, extra TEXT);"
                      "INSERT INTO Material VALUES('m', 'name=109\n', 'x');");
    EXPECT_FALSE(m_lib->loadType(Material, false));
    EXPECT_TRUE(emitted(spy).empty());
}

// Covers the three ways to list sets: listNames for sorted unqualified names, listNamesFor for one
// qualifier, and listParams for all sets in the order they were added.
TEST_F(ParamLibrary, NamesAreListedUnqualifiedAndSortedByCodeUnits)
{
    const QString names[] = {
        QStringLiteral("b"), QString::fromUtf8("\xEF\xBC\xA1"), // U+FF21
        QString::fromUtf8("\xF0\x9F\x98\x80"),                  // U+1F600, a surrogate pair
        QStringLiteral("A"), QStringLiteral("z@PA12&50"), QStringLiteral("y@PA12&60"), QStringLiteral("C"),
    };
    for (const QString& name : names) {
        // A local object is enough, since addParam keeps a copy.
        ProcessParam plan;
        plan.name = name;
        ASSERT_TRUE(m_lib->addParam(&plan, false)) << name.toStdString();
    }
    ParamNameList out;
    // The two plans with a qualifier are left out, so seven sets give five names. Capitals have
    // lower code units than small letters, which puts A and C before b.
    m_lib->listNames(out, SlicePlan);
    // By code units the surrogate 0xD83D sorts before 0xFF21; by code points it would not.
    EXPECT_EQ(textsOf(out), (QStringList{"A", "C", "b", names[2], names[1]}));
    // The text after @ has to match whole: the plan for PA12&60 stays out. The shown name loses
    // the qualifier, but the key keeps it, in small letters.
    m_lib->listNamesFor(out, SlicePlan, QStringLiteral("PA12&50"));
    EXPECT_EQ(textsOf(out), QStringList{"z"});
    EXPECT_EQ(keysOf(out), Keys{"z@pa12&50"});
    m_lib->listParams(out, SlicePlan);
    EXPECT_EQ(out.size(), 7u);
    // z@PA12&50 was added fifth and so stands at index 4. In this list the qualifier stays
    // visible, with | in place of @ and &.
    EXPECT_EQ(out[4].second, QStringLiteral("z|PA12|50"));

    // Unqualified types list every set; equal texts keep the list order; project sets show
    // their prefix.
    for (const char* name : {"a@2", "a@1"})
        ASSERT_TRUE(m_lib->addParam(bench(QString::fromLatin1(name)).get(), false));
    auto project = bench(QStringLiteral("P"));
    // The flag puts # before the key and prj# before the shown text, so p becomes #p.
    project->projectFlag = 1;
    ASSERT_TRUE(m_lib->addParam(project.get(), false));
    m_lib->listNames(out, WorkBench);
    EXPECT_EQ(keysOf(out), (Keys{"a@2", "a@1", "#p"}));
    EXPECT_EQ(textsOf(out), (QStringList{"a", "a", "prj#P"}));
}

TEST_F(ParamLibrary, AnotherLibraryPathReloadsEveryTypeAndMakesAMissingOne)
{
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("One")).get(), false));
    Emissions all;
    // The seventeen library types in the order of their signals; 15 and 17 are not among them. A
    // new library type has to be added here.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18})
        all.emplace_back(type, true);
    QSignalSpy spy(m_lib, &ParamLibManager::updated);
    // Found in a library that was just made and not in the one this test filled by hand, so it
    // tells the two apart.
    const std::string starter = gf_paramRowKey(gf_starterSetName(WorkBench), 0);

    struct Case {
        QString path;
        bool holdsOne; // else a new library with the starter sets
    };
    // The cases build on each other: each switches away from the path the one before it left. The
    // last returns to the first library, whose set One must have survived.
    const Case cases[] = {
        {path(QStringLiteral("other.db")), false},
        // File names are case-sensitive here: another letter case is another library.
        {path(QStringLiteral("PARAM.DB")), false},
        {path(QStringLiteral("no/such/folder/param.db")), false},
        {libPath(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        m_lib->setLibraryPath(c.path);
        EXPECT_EQ(BufferSettings::instance().lib_db, c.path);
        // Each type signals, with rows or without: the last library has rows in the WorkBench
        // table alone and still gives the full list.
        EXPECT_EQ(emitted(spy), all);
        EXPECT_EQ(m_lib->find(WorkBench, "one") != nullptr, c.holdsOne);
        // A library that is already there gets no starter sets, so in the last case this key is
        // not found.
        EXPECT_EQ(m_lib->find(WorkBench, starter) != nullptr, !c.holdsOne);
        EXPECT_TRUE(QFile::exists(c.path));
        // The same path again changes nothing.
        m_lib->setLibraryPath(c.path);
        EXPECT_TRUE(emitted(spy).empty());
    }
}

TEST_F(ParamLibrary, MissingLibraryIsMadeWithTheStarterSets)
{
    const QString fresh = path(QStringLiteral("home/.local/share/Laminora6/param.db"));
    // Changed behind the manager's back; ensureLibrary reads the path at the time of the call.
    // None of the folders below home exist yet, so they have to be made as well.
    BufferSettings::instance().lib_db = fresh;
    QSignalSpy spy(m_lib, &ParamLibManager::updated);
    ASSERT_TRUE(m_lib->ensureLibrary());
    ASSERT_TRUE(QFile::exists(fresh));
    EXPECT_FALSE(spy.isEmpty());
    // Written whole under another name: nothing else is left in the folder.
    EXPECT_EQ(QDir(QFileInfo(fresh).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("param.db")});

    // The order of the rows counts, because the type column is compared as a whole with
    // gf_starterSetTypes.
    const struct {
        int type;
        const char* table;
        const char* name;
    } sets[] = {
        {WorkBench, "WorkBench", "Starter-Platform"},
        {PackFlat, "PackFlat", "Starter-Flat-Packing"},
        {PackNest, "PackNest", "Starter-Nesting"},
        {ExtraRebar, "ExtraRebar", "Starter-Rebar"},
        {StickSuprt, "StickSuprt", "Starter-Stick"},
        {TrussSuprt, "TrussSuprt", "Starter-Truss"},
        {TreeSuprt, "TreeSuprt", "Starter-Tree"},
        {GridSuprt, "GridSuprt", "Starter-Net"},
        {Material, "Material", "Starter-Material"},
        {SlicePlan, "SlicePlan", "Starter-Plan@Starter-Material&30"},
        {PrintDevice, "PrintDevice", "Starter-Laser@Starter-Material&30"},
        {HollowShoes, "HollowShoes", "Starter-Shoes"},
        {DlpGooProj, "DlpGooProj", "Starter-Resin-Printer"},
        {TimeEstimate, "TimeEstimate", "Starter-Time-Estimate"},
    };
    // Every step of both print roads finds its set: arranging, supports, slicing and scan
    // planning, the printer files, the time estimate and the shoe moulds.
    std::vector<int> starterTypes;
    for (const auto& c : sets)
        starterTypes.push_back(c.type);
    EXPECT_EQ(gf_starterSetTypes(), starterTypes);
    SliceSettings defaults;
    defaults.resetDefaults();
    // The &30 in the names of the plans and the device set is this thickness. If the default
    // changed, the names would have to follow, or listing for the default thickness would miss
    // them.
    ASSERT_EQ(defaults.thickness, 30) << "the plan is made for the default thickness";
    for (const auto& c : sets) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(gf_starterSetName(c.type), QLatin1String(c.name));
        const std::string key = gf_paramRowKey(QLatin1String(c.name), 0);
        // Read back by another reader: one row per table under the set's key; the plans table
        // holds the masked-light road's plan after it.
        const std::string resinKey = gf_paramRowKey(gf_starterResinPlanName(), 0);
        EXPECT_EQ(idsOf(fresh, c.table), key + "\n" + (c.type == SlicePlan ? resinKey + "\n" : std::string()));
        const Parameter* held = m_lib->find(c.type, key);
        ASSERT_NE(held, nullptr);
        // The class's defaults under the name; the time estimate's scan factor multiplies
        // seconds of laser time, so its starter set takes 1000 ms per second.
        std::unique_ptr<Parameter> expected(createParameter(c.type));
        // Rebuilds what the starter set should be from the class itself, so changed defaults need
        // no new golden text here.
        expected->resetDefaults();
        if (c.type == TimeEstimate)
            static_cast<TimingParam&>(*expected).scan_coeff = 1000.f;
        expected->name = held->name;
        // Name and date are copied because the date is not a fixed value; with both equal, the
        // comparison of the config texts covers the remaining saved fields.
        expected->date = held->date;
        EXPECT_EQ(configOf(*held), configOf(*expected));
        // The copied date is not checked by the comparison above, so this at least rules out an
        // unset one.
        EXPECT_GT(held->date, 20200000);
    }
    // The masked-light road's plan is the starter plan without beam offsets.
    EXPECT_EQ(gf_starterResinPlanName(), QStringLiteral("Starter-Resin-Plan@Starter-Material&30"));
    const auto* laser = dynamic_cast<const ProcessParam*>(m_lib->find(SlicePlan, gf_paramRowKey(gf_starterSetName(SlicePlan), 0)));
    const auto* resin = dynamic_cast<const ProcessParam*>(m_lib->find(SlicePlan, gf_paramRowKey(gf_starterResinPlanName(), 0)));
    ASSERT_NE(laser, nullptr);
    ASSERT_NE(resin, nullptr);
    EXPECT_EQ(laser->slic.outin, 50);
    EXPECT_EQ(laser->slic.inout, 50);
    EXPECT_EQ(resin->slic.outin, 0);
    EXPECT_EQ(resin->slic.inout, 0);
    // Compares the whole plan and not just the two offsets: a copy of the laser plan gets the
    // resin plan's name and date and both offsets go from 50 to 0. Equal texts then mean that no
    // other saved field differs.
    ProcessParam withoutBeam;
    withoutBeam.copyFrom(laser);
    withoutBeam.name = resin->name;
    withoutBeam.date = resin->date;
    withoutBeam.slic.outin = withoutBeam.slic.inout = 0;
    EXPECT_EQ(configOf(*resin), configOf(withoutBeam));

    // The plans and the device set are listed for the material at the default thickness, the
    // laser road's plan first.
    ParamNameList listed;
    m_lib->listNamesFor(listed, SlicePlan, QStringLiteral("Starter-Material&30"));
    EXPECT_EQ(textsOf(listed), (QStringList{QStringLiteral("Starter-Plan"), QStringLiteral("Starter-Resin-Plan")}));
    m_lib->listNamesFor(listed, PrintDevice, QStringLiteral("Starter-Material&30"));
    EXPECT_EQ(textsOf(listed), QStringList{QStringLiteral("Starter-Laser")});

    // An existing library is never written again.
    ASSERT_TRUE(m_lib->removeParam(WorkBench, gf_paramRowKey(gf_starterSetName(WorkBench), 0)));
    EXPECT_TRUE(m_lib->ensureLibrary());
    // The two calls answer differently for a file that exists: ensureLibrary says true because
    // there is a library, gf_writeStarterLibrary says false because it wrote none.
    EXPECT_FALSE(gf_writeStarterLibrary(fresh));
    EXPECT_EQ(idsOf(fresh, "WorkBench"), "");
}

TEST_F(ParamLibrary, StarterLibraryIsNotMadeWhereItCannotBe)
{
    // A plain file named file stands where the second path needs a folder, so neither the folder
    // nor the library can be made.
    QFile blocker(path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString cases[] = {QString(), path(QStringLiteral("file/param.db"))};
    for (const QString& target : cases) {
        SCOPED_TRACE(target.toStdString());
        BufferSettings::instance().lib_db = target;
        EXPECT_FALSE(m_lib->ensureLibrary());
        EXPECT_FALSE(gf_writeStarterLibrary(target));
    }
    // The starter library is first written under another name, so this also checks that a failed
    // attempt leaves no such leftover in the folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file")});
}

TEST_F(ParamLibrary, QuotesInKeysTouchOnlyTheirOwnRows)
{
    // A single quote ends a text literal in SQL. Put into a statement as they are, the first two
    // names would break it or change which rows it touches; plain is the row that has to stay as
    // it was.
    const QString names[] = {QStringLiteral("O'Brien"), QStringLiteral("' OR '1'='1"), QStringLiteral("plain")};
    for (const QString& name : names)
        ASSERT_TRUE(m_lib->addParam(bench(name).get(), false));
    const std::string obrien = "o'brien";
    // The key of the second name: small letters, and a comma for each blank. The quotes stay.
    const std::string injection = "',or,'1'='1";
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), obrien + "\n" + injection + "\nplain\n");
    const std::string before = rowsOf(libPath(), "WorkBench");

    for (const std::string& key : {obrien, injection}) {
        SCOPED_TRACE(key);
        Parameter* held = m_lib->find(WorkBench, key);
        ASSERT_NE(held, nullptr);
        // The key worked out from the set's name must equal the key it is stored under, or later
        // updates and removals would miss its row.
        EXPECT_EQ(held->rowKey(), key);
    }

    auto changed = bench(names[0], 321.f);
    ASSERT_TRUE(m_lib->updateParam(changed.get(), false));
    const std::string plainRow = "plain|" + hexOf(configOf(*m_lib->find(WorkBench, "plain"))) + "\n";
    const std::string injectionRow = injection + "|" + hexOf(configOf(*m_lib->find(WorkBench, injection))) + "\n";
    // The changed row is still first: the update writes into the row in place. Deleting and
    // inserting it again would have moved it to the end.
    EXPECT_EQ(rowsOf(libPath(), "WorkBench"), obrien + "|" + hexOf(configOf(*changed)) + "\n" + injectionRow + plainRow);
    EXPECT_NE(rowsOf(libPath(), "WorkBench"), before);

    ASSERT_TRUE(m_lib->removeParam(WorkBench, injection));
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), obrien + "\nplain\n");
    EXPECT_EQ(m_lib->find(WorkBench, injection), nullptr);
    ASSERT_TRUE(m_lib->removeParam(WorkBench, obrien));
    EXPECT_EQ(rowsOf(libPath(), "WorkBench"), plainRow);
}

TEST_F(ParamLibrary, ExportReplacesOnlyTheExportedTable)
{
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("b1")).get(), false));
    for (const char* name : {"m1", "m2"})
        ASSERT_TRUE(m_lib->addParam(material(QString::fromLatin1(name), 2.f).get(), false));
    const QString file = path(QStringLiteral("set.mpf"));
    // The first export creates the file and the next one, of another type, adds its table to it.
    ASSERT_TRUE(m_lib->exportParam(WorkBench, "b1", file));
    ASSERT_TRUE(m_lib->exportParam(Material, "m1", file));
    // Header is a table that no parameter class describes here; an export has to leave it alone
    // too.
    sqlite(file, "CREATE TABLE Header(config TEXT); INSERT INTO Header VALUES('version=6');");
    // The dump holds the table definitions and their rows as SQL text, so a later comparison finds
    // changes of either kind.
    const std::string others = sqlite(file, ".dump WorkBench Header");

    // Unheld and repeated keys are skipped.
    ASSERT_TRUE(m_lib->exportParams(Material, {"m2", "zz", "m2"}, file));
    // m1 was in this table before and is gone: an export writes the table of its type anew, it
    // does not add to it.
    EXPECT_EQ(idsOf(file, "Material"), "m2\n");
    EXPECT_EQ(sqlite(file, ".dump WorkBench Header"), others);

    // Nothing held to export: the file is not touched, nor created.
    const std::string whole = sqlite(file, ".dump");
    // Having nothing to export counts as success, so the answer alone does not say that a file was
    // written.
    EXPECT_TRUE(m_lib->exportParams(Material, {"zz"}, file));
    EXPECT_EQ(sqlite(file, ".dump"), whole);
    EXPECT_TRUE(m_lib->exportParam(WorkBench, "none", path(QStringLiteral("none.mpf"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.mpf"))));

    // A row refused half way: the old table survives whole, the other tables too.
    // (a constraint, since files with triggers are not opened at all)
    sqlite(file, "ALTER TABLE Material RENAME TO Old; CREATE TABLE Material(id TEXT CHECK(id<>'m1'), config TEXT);"
                 "INSERT INTO Material SELECT * FROM Old; DROP TABLE Old;");
    const std::string material = sqlite(file, ".dump Material");
    // The order of the keys matters: m2 passes the check and m1 fails it, so the export has
    // already replaced the contents in part when it has to take everything back.
    EXPECT_FALSE(m_lib->exportParams(Material, {"m2", "m1"}, file));
    EXPECT_EQ(sqlite(file, ".dump Material"), material);
    EXPECT_EQ(sqlite(file, ".dump WorkBench Header"), others);
}

// Sends a populated set of each library type from one manager through a file into another manager
// with an empty library, then reloads that library to check its rows as well.
TEST_F(ParamLibrary, AFileWrittenByOneManagerReadsIdenticallyInAnother)
{
    const QString file = path(QStringLiteral("all.mpf"));
    // For each type the key and the row that the second manager has to produce.
    std::map<int, std::pair<std::string, SqliteRow>> written;
    for (const ParamClass& c : paramClasses()) {
        if (!gf_isLibraryType(c.type))
            continue;
        SCOPED_TRACE(gf_paramTableName(c.type));
        ParamPtr set = populated(c);
        // populated marks its set as a project's. Without the mark the set gets an ordinary key,
        // with no # in front.
        set->projectFlag = 0;
        ASSERT_TRUE(m_lib->addParam(set.get(), false));
        const std::string key = set->rowKey();
        ASSERT_TRUE(m_lib->exportParam(c.type, key, file));
        // What a file's row gives: values beyond the editors' ranges come back at their ends.
        SqliteRow row = rowOf(*m_lib->find(c.type, key));
        // Loaded into a new object so that the limits applied on reading are part of the expected
        // row; comparing with the populated set itself would fail where a value gets limited.
        ParamPtr asRead(c.make());
        asRead->loadRow(row);
        written[c.type] = {key, rowOf(*asRead)};
    }
    // paramClasses has eighteen entries, of which one is no library type. The count makes sure
    // that the loop skipped no more than that.
    ASSERT_EQ(written.size(), 17u);

    // instance returns the existing manager as long as there is one, so the first has to go before
    // a second with empty memory can be had.
    delete m_lib;
    BufferSettings::instance().lib_db = path(QStringLiteral("fresh.db"));
    ParamLibManager* fresh = ParamLibManager::instance();
    // Shows that the second manager starts without the sets, so what is found later must come from
    // the file.
    ASSERT_EQ(fresh->find(WorkBench, written[WorkBench].first), nullptr);

    ParamTypeMap buffer;
    ASSERT_TRUE(buffer.readFile(file));
    for (auto& [type, expected] : written) {
        SCOPED_TRACE(gf_paramTableName(type));
        ParamKeyList& list = buffer[type];
        ASSERT_EQ(list.size(), 1u);
        // Imported with no decisions, which is enough here: those concern keys the library already
        // holds. The sets move into the library, and the list is empty afterwards.
        fresh->importParams(list, type, {});
        EXPECT_TRUE(list.empty());
        const Parameter* read = fresh->find(type, expected.first);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(rowOf(*read), expected.second);
    }
    // The import went into the fresh library as well.
    fresh->reloadAll();
    // Looked up again after the reload, so the rows compared now come from the database and not
    // from the objects that were imported.
    for (auto& [type, expected] : written) {
        const Parameter* reloaded = fresh->find(type, expected.first);
        ASSERT_NE(reloaded, nullptr) << type;
        EXPECT_EQ(rowOf(*reloaded), expected.second) << type;
    }
}

TEST_F(ParamLibrary, ImportFollowsTheDecisions)
{
    for (const char* name : {"keep", "swap"})
        ASSERT_TRUE(m_lib->addParam(bench(QString::fromLatin1(name), 1.f).get(), false));
    ParamKeyList incoming;
    for (const char* name : {"keep", "swap", "new"})
        incoming.append(name, bench(QString::fromLatin1(name), 9.f));
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    // A decision pairs a held key with whether to replace its set. For keep it is no; swap stands
    // here twice and the first entry, yes, wins. The key new is not held and needs no decision.
    m_lib->importParams(incoming, WorkBench, {{"keep", false}, {"swap", true}, {"swap", false}});
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));
    EXPECT_TRUE(incoming.empty());
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "keep"))->sizeX, 1.f);
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "swap"))->sizeX, 9.f);
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "new"))->sizeX, 9.f);
    // The replaced set keeps its place between the others, and the new one comes last.
    EXPECT_EQ(rowsOf(libPath(), "WorkBench"),
              "keep|" + hexOf(configOf(*bench("keep", 1.f))) + "\nswap|" + hexOf(configOf(*bench("swap", 9.f))) +
                  "\nnew|" + hexOf(configOf(*bench("new", 9.f))) + "\n");

    // Only held keys and no decision: nothing changes, the signal says so.
    incoming.append("swap", bench(QStringLiteral("swap"), 5.f));
    m_lib->importParams(incoming, WorkBench, {});
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, false}}));
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "swap"))->sizeX, 9.f);
    // The call before has used up the list, and importing an empty list gives no signal, unlike a
    // list whose sets were all passed over.
    m_lib->importParams(incoming, WorkBench, {});
    EXPECT_TRUE(emitted(spy).empty());
}

TEST_F(ParamLibrary, ProjectSetsComeAndGoWithTheirProject)
{
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("Plate A"), 1.f).get(), false));
    const QString project = path(QStringLiteral("job.pjf"));
    ParamKeyList plates;
    // The file holds ordinary keys without a mark; the # is put in front when the project is
    // imported.
    plates.append("plate,a", bench(QStringLiteral("Plate A"), 7.f));
    plates.append("plate,b", bench(QStringLiteral("Plate B"), 8.f));
    ASSERT_TRUE(plates.saveToDatabase(WorkBench, project));
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    // With no project set held this must stay silent: the one signal checked below belongs to the
    // import.
    m_lib->removeProjectParams();
    ASSERT_TRUE(m_lib->importProjectParams(WorkBench, project));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));
    const Parameter* imported = m_lib->find(WorkBench, "#plate,a");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->projectFlag, 1);
    EXPECT_EQ(static_cast<const BenchParam*>(imported)->sizeX, 7.f);
    // The library's own Plate A keeps size 1 beside the project's with size 7, because the # makes
    // their keys differ.
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "plate,a"))->sizeX, 1.f);
    ParamNameList out;
    m_lib->listNames(out, WorkBench);
    EXPECT_EQ(textsOf(out), (QStringList{"Plate A", "prj#Plate A", "prj#Plate B"}));
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "plate,a\n#plate,a\n#plate,b\n");

    // Again: the held project sets are replaced, none added.
    ASSERT_TRUE(m_lib->importProjectParams(WorkBench, project));
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, false}}));
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "plate,a\n#plate,a\n#plate,b\n");

    // A reload brings them back with their flag.
    m_lib->reloadAll();
    // The reload itself signals, which is not the subject here; clearing the spy keeps the later
    // check to the removal alone.
    spy.clear();
    ASSERT_NE(m_lib->find(WorkBench, "#plate,b"), nullptr);
    EXPECT_EQ(m_lib->find(WorkBench, "#plate,b")->projectFlag, 1);

    m_lib->removeProjectParams();
    // Two sets go, but there is one signal for the type.
    EXPECT_EQ(emitted(spy), (Emissions{{WorkBench, true}}));
    m_lib->listNames(out, WorkBench);
    EXPECT_EQ(keysOf(out), Keys{"plate,a"});
    // The rows are deleted from the file too, so project sets do not come back with the next load.
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "plate,a\n");

    // A project without slice plans imports none.
    EXPECT_FALSE(m_lib->importProjectParams(SlicePlan, project));
    EXPECT_TRUE(emitted(spy).empty());
}

TEST_F(ParamLibrary, MergeAddsOnlyWhatTheLibraryLacks)
{
    ASSERT_TRUE(m_lib->addParam(material(QStringLiteral("m1"), 1.f).get(), false));
    const QString file = path(QStringLiteral("job.pjf"));
    ParamKeyList materials;
    materials.append("m1", material(QStringLiteral("m1"), 5.f));
    materials.append("m2", material(QStringLiteral("m2"), 6.f));
    ASSERT_TRUE(materials.saveToDatabase(Material, file));
    QSignalSpy spy(m_lib, &ParamLibManager::updated);

    // Without the table nothing changes and nothing is said.
    const std::string library = sqlite(libPath(), ".dump");
    // The file has a Material table but none for slice plans. A merge looks at the type it was
    // asked for and must not bring m2 in, as the checks below show.
    m_lib->mergeFromFile(SlicePlan, file);
    EXPECT_TRUE(emitted(spy).empty());
    EXPECT_EQ(sqlite(libPath(), ".dump"), library);
    EXPECT_EQ(m_lib->find(Material, "m2"), nullptr);

    m_lib->mergeFromFile(Material, file);
    EXPECT_EQ(emitted(spy), (Emissions{{Material, true}}));
    // The held m1 keeps density 1 although the file offers 5; a merge replaces nothing and asks
    // nobody.
    EXPECT_EQ(static_cast<MaterialParam*>(m_lib->find(Material, "m1"))->density, 1.f);
    EXPECT_EQ(static_cast<MaterialParam*>(m_lib->find(Material, "m2"))->density, 6.f);
    EXPECT_EQ(idsOf(libPath(), "Material"), "m1\nm2\n");

    m_lib->mergeFromFile(Material, file);
    // False, as both sets are held by now and the list of keys did not grow.
    EXPECT_EQ(emitted(spy), (Emissions{{Material, false}}));
}

TEST_F(ParamLibrary, MemoryChangesOnlyAfterTheDatabaseDid)
{
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("held"), 1.f).get(), false));
    QSignalSpy spy(m_lib, &ParamLibManager::updated);
    auto changed = bench(QStringLiteral("held"), 2.f);

    // The library cannot be opened.
    BufferSettings::instance().lib_db = path(QStringLiteral("no/such/param.db"));
    EXPECT_FALSE(m_lib->addParam(bench(QStringLiteral("new")).get(), true));
    EXPECT_FALSE(m_lib->updateParam(changed.get(), true));
    EXPECT_FALSE(m_lib->removeParam(WorkBench, "held"));
    // Back to the real library before the checks, which then show that the failed calls left
    // memory as it was.
    BufferSettings::instance().lib_db = libPath();
    EXPECT_EQ(m_lib->find(WorkBench, "new"), nullptr);
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "held"))->sizeX, 1.f);

    // The database refuses the statement.
    sqlite(libPath(), "ALTER TABLE WorkBench RENAME TO Old; CREATE TABLE WorkBench(id TEXT CHECK(id<>'new'), config TEXT);"
                      "INSERT INTO WorkBench SELECT * FROM Old; DROP TABLE Old;");
    EXPECT_FALSE(m_lib->addParam(bench(QStringLiteral("new")).get(), true));
    EXPECT_EQ(m_lib->find(WorkBench, "new"), nullptr);
    // Another program removed the row: the update changes no row, so memory stays too.
    sqlite(libPath(), "DELETE FROM WorkBench WHERE id='held';");
    // The statement itself succeeds but touches no row; that has to count as failure, or memory
    // would show a set of size 2 that the file does not have.
    EXPECT_FALSE(m_lib->updateParam(changed.get(), true));
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "held"))->sizeX, 1.f);
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "");
    sqlite(libPath(), "DROP TABLE WorkBench;");
    EXPECT_FALSE(m_lib->updateParam(changed.get(), true));
    EXPECT_EQ(static_cast<BenchParam*>(m_lib->find(WorkBench, "held"))->sizeX, 1.f);
    // With the table gone the delete fails, so the set stays in memory, unlike the removal of a
    // missing row from a table that exists.
    EXPECT_FALSE(m_lib->removeParam(WorkBench, "held"));
    EXPECT_NE(m_lib->find(WorkBench, "held"), nullptr);
    EXPECT_TRUE(emitted(spy).empty());

    // A set that its type's class refuses writes nothing.
    Parameter plain(SlicePlan);
    plain.name = QStringLiteral("plain");
    EXPECT_FALSE(m_lib->addParam(&plain, true));
    // The refusal comes before anything is written: not even the empty table is made.
    EXPECT_EQ(sqlite(libPath(), "SELECT count(*) FROM sqlite_master WHERE name='SlicePlan';"), "0\n");
}

// A parameter file whose table is a recursive view (rows without end) or that carries a trigger
// reads as no parameter file, at once.
TEST_F(ParamLibrary, ParameterFilesWithViewsOrTriggersAreRefused)
{
    // The view has the right name and columns, so checking just those would accept it, and reading
    // its rows would not end. In the second file the table itself is in order and the trigger
    // alone is the reason to refuse it.
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"view.mpf", "CREATE VIEW Material AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                     "SELECT 'm' || x AS id, 'density=2' AS config FROM c;"},
        {"trigger.mpf", "CREATE TABLE Material(id TEXT, config TEXT); INSERT INTO Material VALUES('m1', 'density=2');"
                        "CREATE TRIGGER t AFTER DELETE ON Material BEGIN SELECT 1; END;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name));
        sqlite(file, QString::fromLatin1(c.sql));
        ParamTypeMap buffer;
        EXPECT_FALSE(buffer.readFile(file));
        EXPECT_TRUE(buffer.empty());
        // Exporting into it would run the trigger: it is left as it was.
        const std::string before = sqlite(file, ".dump");
        // The set has to be held, since an export with nothing to write answers true without
        // touching the file and would prove nothing.
        ASSERT_TRUE(m_lib->addParam(material(QStringLiteral("m9"), 2.f).get(), false));
        EXPECT_FALSE(m_lib->exportParam(Material, "m9", file));
        EXPECT_EQ(sqlite(file, ".dump"), before);
        // Removed again so that the next case can add the same key.
        ASSERT_TRUE(m_lib->removeParam(Material, "m9"));
    }
}

TEST_F(ParamLibrary, TheManagerTakesItsProjectSetsAlongWhenDeleted)
{
    ParamKeyList plates;
    plates.append("p", bench(QStringLiteral("P")));
    const QString project = path(QStringLiteral("job.pjf"));
    ASSERT_TRUE(plates.saveToDatabase(WorkBench, project));
    ASSERT_TRUE(m_lib->addParam(bench(QStringLiteral("own")).get(), false));

    // The manager of SetUp must go first, so that the next call makes a new one under the given
    // parent.
    delete m_lib;
    ParamLibManager* owned = nullptr;
    {
        // At the closing brace the parent is destroyed and, by Qt's rules of ownership, deletes
        // the manager as its child.
        QObject parent;
        owned = ParamLibManager::instance(&parent);
        EXPECT_EQ(owned->parent(), &parent);
        EXPECT_EQ(ParamLibManager::instance(), owned);
        ASSERT_TRUE(owned->importProjectParams(WorkBench, project));
        EXPECT_EQ(idsOf(libPath(), "WorkBench"), "own\n#p\n");
    }
    // The manager's destructor took the project row out of the file, while the library's own set
    // stayed.
    EXPECT_EQ(idsOf(libPath(), "WorkBench"), "own\n");
    // A new manager follows the one its parent deleted.
    ParamLibManager* next = ParamLibManager::instance();
    // instance must notice that the last manager is gone even though a parent deleted it; a stale
    // pointer would be returned here otherwise.
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->parent(), nullptr);
    EXPECT_EQ(next->find(WorkBench, "#p"), nullptr);
}
