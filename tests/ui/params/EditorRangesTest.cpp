// Values read from parameter files are checked as the editors check typed ones: for every spin
// box of the parameter views below, the value the view saves with the box at its minimum
// (maximum) is what a file holding -1000000000 (1000000000) for that key reads as. Boxes whose
// range follows another box, and keys an edit of the box changes besides its own, are left out.

#include "../kit/KitTestApp.h"

#include "foundation/KeyValueConfig.h"
#include "params/Parameter.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/BenchParamViewUI.h"
#include "ui/params/DeviceParamViewUI.h"
#include "ui/params/DlpGooParamViewUI.h"
#include "ui/params/HollowParamViewUI.h"
#include "ui/params/MaterialParamViewUI.h"
#include "ui/params/RebarParamViewUI.h"
#include "ui/params/ScaffoldParamViewUI.h"
#include "ui/params/TimingParamViewUI.h"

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

void rangeTestCheckView(ParamViewUI_Interface& view, const std::vector<std::string>& skip)
{
    const int type = view.paramType();
    std::unique_ptr<bvk::Parameter> defaults(bvk::createParameter(type));
    defaults->resetDefaults();
    view.loadParam(defaults.get());
    ASSERT_TRUE(view.saveParam());
    const RangeTestValues base = rangeTestValues(*view.workingParam());
    // A default beside the editor's range stays readable: the range a file meets reaches it.
    const RangeTestValues raw = rangeTestValues(*defaults);
    int compared = 0;
    for (QAbstractSpinBox* box : view.findChildren<QAbstractSpinBox*>()) {
        auto* spin = qobject_cast<QSpinBox*>(box);
        auto* dspin = qobject_cast<QDoubleSpinBox*>(box);
        if ((!spin && !dspin) || box->isReadOnly() ||
            std::find(skip.begin(), skip.end(), box->objectName().toStdString()) != skip.end())
            continue;
        for (bool high : {false, true}) {
            view.loadParam(defaults.get());
            if (spin)
                spin->setValue(high ? spin->maximum() : spin->minimum());
            else
                dspin->setValue(high ? dspin->maximum() : dspin->minimum());
            if (!view.saveParam())
                continue;
            const RangeTestValues now = rangeTestValues(*view.workingParam());
            std::vector<size_t> keys;
            for (size_t i = 0; i < now.size() && i < base.size(); ++i) {
                if (now[i].second != base[i].second)
                    keys.push_back(i);
            }
            // Only a box whose edit changes one key speaks for that key's range.
            if (keys.size() != 1)
                continue;
            const size_t k = keys.front();
            const QByteArrayList editor = rangeTestChanged(now[k].second, base[k].second);
            const QByteArrayList file = rangeTestFileValue(type, base, now[k].first, high ? "1000000000" : "-1000000000").split(',');
            SCOPED_TRACE(box->objectName().toStdString() + " -> " + now[k].first.toStdString() + (high ? " max" : " min"));
            ASSERT_EQ(editor.size(), file.size());
            const QByteArrayList defaultValues = raw[k].second.split(',');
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
    }
    EXPECT_GT(compared, 0) << "no box of the view was compared";
}

} // namespace

TEST(EditorRanges, FilesAreCheckedAsTheEditorsCheckTypedValues)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ParamViewUI_Interface>()> make;
        std::vector<std::string> skip; // boxes whose range follows another box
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
    };
    // A save at a box's end may warn; the warnings are answered, questions refused.
    ScriptedDialogAnswers quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ParamViewUI_Interface> view = c.make();
        rangeTestCheckView(*view, c.skip);
    }
}
