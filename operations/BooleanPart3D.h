#pragma once

// Union, intersection or difference of two parts: the subject (the shared pickedPart) and the
// tool, picked from the selection. The layout document's boolean job does the work.

#include "operations/Function3D.h"

namespace bvk {

class BooleanPart3D : public Function3D
{
    Q_OBJECT

public:
    Part3D* toolPart = nullptr; // not owned
    int operation = 0;          // 0 union, 1 intersection, anything else subject minus tool

    static BooleanPart3D* instance(QObject* parent = nullptr);

    // The first selected part as subject (colour mode 1) or tool (colour mode 2): 0 nothing
    // selected, 2 it holds the other role (the slot is then empty), 1 taken.
    int pickSubject();
    int pickTool();

    void resetData() override;
    void execute(bool backup) override;

private:
    explicit BooleanPart3D(QObject* parent);
};

} // namespace bvk
