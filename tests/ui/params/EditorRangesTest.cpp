// Values read from parameter files are checked as the editors check typed ones: for every spin
// box of every parameter view, the value the view saves with the box at its minimum (maximum) is
// what a file holding -1000000000 (1000000000) for that key reads as. Boxes whose range follows
// another box are named and left out; every other box must change exactly one key at one of its
// ends, so a box no file check speaks for fails instead of passing unseen.

#include "../kit/KitTestApp.h"

#include "foundation/KeyValueConfig.h"
#include "params/Parameter.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/BenchParamViewUI.h"
#include "ui/params/DeviceParamViewUI.h"
#include "ui/params/DlpGooParamViewUI.h"
#include "ui/params/HollowParamViewUI.h"
#include "ui/params/MaterialParamViewUI.h"
#include "ui/params/NettyParamViewUI.h"
#include "ui/params/PkflatParamViewUI.h"
#include "ui/params/PknestParamViewUI.h"
#include "ui/params/ProcessParamViewUI.h"
#include "ui/params/RebarParamViewUI.h"
#include "ui/params/ScaffoldParamViewUI.h"
#include "ui/params/ShoesParamViewUI.h"
#include "ui/params/StickParamViewUI.h"
#include "ui/params/TimingParamViewUI.h"
#include "ui/params/TreedParamViewUI.h"
#include "ui/params/TrussParamViewUI.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using RangeTestValues = std::vector<std::pair<QByteArray, QByteArray>>;

RangeTestValues rangeTestValues(const bvk::Parameter& set)
{
    KeyValueConfig config;
    set.writeConfig(config, std::string());
    RangeTestValues out;
    for (const KeyValueConfig::Entry& e : config.entries())
        out.emplace_back(e.first, e.second);
    return out;
}

// The value of key a fresh set reads from the defaults with key's list entries at value.
QByteArray rangeTestFileValue(int type, const RangeTestValues& defaults, const QByteArray& key, const char* value)
{
    QByteArray text;
    for (const auto& e : defaults) {
        QByteArray v = e.second;
        if (e.first == key) {
            QByteArrayList pieces = v.split(',');
            for (QByteArray& p : pieces) {
                if (!p.isEmpty())
                    p = value;
            }
            v = pieces.join(',');
        }
        text += e.first + "=" + v + "\n";
    }
    // As a row of a parameter file.
    std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
    std::vector<std::string> row{"key", text.toStdString()};
    set->loadRow(row);
    for (const auto& e : rangeTestValues(*set)) {
        if (e.first == key)
            return e.second;
    }
    return QByteArray();
}

// The entries of a list value that differ from the defaults', others left empty.
QByteArrayList rangeTestChanged(const QByteArray& value, const QByteArray& before)
{
    QByteArrayList now = value.split(','), was = before.split(',');
    for (int i = 0; i < now.size(); ++i) {
        if (i < was.size() && now[i] == was[i])
            now[i].clear();
    }
    return now;
}

// The keys whose values differ between two saves of the view.
std::vector<size_t> rangeTestChangedKeys(const RangeTestValues& now, const RangeTestValues& base)
{
    std::vector<size_t> keys;
    for (size_t i = 0; i < now.size() && i < base.size(); ++i) {
        if (now[i].second != base[i].second)
            keys.push_back(i);
    }
    return keys;
}

using RangeTestView = std::function<std::unique_ptr<ParamViewUI_Interface>()>;

// The values a fresh view saves for the type's defaults with its box number index set to its
// minimum or maximum (none: the save refused). Each edit gets its own view: some boxes narrow
// others' ranges for as long as the view lives.
RangeTestValues rangeTestSaved(const RangeTestView& make, const bvk::Parameter& defaults, int index, bool high, bool* hidden)
{
    const std::unique_ptr<ParamViewUI_Interface> view = make();
    view->loadParam(&defaults);
    if (index >= 0) {
        QAbstractSpinBox* box = view->findChildren<QAbstractSpinBox*>().at(index);
        *hidden = box->testAttribute(Qt::WA_WState_ExplicitShowHide) && box->isHidden();
        if (auto* spin = qobject_cast<QSpinBox*>(box))
            spin->setValue(high ? spin->maximum() : spin->minimum());
        else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(box))
            dspin->setValue(high ? dspin->maximum() : dspin->minimum());
    }
    if (!view->saveParam())
        return RangeTestValues();
    return rangeTestValues(*view->workingParam());
}

void rangeTestCheckView(const RangeTestView& make, const std::vector<std::string>& skip)
{
    const std::unique_ptr<ParamViewUI_Interface> view = make();
    const int type = view->paramType();
    std::unique_ptr<bvk::Parameter> defaults(bvk::createParameter(type));
    defaults->resetDefaults();
    bool hidden = false;
    const RangeTestValues base = rangeTestSaved(make, *defaults, -1, false, &hidden);
    ASSERT_FALSE(base.empty());
    // A default beside the editor's range stays readable: the range a file meets reaches it.
    const RangeTestValues raw = rangeTestValues(*defaults);
    const QList<QAbstractSpinBox*> boxes = view->findChildren<QAbstractSpinBox*>();
    for (int index = 0; index < boxes.size(); ++index) {
        QAbstractSpinBox* box = boxes[index];
        const std::string name = box->objectName().toStdString();
        if ((!qobject_cast<QSpinBox*>(box) && !qobject_cast<QDoubleSpinBox*>(box)) || box->isReadOnly() ||
            std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        SCOPED_TRACE(name);
        const RangeTestValues ends[2] = {rangeTestSaved(make, *defaults, index, false, &hidden),
                                         rangeTestSaved(make, *defaults, index, true, &hidden)};
        // The box's key: the one key an edit of the box changes. An end at the default changes
        // nothing and is judged by the key the other end changed.
        const std::vector<size_t> changed[2] = {rangeTestChangedKeys(ends[0], base), rangeTestChangedKeys(ends[1], base)};
        size_t key = base.size();
        for (const std::vector<size_t>& keys : changed) {
            if (keys.size() == 1)
                key = keys.front();
        }
        // A box the view hides and that changes nothing is bound to no key of this view.
        if (hidden && changed[0].empty() && changed[1].empty())
            continue;
        if (key == base.size()) {
            std::string keys;
            for (int high = 0; high < 2; ++high) {
                keys += high ? "; max:" : " min:";
                for (size_t k : changed[high])
                    keys += " " + base[k].first.toStdString();
            }
            ADD_FAILURE() << "no end of the box changes exactly one key; leave the box out with its reason." << keys;
            continue;
        }
        int compared = 0;
        for (bool high : {false, true}) {
            const RangeTestValues& now = ends[high];
            if (now.empty() || changed[high].size() > 1 || (changed[high].size() == 1 && changed[high].front() != key))
                continue;
            SCOPED_TRACE(base[key].first.toStdString() + (high ? " max" : " min"));
            const QByteArrayList file = rangeTestFileValue(type, base, base[key].first, high ? "1000000000" : "-1000000000").split(',');
            // A changed end compares the entries that changed; an end at the default, a single value.
            QByteArrayList editor = rangeTestChanged(now[key].second, base[key].second);
            if (changed[high].empty()) {
                if (editor.size() != 1)
                    continue;
                editor = QByteArrayList{now[key].second};
            }
            ASSERT_EQ(editor.size(), file.size());
            const QByteArrayList defaultValues = raw[key].second.split(',');
            for (int i = 0; i < editor.size(); ++i) {
                if (!editor[i].isEmpty()) {
                    double expected = editor[i].toDouble();
                    if (i < defaultValues.size())
                        expected = high ? std::max(expected, defaultValues[i].toDouble())
                                        : std::min(expected, defaultValues[i].toDouble());
                    EXPECT_NEAR(file[i].toDouble(), expected, 1e-6 * std::max(1.0, std::fabs(expected)))
                        << "file " << file[i].toStdString() << ", editor " << editor[i].toStdString();
                    ++compared;
                }
            }
        }
        EXPECT_GT(compared, 0) << "the box was not compared at either end";
    }
}

} // namespace

TEST(EditorRanges, FilesAreCheckedAsTheEditorsCheckTypedValues)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ParamViewUI_Interface>()> make;
        std::vector<std::string> skip; // boxes whose range follows another box or a check box
    };
    const Case cases[] = {
        {"bench", [] { return std::make_unique<BenchParamViewUI>(); }, {"spb_dimX", "spb_dimY"}},
        {"device", [] { return std::make_unique<DeviceParamViewUI>(); }, {}},
        {"material", [] { return std::make_unique<MaterialParamViewUI>(); }, {}},
        {"masked light", [] { return std::make_unique<DlpGooParamViewUI>(); }, {}},
        {"hollow", [] { return std::make_unique<HollowParamViewUI>(); }, {}},
        {"rebar", [] { return std::make_unique<RebarParamViewUI>(); }, {"spb_edges"}},
        {"scaffold", [] { return std::make_unique<ScaffoldParamViewUI>(); }, {}},
        {"timing", [] { return std::make_unique<TimingParamViewUI>(); }, {}},
        {"net", [] { return std::make_unique<NettyParamViewUI>(); }, {}},
        {"flat packing", [] { return std::make_unique<PkflatParamViewUI>(); }, {}},
        {"nest packing", [] { return std::make_unique<PknestParamViewUI>(); }, {}},
        // Fill angle edits the angle list too, outer offset the inner one, stitching error the
        // step; the overlap's maximum follows the field size. Skin reference and thin-wall widths
        // are saved only while their check box is on, shell thickness and fast area only after a
        // question the test refuses; the AI item's step is bound to no key.
        {"slice plan", [] { return std::make_unique<ProcessParamViewUI>(); },
         {"spb_fill_angle", "spb_outin", "spb_stit_err", "spb_scrp_pylap", "spb_refer", "spb_nrml_fast_area",
          "spb_shell_thick", "spb_step", "spb_thin_max", "spb_thin_min"}},
        {"shoes", [] { return std::make_unique<ShoesParamViewUI>(); }, {"spb_size", "spb_hole_wxy", "spb_side_wxy"}},
        {"stick", [] { return std::make_unique<StickParamViewUI>(); }, {}},
        // The node spacing sets both node lengths, whose ranges follow it.
        {"tree", [] { return std::make_unique<TreedParamViewUI>(); },
         {"spb_node_space", "spb_node_length", "spb_node_limit", "spb_stump_znum"}},
        // A connection thickness sets the connection limit; the leaf thickness, the connection's.
        {"truss", [] { return std::make_unique<TrussParamViewUI>(); }, {"spb_leaf_thick", "spb_link_thick"}},
    };
    // A save at a box's end may warn; the warnings are answered, questions refused.
    ScriptedDialogAnswers quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rangeTestCheckView(c.make, c.skip);
    }
}
