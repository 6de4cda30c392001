/*
 * Keeps the machine timings and turns jump counts and scan lengths per layer into a print time.
 * One key table covers the timings and a second adds the spreading mode, so the timings can also
 * be stored alone. The estimate adds up milliseconds, with scanSeconds giving the scan time of a
 * layer, and converts to seconds at the end.
 */
#include "params/TimingParam.h"

#include "params/ParamKeys.h"

#include <algorithm>

namespace {

const auto timesKeys = [](auto& r, auto& v) {
    // 65535 is the ceiling of the uint16_t fields for the jump speed and both spreading times.
    v.integer("jump_speed", r.jump_speed, 2000, {100, 65535});
    v.integer("first_pave", r.first_pave, 2000, {100, 65535});
    v.integer("second_pave", r.second_pave, 1500, {100, 65535});
    v.integer("scan_delay", r.scan_delay, 0, {0, 999999});
    v.real("scan_coeff", r.scan_coeff, 2000.f, {0.1, 100000});
    v.real("precision", r.precision, 1.f, {0.1, 9.9});
    v.real("jump_delay", r.jump_delay, 0.f, {0.0, 9.999});
};

const auto timingKeys = [](auto& r, auto& v) {
    timesKeys(r, v);
    v.integer("pave_mode", r.pave_mode, 0);
};

} // namespace

namespace bvk {

TimingParam::TimingParam() : Parameter(TimeEstimate)
{
    readDefaults();
}

LAM_PARAM_SET_KEYS(TimingParam, Parameter, timingKeys)

void TimingParam::writeTimes(KeyValueConfig& config, const std::string& prefix) const
{
    gf_writeKeys(*this, config, prefix, timesKeys);
}

void TimingParam::readTimes(KeyValueConfig& config, const std::string& prefix)
{
    gf_readKeys(*this, config, prefix, timesKeys);
}

void TimingParam::assignTimes(const TimingParam& other)
{
    gf_assignOwnFields(*this, other);
}

double TimingParam::scanSeconds(const LayerScanStats& stats) const
{
    // With scan_coeff 2000 and jump_delay 0.5, a scan_length of 1.5 and 10 jumps give 3000 + 5 =
    // 3005 ms.
    return double(scan_coeff) * stats.scan_length + double(float(stats.jumps) * jump_delay);
}

int32_t TimingParam::estimateSeconds(const std::map<int32_t, LayerScanStats>& input, int32_t first,
                                     int32_t last) const
{
    double sum = 0.0;
    int64_t held = 0;
    // Layer numbers missing from the map add nothing, and a first greater than last gives 0.
    for (auto it = input.lower_bound(first); it != input.end() && it->first <= last; ++it) {
        sum += double(first_pave);
        double second = 0.0;
        // Modes other than 0, 1 and 2 leave second at 0, so the scan time alone counts for them.
        if (pave_mode == 0 || pave_mode == 2) {
            second = double(second_pave);
        } else if (pave_mode == 1) {
            // Every other layer that is printed, counted from the first held.
            ++held;
            second = held % 2 == 1 ? double(second_pave) : 0.0;
        }
        sum += std::max(scanSeconds(it->second), second);
        sum += double(std::max<int32_t>(scan_delay, 50));
    }
    // The cast drops the fraction. With the default settings one layer of scan_length 2 takes 2000
    // + max(4000, 1500) + 50 = 6050 ms, hence 6 seconds.
    return int32_t(double(precision) * sum * 0.001);
}

} // namespace bvk

QString gf_timingParamLabel(int index)
{
    static const char* const labels[] = {
        QT_TRANSLATE_NOOP("QObject", "每层额外延时"), QT_TRANSLATE_NOOP("QObject", "第一阶段铺粉"),
        QT_TRANSLATE_NOOP("QObject", "第二阶段铺粉"), QT_TRANSLATE_NOOP("QObject", "单次跳转延时"),
        QT_TRANSLATE_NOOP("QObject", "误差校正系数"), QT_TRANSLATE_NOOP("QObject", "平均扫描系数"),
        QT_TRANSLATE_NOOP("QObject", "平均跳转速度"), QT_TRANSLATE_NOOP("QObject", "铺粉方式"),
    };
    return gf_translatedLabel(labels, index);
}
