#pragma once

// The settings files in the user's settings folder (UiSettings::configDir): mutable.cfg (all
// groups), fixed.cfg (buffer folder, parameter library, 7-Zip program) and its copy fixcfg.bak.
// Without a folder of the user's own they live in the config folder of the application
// directory (UiSettings::appDir), the backup in the application directory itself. The installer
// hand-off setup.ini is always read from the application directory's config folder.

#include <QString>

class KeyValueConfig;
struct BufferSettings;

// Start-up: reset, the take-over of settings an earlier version wrote into the application
// directory (copied once into an empty user folder), installer hand-off, then mutable.cfg and
// fixed.cfg. The user's folder is made on first use, with its parents.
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
// The program's folder of the XDG config home: the user's settings folder; empty without a home.
QString gf_userConfigDir();
QString gf_defaultBufferDir();
// The program's folder of the XDG data home (where the library is kept); empty without a home.
QString gf_userDataDir();
// Gives an empty library path and an empty buffer folder of the record their default.
void gf_fillDefaultFolders(BufferSettings& record);

// Interface languages 0 to 27.
QString gf_languageCode(int index);
QString gf_languageName(int index);
bool gf_hasQtTranslation(int index);

// Powder-spreading modes 0 to 4.
QString gf_avoidModeText(int mode);
