#pragma once

#include "params/Parameter.h"

#include <QString>

#include <string>

class QPixmap;

namespace bvk {

struct Mesh3D;

// One lattice unit cell for hollowing (type HollowMesh). The cell mesh and the preview picture
// are bytes in the table's BLOB columns "mesh" and "image", never in the configuration.
class HollowParam : public Parameter {
public:
    HollowParam();

    bool copyFrom(const Parameter* other) override;
    void writeConfig(KeyValueConfig& config, const std::string& prefix) const override;
    void readConfig(KeyValueConfig& config, const std::string& prefix) override;
    // "id", "config", then the BLOB columns "mesh" and "image".
    void describeTable(SqliteTable& table) const override;
    std::string loadRow(std::vector<std::string>& row) override;
    void saveRow(std::vector<std::string>& row) const override;

    // Takes the picture file's bytes and its lower-case suffix. False for an empty path or a
    // file that cannot be read or is empty; the stored picture then stays.
    bool setImageFile(const QString& path);
    // Decodes the stored picture; its format is read from the bytes. Needs a GUI application.
    bool loadImage(QPixmap& pixmap) const;
    // Stores the cell's mesh blob, even for an empty mesh; a present mesh also gives the sizes
    // and the face count, and has its box recomputed.
    bool setCellMesh(Mesh3D& cell);
    // The stored cell; false and an empty mesh for a missing, short or malformed blob.
    bool loadCellMesh(Mesh3D& out) const;
    // "X×Y×Z" in mm with one decimal for a block of nx × ny × nz cells.
    QString cellSizeText(int nx, int ny, int nz) const;

    std::string mesh;   // mesh blob of the cell
    std::string image;  // whole picture file
    std::string format; // picture file suffix, lower case
    // Kept by reads without "size" and by resets.
    float sizeX = 0.f;
    float sizeY = 0.f;
    float sizeZ = 0.f;
    // Defaults in the key table.
    float leaf;    // strut size, mm
    int32_t faces; // triangle count of the cell
};

} // namespace bvk
