#pragma once

// Settings groups of the work: part, sprt, slc, buff (with the fixed group), dent and func.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class KeyValueConfig;

// Group "buff" (mutable.cfg) and the fixed group (fixed.cfg, keys without prefix).
struct BufferSettings {
    // Fixed group.
    QString dir;    // buffer folder
    QString lib_db; // parameter library database
    QString exe_7z; // 7-Zip console program
    // Verifier (ui/kit PasswordVerifier) of the password that unlocks parameter editing in the
    // dental scenario; a missing or empty key reads as the shipped one.
    QString param_lock = defaultParamLock();
    // Group "buff".
    int32_t days = 0;    // age limit of the slice cache
    int32_t storage = 0; // size limit of the slice cache in GiB

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void readFixed(KeyValueConfig& cfg, const QByteArray& prefix);
    void writeFixed(KeyValueConfig& cfg, const QByteArray& prefix);
    // Only the two numbers of the "buff" group.
    void resetDefaults();

    // Work folders under the buffer folder.
    QString buffDir() const;
    QString partDir() const;
    QString partFilePath(unsigned n) const;
    QString meshFilePath(const QByteArray& name) const;
    QString scanDir() const;
    // Makes the buffer folder (with its parents) when it is missing, then mesh, part, buff and
    // scan in it; nothing for an empty folder setting.
    void makeDirs(bool clear) const;
    // Another buffer folder, in use at once: it is made with its work folders, and the running
    // session's mesh cache and undo index move along (copied, the old index removed), so undo
    // and crash recovery go on in the new folder.
    void setDir(const QString& folder);

    static BufferSettings& instance();
    static QString defaultParamLock();
};

// Group "part": part colours and mesh display.
struct PartSettings {
    uint32_t pick = 0;
    uint32_t idle = 0;
    uint32_t back = 0;
    uint32_t edge = 0;
    uint32_t face = 0;
    uint32_t subj = 0;
    uint32_t tool = 0;
    uint32_t box = 0;
    uint32_t dump = 0;
    uint32_t vert = 0;
    float edge_agl = 0.f;
    float tplg_err = 0.f;
    int32_t lyr_step = 0;
    bool cnvx_2d = false;

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static PartSettings& instance();
};

// Group "sprt": support display and the outside support program.
struct SprtSettings {
    uint32_t actv = 0;
    uint32_t idle = 0;
    uint32_t face = 0;
    bool show_estg = false;
    QString estg_cmd;
    QString estg_lib;
    QString hand_param;

    // Support mode switches: set by the support tool for the running session, never saved.
    bool allowHanging = false;
    bool gridSupports = false;
    bool edgeSupports = false;
    bool simplifyEdges = false; // only with edgeSupports
    bool sharedSupports = false;
    bool designPass = false; // true while Analyse runs, false while Generate runs
    bool showFrame = false;
    bool showGridPivots = false;
    bool showEdgePivots = false;
    bool findLowest = false;

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static SprtSettings& instance();
};

// Group "slc": slicing and scan-path choices, plus the current job folder and layer range.
struct SliceSettings {
    int32_t maxZ = 0;
    int32_t thickness = 0; // key "thick", micrometres
    QString param;
    bool ignore_hide = false;
    bool out_range = false;
    bool hang_parts = false;
    bool write_safe = false;
    bool wind_sort = false;
    int8_t clip_core = 0;
    int8_t scan_sort = 0;
    int32_t cpu_core = 0;
    int32_t scan_vers = 0;
    float jump_speed = 0.f;
    QString mater;
    // Scan-path colours, opaque black until the settings are read.
    uint32_t init_hatch = 0xFF000000u;
    uint32_t sprt_outer = 0xFF000000u;
    uint32_t sprt_hatch = 0xFF000000u;
    uint32_t nrml_outer = 0xFF000000u;
    uint32_t nrml_inner = 0xFF000000u;
    uint32_t nrml_hatch = 0xFF000000u;
    uint32_t upsk_outer = 0xFF000000u;
    uint32_t upsk_inner = 0xFF000000u;
    uint32_t upsk_hatch = 0xFF000000u;
    uint32_t dwsk_outer = 0xFF000000u;
    uint32_t dwsk_inner = 0xFF000000u;
    uint32_t dwsk_hatch = 0xFF000000u;
    uint32_t nrml_heart = 0xFF000000u;
    uint32_t nrml_jump = 0xFF000000u;
    uint32_t skyw_jump = 0xFF000000u;
    int32_t view = 0; // colour mode of scan paths
    std::vector<int8_t> order; // region types in scan order

    uint8_t showPaths = 0;
    uint8_t showJumps = 0;
    uint8_t variableThickness = 0;
    int32_t rangeFrom = 1;
    int32_t rangeTo = 1;
    QString jobDir;
    QString materialName; // the material chosen in the layout controls; not saved
    // Multi-thickness mode and its start and end heights (um); set by the slice controls, not saved.
    bool multiSlice = false;
    int32_t multiFrom = 0;
    int32_t multiTo = 0;
    // Top (um) of the layers a multi-range run has produced so far; 0 at the start of a run.
    int32_t multiTop = 0;

    void readHead(KeyValueConfig& cfg, const QByteArray& prefix);
    void writeHead(KeyValueConfig& cfg, const QByteArray& prefix);
    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    // Files of the current job folder.
    QString contourLayerPath(int layer) const;
    QString scanLayerPath(int layer) const;
    QString tempLayerPath(int layer) const;
    QString sortIndexPath() const;

    // Layer and height arithmetic at the current thickness.
    int layerMidHeight(int layer) const;
    int layerAtHeight(int height) const;
    bool isOutsideRange(int layer, bool withPrevious) const;

    static SliceSettings& instance();
};

// Thread count after a reset: max(processors x 0.76, 2.1), truncated.
int gf_cpuCoreDefault(int processors);

// Group "dent": the dental automatic job.
struct DentSettings {
    bool auto_job = false;
    bool turn_part = false;
    bool del_suprt = false;
    bool fix_mesh = false;
    bool rot_minZ = false;
    bool split_shell = false;
    bool exec_layt = false;
    bool exec_pack = false;
    bool exec_sprt = false;
    bool exec_slic = false;
    bool exec_save = false;
    QString save_dir;
    uint8_t step = 0; // stage counter of the running job

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static DentSettings& instance();
};

// Group "func": export defaults and defaults of part operations.
struct FuncSettings {
    uint32_t jpg_bkgd = 0;
    uint32_t jpg_fill = 0;
    int32_t jpg_width = 0;
    int32_t jpg_height = 0;
    int32_t jpg_ssaa = 0;
    uint8_t jpg_code = 0;
    uint8_t jpg_gray = 0;
    float jpg_dpi = 0.f;
    bool slc_zero = false;
    bool shoe_angle = false;
    bool dual_colm = false;
    bool left_mirr = false;
    float exfl_thick = 0.f;
    float exfl_ovlap = 0.f;
    int32_t svg_width = 0;
    int32_t svg_height = 0;
    float goo_density = 0.f;
    float label_depth = 0.f;
    QString label_text;
    QString label_font;
    bool label_bold = false;
    bool label_italic = false;
    bool label_sunken = false;

    void read(KeyValueConfig& cfg, const QByteArray& prefix);
    void write(KeyValueConfig& cfg, const QByteArray& prefix);
    void resetDefaults();

    static FuncSettings& instance();
};
