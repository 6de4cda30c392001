#pragma once

// Surface extraction: copies a set of faces of one part into a new open-surface part named
// "sub_" and the part's base name. Clicks grow face regions that go to the subject set (what is
// extracted) or the boundary set (a fence for growing the subject set over the mesh). The source
// part is never changed; everything runs on the GUI thread.

#include "operations/Function3D.h"

#include <set>
#include <vector>

namespace bvk {

class ExtractPart3D : public Function3D
{
    Q_OBJECT

public:
    Part3D* clickedPart = nullptr; // the part of the last face click
    std::set<int> subjectFaces;
    std::set<int> boundaryFaces;
    std::vector<int> region; // faces of the last click, in no set yet
    bool stitchBoundary = false; // kept for the panel; no step uses it
    bool flipSurface = false;    // the extracted faces turned over

    static ExtractPart3D* instance(QObject* parent = nullptr);

    // 0 nothing to add, 2 the click was on another part than pickedPart, 1 added.
    int addFaces(bool isSb);
    void removeFaces(bool isSb);
    // Grows the subject set over the mesh until the boundary set or the subject set stops it.
    void expandFaces();

    ~ExtractPart3D() override = default;
    void resetData() override;
    void updateFaces(bool isOk) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;

signals:
    void syncData(bool isSb, bool isOk);

private:
    explicit ExtractPart3D(QObject* parent);
};

} // namespace bvk
