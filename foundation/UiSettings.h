#pragma once

// Settings groups of the interface ("ui") and of the last-used files and names ("last").

#include "foundation/AppScenario.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class KeyValueConfig;

// Group "ui": font, language, scenario and simplified modes, plus the program's directory.
struct UiSettings {
    QString font_name;
    QString save_dir;
    // Directory of the running program; set by the program entry, never stored.
    QString appDir;
    // The user's settings folder (the program's folder of the XDG config home); set by the
    // program entry, never stored. Empty: the config folder of appDir.
    QString configDir;
    int32_t tr_lang = 0;
    float wgt_wscl = 0.f;
    int16_t font_size = 0;
    int16_t msg_time = 0;
    int8_t dest_appl = 0; // AppScenario
    bool dental = false;
    bool not_sprt_extrm = false;
    bool part_preview = false;
    bool easy_param = false;
    bool data_check = false;
    bool multi_app = false;
    // The background-work flag: a job that changes the scene or writes output is running. The
    // job's end may clear it on its own thread; gf_waitWhileBusy waits on it.
    std::atomic<bool> jobRunning{false};

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    // Folder of the crash dumps: "dump" in the program's folder of the XDG data home, in the
    // application folder without a home.
    QString dumpDir() const;

    static UiSettings& instance();
};

// Group "last": recent files (newest first) and the names of the last-used parameter sets.
struct LastSettings {
    enum RecentKind { RecentParts = 0, RecentLayouts = 1, RecentProjects = 2 };

    QStringList parts;
    QStringList layts;
    QStringList projs;
    QString dir;
    QString bench;
    QString pkf2d;
    QString pkn3d;
    QString stick;
    QString truss;
    QString rebar;
    QString estag;
    QString devic;
    QString estim;

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);

    // Puts an existing file first in the list of its kind and remembers its folder.
    void addRecent(const QString& path, int kind);
    void addRecentFiles(const QStringList& paths, int kind);
    // An entry equal to path ignoring case keeps its place; otherwise path goes first and the
    // list is cut to maximum entries.
    static void insertRecent(QStringList& list, const QString& path, int maximum);

    static LastSettings& instance();
};
