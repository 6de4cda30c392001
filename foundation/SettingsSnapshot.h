#pragma once

// The settings records (GlSettings, SliceSettings, BufferSettings, ...) belong to the GUI thread:
// it reads and edits them. Code that may run on any thread reads this snapshot instead, and a
// job takes one copy when it starts, so that it sees one consistent set of values throughout.

#include <QString>

#include <cstdint>

struct SettingsSnapshot {
    QString bufferDir;          // BufferSettings::dir
    QString zipProgram;         // BufferSettings::exe_7z
    int32_t layerThickness = 0; // SliceSettings::thickness, micrometres
    int32_t colorMode = 0;      // SliceSettings::view
    int8_t destAppl = 0;        // UiSettings::dest_appl, an AppScenario
    QString jobDir;             // SliceSettings::jobDir
    bool writeSafe = false;     // SliceSettings::write_safe
    int32_t cacheDays = 7;      // BufferSettings::days
    int32_t cacheStorage = 5;   // BufferSettings::storage, GiB
};

// Copies the records into the snapshot every thread reads from then on (GUI thread). The
// settings-file functions and BufferSettings::setDir publish on their own; code that edits one
// of the fields above directly publishes after the edit.
void gf_publishSettings();
// The last published values (those the records hold at entry before the first publish); safe
// from any thread.
SettingsSnapshot gf_settingsSnapshot();
