#pragma once

// Merge: joins the sub-parts (supports) of the selected parts into one sub-part of the highest
// part, and/or the selected parts themselves into one new part "merged" that carries their
// sub-parts. Meshes are concatenated in world coordinates, not fused. No panel: the function
// tool's merge page sets option and calls execute, which runs the merge as the background job.

#include "operations/Function3D.h"

#include <vector>

namespace bvk {

class MergePart3D : public Function3D
{
    Q_OBJECT

public:
    // Bit 1 merges the sub-parts, bit 2 the parts.
    int option = 0;

    static MergePart3D* instance(QObject* parent = nullptr);

    bool isMultiSelect() override;
    // Without a part whose top is above 0 a sub-part merge has no owner: nothing is merged
    // and one line goes to the message label.
    void execute(bool backup) override;

private:
    explicit MergePart3D(QObject* parent);
};

} // namespace bvk
