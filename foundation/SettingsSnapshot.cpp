/*
 * Keeps one process-wide copy of selected settings behind a mutex; publishing replaces it whole
 * and readers take it by value.
 */
#include "foundation/SettingsSnapshot.h"

#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"

#include <mutex>

namespace {

std::mutex& snapshotMutex()
{
    static std::mutex mutex;
    return mutex;
}

SettingsSnapshot& published()
{
    static SettingsSnapshot snapshot;
    return snapshot;
}

} // namespace

void gf_publishSettings()
{
    const BufferSettings& buffer = BufferSettings::instance();
    const SliceSettings& slice = SliceSettings::instance();
    // Filled before locking, so the mutex covers just the assignment and a reader gets the old set
    // or the new, not a mix.
    SettingsSnapshot fresh;
    fresh.bufferDir = buffer.dir;
    fresh.zipProgram = buffer.exe_7z;
    fresh.layerThickness = slice.thickness;
    fresh.colorMode = slice.view;
    fresh.destAppl = UiSettings::instance().dest_appl;
    fresh.jobDir = slice.jobDir;
    fresh.writeSafe = slice.write_safe;
    fresh.cacheDays = buffer.days;
    fresh.cacheStorage = buffer.storage;

    std::lock_guard<std::mutex> lock(snapshotMutex());
    published() = fresh;
}

SettingsSnapshot gf_settingsSnapshot()
{
    std::lock_guard<std::mutex> lock(snapshotMutex());
    // The returned copy is made before the guard unlocks.
    return published();
}
