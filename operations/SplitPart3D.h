#pragma once

// Splits parts: in face mode the faces rubber-banded on one part stay in it and the others
// become a "sub_" part; in part mode every selected part is split into its shells, the first
// staying in the part and tiny ones dropped.

#include "operations/Function3D.h"

#include <cstdint>
#include <set>

namespace bvk {

class SplitPart3D : public Function3D
{
    Q_OBJECT

public:
    std::set<int> faces;        // picked faces of pickedPart (face mode)
    uint16_t minTriangles = 3;  // part mode: shells this small or smaller are dropped
    bool faceMode = true;

    static SplitPart3D* instance(QObject* parent = nullptr);

    void setFaceMode(bool on);
    // The first selected part as the part to split by faces; whether one is picked.
    bool pickTarget();

    void resetData() override;
    void updateParts() override;
    bool pickInRect(CameraGL* camera) override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;
    void beginRectPick(bool append) override;

    // The job's steps, under the scene lock. Face mode: rest adds the unpicked faces as a new
    // part, otherwise the part keeps only the picked ones; positions are the part's world
    // vertices, filled on first use. Neither stores an empty mesh; true when the scene changed.
    bool splitFaces(int partId, const std::vector<bool>& picked, std::vector<Point<3, float>>& positions, bool rest);
    // Part mode; false, part unchanged, for fewer than two kept shells, a kept shell that is not
    // a closed solid or one that is the wall of a cavity; refusal then says which.
    bool splitIntoShells(int partId, QString& refusal);

signals:
    void syncFace(int num);

private:
    explicit SplitPart3D(QObject* parent);
};

} // namespace bvk
