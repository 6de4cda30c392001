#pragma once

// The settings files in the config folder of the application directory (UiSettings::appDir):
// mutable.cfg (all groups), fixed.cfg (buffer folder, parameter library, 7-Zip program) with its
// copy fixcfg.bak in the application directory, and the installer hand-off setup.ini.

#include <QString>

class KeyValueConfig;
struct BufferSettings;

// Start-up: reset, installer hand-off, then mutable.cfg and fixed.cfg.
void gf_initConfig();
// Every group except the last-used files and the fixed group back to its defaults (memory only).
void gf_resetSettings();
void gf_loadSettings(KeyValueConfig& cfg);
void gf_writeSettings(KeyValueConfig& cfg);
bool gf_saveSettings();
bool gf_saveFixedSettings(BufferSettings& record, const QString& backupPath);
bool gf_saveAllSettings();
void gf_loadFixedSettings(BufferSettings& record);
// Copies fixcfg.bak back over fixed.cfg and reads it; false (fixed.cfg untouched) when the
// backup is missing or empty or the copy fails.
bool gf_restoreFixedSettings();
QString gf_configFilePath(bool fixed);

// The user's own folders that an empty parameter library or buffer folder setting falls back
// on: param.db in the program's folder of the XDG data home, and the program's folder of the XDG
// cache home. Neither is created here (the library and the work folders are made on first use).
QString gf_defaultLibraryPath();
QString gf_defaultBufferDir();
// Gives an empty library path and an empty buffer folder of the record their default.
void gf_fillDefaultFolders(BufferSettings& record);

// Interface languages 0 to 27.
QString gf_languageCode(int index);
QString gf_languageName(int index);
bool gf_hasQtTranslation(int index);

// Powder-spreading modes 0 to 4.
QString gf_avoidModeText(int mode);
