// The parameter combo and its helpers against a temporary library.

#include "ParamDialogHarness.h"

#include "params/BenchParam.h"
#include "params/DeviceParam.h"
#include "params/MaterialParam.h"
#include "ui/kit/FormWalkers.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

using namespace params_test;

namespace {

// Fixture for combos that list the sets of a library. The tests change the library directly and
// watch, through the activated signal, when a combo refills or reports its choice.
class ParamCombo : public TempLibraryTest {
protected:

    // Adds a set with default values under the name and returns the object the library finds for
    // its type and row key, not the local one, which is gone when the function returns.
    template <class Set>
    Set* addSet(const QString& name)
    {
        Set set;
        set.name = name;
        EXPECT_TRUE(m_lib->addParam(&set, true));
        return static_cast<Set*>(m_lib->find(set.type, set.rowKey()));
    }
    static QStringList texts(const QComboBox& combo)
    {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            out << combo.itemText(i);
        return out;
    }

    // A member, so it is in place for the whole test and no message of the library or the dialog
    // has to be answered by hand.
    ScriptedDialogAnswers m_quiet;
};

TEST_F(ParamCombo, AddsRefillKeepingTheChoiceAndContentUpdatesRefillOnlyPlatforms)
{
    addSet<bvk::MaterialParam>(QStringLiteral("TC4"));
    addSet<bvk::BenchParam>(QStringLiteral("B1"));
    ParamComboxUI materials, benches, unbound;
    EXPECT_EQ(unbound.paramType(), 20);
    EXPECT_EQ(unbound.count(), 0);
    // QComboBox emits activated by itself on user choices only, so what is counted here are the
    // combo's own announcements. The spy comes before the first setParamType to catch that fill
    // too.
    QSignalSpy materialSpy(&materials, QOverload<int>::of(&QComboBox::activated));
    materials.setParamType(Material, false);
    EXPECT_EQ(materialSpy.count(), 1);
    benches.setParamType(WorkBench, false);
    EXPECT_EQ(materials.toolTip(), QStringLiteral("TC4"));
    materialSpy.clear();

    addSet<bvk::MaterialParam>(QStringLiteral("316L"));
    // The later 316L is listed first, which moves TC4 from index 0 to 1. The choice has to be kept
    // by set, not by index.
    EXPECT_EQ(texts(materials), (QStringList{QStringLiteral("316L"), QStringLiteral("TC4")}));
    EXPECT_EQ(materials.currentText(), QStringLiteral("TC4"));
    EXPECT_EQ(materialSpy.count(), 1);
    EXPECT_EQ(materials.currentParam()->name, QStringLiteral("TC4"));

    // Created after the platform combo was filled, and the other spy is cleared next, so both
    // count nothing but the updates that follow.
    QSignalSpy benchSpy(&benches, QOverload<int>::of(&QComboBox::activated));
    materialSpy.clear();
    bvk::MaterialParam changed;
    changed.name = QStringLiteral("TC4");
    ASSERT_TRUE(m_lib->updateParam(&changed, true));
    bvk::BenchParam bench;
    bench.name = QStringLiteral("B1");
    ASSERT_TRUE(m_lib->updateParam(&bench, true));
    EXPECT_EQ(materialSpy.count(), 0);
    EXPECT_EQ(benchSpy.count(), 1);

    // The same type again, unforced, on a filled list: nothing.
    materials.setParamType(Material, false);
    EXPECT_EQ(materialSpy.count(), 0);
    materials.setParamType(Material, true);
    EXPECT_EQ(materialSpy.count(), 1);
}

TEST_F(ParamCombo, QualifierRulesOfTheQualifiedTypes)
{
    // The part after @ is the qualifier. It decides whether a set is listed, and the list shows
    // just the part before it: M1@316L&30 appears as M1.
    addSet<bvk::DeviceParam>(QStringLiteral("M1@316L&30"));
    addSet<bvk::DeviceParam>(QStringLiteral("M2@316L&20"));
    addSet<bvk::DeviceParam>(QStringLiteral("Plain"));
    addSet<bvk::MaterialParam>(QStringLiteral("316L"));
    ParamComboxUI devices, materials;
    devices.setParamType(PrintDevice, true);
    // An empty qualifier lists the sets without one.
    EXPECT_EQ(texts(devices), QStringList{QStringLiteral("Plain")});

    QSignalSpy spy(&devices, QOverload<int>::of(&QComboBox::activated));
    // The order matters: what a step does depends on the qualifier and the list left by the one
    // before. Repeating 316L&30 is silent because the list is filled, repeating 316L&40 is not
    // because it is empty.
    const struct {
        const char* qualifier;
        bool force;
        int emitted;
        const char* listed;
    } steps[] = {
        {"316L&30", false, 1, "M1"}, // another qualifier: always
        {"316L&30", false, 0, "M1"}, // same, filled, unforced: nothing
        {"316L&30", true, 1, "M1"},  // forced
        {"316L&20", false, 1, "M2"},
        {"316L&40", false, 1, ""},
        {"316L&40", false, 1, ""}, // same but empty: re-synced
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.qualifier) + (s.force ? " forced" : ""));
        // Cleared before each step, so emitted is the count of that step alone.
        spy.clear();
        devices.setQualifier(QString::fromUtf8(s.qualifier), s.force);
        EXPECT_EQ(spy.count(), s.emitted);
        EXPECT_EQ(devices.currentText(), QString::fromUtf8(s.listed));
    }
    // The last step leaves an empty list, and there both the parameter and the key must come back
    // empty.
    EXPECT_EQ(devices.currentParam(), nullptr);
    EXPECT_EQ(gf_comboItemKey(&devices), std::string());

    // Unqualified types ignore the qualifier.
    materials.setQualifier(QStringLiteral("316L&30"), true);
    materials.setParamType(Material, true);
    EXPECT_EQ(texts(materials), QStringList{QStringLiteral("316L")});

    devices.setQualifier(QStringLiteral("316L&20"), false);
    // The key keeps the qualifier although the list shows only M2, and it is in lower case.
    EXPECT_EQ(gf_comboItemKey(&devices), "m2@316l&20");
    std::string key;
    // This form writes into the caller's string and returns a reference to it. Index 5 lies
    // outside the one-entry list, so the string ends up empty.
    EXPECT_EQ(&gf_comboItemKey(&devices, key, 5), &key);
    EXPECT_TRUE(key.empty());
}

TEST_F(ParamCombo, SelectKeyAndItsNulls)
{
    addSet<bvk::MaterialParam>(QStringLiteral("A"));
    // Kept to check that selectKey returns the very object held by the library.
    bvk::Parameter* b = addSet<bvk::MaterialParam>(QStringLiteral("B"));
    ParamComboxUI combo;
    combo.setParamType(Material, true);
    QSignalSpy spy(&combo, QOverload<int>::of(&QComboBox::activated));
    // Keys are in lower case, so "b" finds B. With false the choice changes without a signal.
    EXPECT_EQ(combo.selectKey("b", false), b);
    EXPECT_EQ(combo.currentText(), QStringLiteral("B"));
    EXPECT_EQ(spy.count(), 0);
    // An unknown key returns null and leaves B chosen, but with true the signal is still sent.
    EXPECT_EQ(combo.selectKey("gone", true), nullptr);
    EXPECT_EQ(combo.currentText(), QStringLiteral("B"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(combo.selectKey(std::string(), false), nullptr);
}

TEST(ParamComboHelpers, CopyItemsTagsAndThicknessBox)
{
    QComboBox source, target;
    source.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    source.setCurrentIndex(1);
    // The wanted text goes in and comes back. "c" exists and is chosen; "zz" does not, so the
    // current entry of the source, "b", is chosen and written back into wanted.
    const struct {
        const char* wanted;
        const char* result;
    } cases[] = {{"c", "c"}, {"zz", "b"}};
    for (const auto& c : cases) {
        QString wanted = QString::fromUtf8(c.wanted);
        gf_copyComboItems(&source, &target, wanted);
        EXPECT_EQ(wanted, QString::fromUtf8(c.result));
        EXPECT_EQ(target.currentText(), QString::fromUtf8(c.result));
        // Still three after the second round: the target is refilled, not appended to.
        EXPECT_EQ(target.count(), 3);
        EXPECT_FALSE(target.itemData(0).isValid());
    }
    QComboBox empty;
    EXPECT_EQ(gf_comboItemKey(&empty), std::string());

    QToolButton button;
    gf_setParamTag(&button, 9);
    EXPECT_EQ(button.property("param_tag"), QVariant(9));

    // The setting is in micrometres and the box in millimetres, so 45 must show as 0.045. The unit
    // in the label has to change along with it.
    SliceSettings::instance().thickness = 45;
    QLabel label(QString::fromUtf8("切片层厚|μm"));
    QDoubleSpinBox box;
    gf_setupThicknessBox(&label, &box);
    EXPECT_EQ(label.text(), QString::fromUtf8("切片层厚|mm"));
    // Three decimals make one micrometre, 0.001, the smallest step the box can show, which is also
    // its minimum.
    EXPECT_EQ(box.decimals(), 3);
    EXPECT_DOUBLE_EQ(box.minimum(), 0.001);
    EXPECT_DOUBLE_EQ(box.maximum(), 9.999);
    EXPECT_DOUBLE_EQ(box.singleStep(), 0.005);
    EXPECT_DOUBLE_EQ(box.value(), 0.045);
}

TEST_F(ParamCombo, BoundButtonOpensTheDialogOnTheChosenSet)
{
    addSet<bvk::MaterialParam>(QStringLiteral("A"));
    addSet<bvk::MaterialParam>(QStringLiteral("B"));
    ParameterDialogUI* dialog = ParameterDialogUI::instance(nullptr);
    // Created as a child of the dialog, so the delete at the end of the test destroys it as well.
    auto* view = new MaterialParamViewUI(dialog);
    dialog->addParamView(view);
    dialog->show();
    QWidget form;
    auto* combo = new ParamComboxUI(&form);
    auto* button = new QToolButton(&form);
    // This one call tags the button with the type, fills the combo and connects the click, as the
    // checks below show.
    gf_bindParamButton(button, combo, Material);
    EXPECT_EQ(button->property("param_tag").toInt(), int(Material));
    EXPECT_EQ(combo->count(), 2);
    // The second entry is chosen on purpose: a dialog that ignored the combo and stayed on its
    // first set, A, would fail.
    combo->setCurrentIndex(1);
    button->click();
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("cmb_param"))->currentText(), QStringLiteral("B"));
    EXPECT_EQ(view->workingParam()->name, QStringLiteral("B"));
    delete dialog;
}

} // namespace
