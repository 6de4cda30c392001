#pragma once

#include <cstdint>

// Application scenarios: the stored values of the ui setting "dest_appl" (UiSettings::dest_appl,
// SettingsSnapshot::destAppl, SliceCutOptions::dest_appl).
enum AppScenario : int8_t {
    kScenarioEducation = 0,
    kScenarioDental = 1,
    kScenarioIndustry = 2,
    kScenarioShoeMoulds = 3,
};
