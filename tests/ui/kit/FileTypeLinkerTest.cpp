/*
 * Checks how file kinds are linked to the program and handed back, using an in-memory store in
 * place of the registry. A check box carries the request: its text is the extension, its tooltip
 * the description, its "index" property the icon number and its checked state the wish to link or
 * withdraw. The link() helper passes such a box to applyLink, and value() and names() read the
 * result back from the store's nested map of keys, names and values. Tests that need an earlier
 * owner write it into that map first.
 */
#include "ui/kit/FileTypeLinker.h"

#include "KitTestApp.h"

#include <QCheckBox>

#include <memory>

namespace {

const QString kProgram = QStringLiteral("C:\\Program Files\\Laminora\\Laminora6.exe");

QString key(const char* path)
{
    // Paths in the tests are relative to this root, so ".stl" stands for HKEY_CLASSES_ROOT\.stl.
    return QStringLiteral("HKEY_CLASSES_ROOT\\") + QLatin1String(path);
}

// A link check box as the settings dock dresses it.
std::unique_ptr<QCheckBox> linkBox(const char* extension, const char* description, int index, bool checked)
{
    auto box = std::make_unique<QCheckBox>(QLatin1String(extension));
    box->setObjectName(QStringLiteral("ckb_link_") + QLatin1String(extension));
    box->setToolTip(QLatin1String(description));
    box->setProperty("index", index);
    box->setChecked(checked);
    return box;
}

class FileTypeLinkerMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto store = std::make_unique<MemoryLinkStore>();
        // The pointer is taken before the store moves into the linker. The linker owns it from
        // then on, so m_store is valid only while m_linker lives.
        m_store = store.get();
        m_linker = std::make_unique<FileTypeLinker>(QStringLiteral("laminora"), std::move(store));
    }
    bool link(const char* extension, bool checked, int index = 1)
    {
        // A new box is built for each call, so the only state carried from one link to the next is
        // in the linker and its store.
        auto box = linkBox(extension, "STL mesh", index, checked);
        return m_linker->applyLink(box.get(), kProgram);
    }
    QString value(const char* path, const char* name = "Default") const
    {
        return m_store->keys.value(key(path)).value(QLatin1String(name), QStringLiteral("<none>"));
    }
    QStringList names(const char* path) const { return m_store->keys.value(key(path)).keys(); }

    MemoryLinkStore* m_store = nullptr;
    std::unique_ptr<FileTypeLinker> m_linker;
};

TEST_F(FileTypeLinkerMemory, LinkingAKindWithoutDefaultTakesItOnce)
{
    EXPECT_TRUE(link("stl", true, 1));
    EXPECT_EQ(value(".stl"), QStringLiteral("brenvik.laminora.stl"));
    EXPECT_EQ(names(".stl\\OpenWithProgIds"), QStringList{"brenvik.laminora.stl"});
    // The open-with list holds its data in the value names; the value itself is empty.
    EXPECT_EQ(value(".stl\\OpenWithProgIds", "brenvik.laminora.stl"), QString());
    EXPECT_EQ(value("brenvik.laminora.stl"), QStringLiteral("STL mesh"));
    EXPECT_EQ(value("brenvik.laminora.stl\\DefaultIcon"), kProgram + QStringLiteral(",1"));
    // Quoted, so that the blank in the program path does not split it.
    EXPECT_EQ(value("brenvik.laminora.stl\\shell\\open\\command"), QLatin1Char('"') + kProgram + QStringLiteral("\" \"%1\""));

    // Linking again must change nothing. In particular, the program's own id must not be treated
    // as an earlier owner.
    const auto before = m_store->keys;
    EXPECT_TRUE(link("stl", true, 1));
    EXPECT_EQ(m_store->keys, before);
}

TEST_F(FileTypeLinkerMemory, AnotherOwnerIsListedAndGetsTheKindBack)
{
    // Other.stl is the default but is missing from the open-with list. Linking has to add it
    // there, or the later withdrawal would have no record of it.
    m_store->keys[key(".stl")]["Default"] = QStringLiteral("Other.stl");
    m_store->keys[key(".stl\\OpenWithProgIds")]["Viewer.stl"] = QString();

    EXPECT_TRUE(link("stl", true, 2));
    EXPECT_EQ(value(".stl"), QStringLiteral("brenvik.laminora.stl"));
    EXPECT_EQ(names(".stl\\OpenWithProgIds"), QStringList({"Other.stl", "Viewer.stl", "brenvik.laminora.stl"}));
    EXPECT_EQ(value("brenvik.laminora.stl\\DefaultIcon"), kProgram + QStringLiteral(",2"));

    // The registry lists names sorted: the first one that is not ours wins.
    EXPECT_TRUE(link("stl", false));
    EXPECT_EQ(value(".stl"), QStringLiteral("Other.stl"));
    // Withdrawing never deletes the own entries.
    EXPECT_EQ(names(".stl\\OpenWithProgIds"), QStringList({"Other.stl", "Viewer.stl", "brenvik.laminora.stl"}));
    EXPECT_EQ(value("brenvik.laminora.stl"), QStringLiteral("STL mesh"));
}

TEST_F(FileTypeLinkerMemory, UncheckedKindsAreHandedBackOnlyFromTheProgram)
{
    // A row gives the default and the open-with list before an unchecked box is applied, and the
    // default expected afterwards. For "ours with others" the default is the program's own, so it
    // passes to the first foreign name, A.stl. The list itself must come out unchanged.
    struct Case {
        const char* name;
        const char* current; // nullptr: no default
        QStringList openWith;
        const char* after;
    } const cases[] = {
        // No default: an empty one is written.
        {"no default", nullptr, {}, ""},
        // Ours with nobody else listed: handed to nobody, not kept.
        {"ours alone", "brenvik.laminora.stl", {"brenvik.laminora.stl"}, ""},
        {"ours with others", "brenvik.laminora.stl", {"A.stl", "brenvik.laminora.stl"}, "A.stl"},
        // The user's later choice of another program stays.
        {"another program's", "Other.stl", {"A.stl", "brenvik.laminora.stl"}, "Other.stl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so leftovers of the row before are dropped.
        m_store->keys.clear();
        // For nullptr no Default is written at all, which is a different start from an empty one.
        if (c.current)
            m_store->keys[key(".stl")]["Default"] = QLatin1String(c.current);
        for (const QString& name : c.openWith)
            m_store->keys[key(".stl\\OpenWithProgIds")][name] = QString();
        EXPECT_TRUE(link("stl", false));
        EXPECT_EQ(value(".stl"), QLatin1String(c.after));
        EXPECT_EQ(names(".stl\\OpenWithProgIds"), c.openWith);
        // An unchecked kind writes no description, icon or command.
        EXPECT_FALSE(m_store->keys.contains(key("brenvik.laminora.stl")));
        EXPECT_FALSE(m_store->keys.contains(key("brenvik.laminora.stl\\DefaultIcon")));
    }
}

TEST_F(FileTypeLinkerMemory, OpenKeysNamesTheKindAndDescribesCheckedOnes)
{
    auto checked = linkBox("lyf", "Layout", 3, true);
    // The returned name is a fixed prefix plus the extension. It comes back for checked and
    // unchecked boxes alike, but the description is written only for the checked one.
    EXPECT_EQ(m_linker->openKeys(checked.get()), QStringLiteral("brenvik.laminora.lyf"));
    EXPECT_EQ(value("brenvik.laminora.lyf"), QStringLiteral("Layout"));

    auto unchecked = linkBox("pjf", "Project", 3, false);
    EXPECT_EQ(m_linker->openKeys(unchecked.get()), QStringLiteral("brenvik.laminora.pjf"));
    EXPECT_FALSE(m_store->keys.contains(key("brenvik.laminora.pjf")));

    // Without an extension there is no kind to name: openKeys gives an empty string and applyLink
    // fails, even though the box is checked.
    auto empty = linkBox("", "Nothing", 0, true);
    EXPECT_EQ(m_linker->openKeys(empty.get()), QString());
    EXPECT_FALSE(m_linker->applyLink(empty.get(), kProgram));
    m_linker->release();
}

} // namespace
