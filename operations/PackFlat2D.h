#pragma once
// Flat packing: the selected parts arranged side by side on the build platform, each turned
// only about the vertical axis with its bottom at the set height. The selection is split into
// packing groups (the whole platform, one per plate, or one per selected part group); each group
// gets a free region of the platform and is placed by the placement search. A group that does
// not fit restarts the run with a narrower blocked border until the border reaches the margin;
// what still finds no place is lined up beside the platform.
//
// The packing panel writes PackSettings, calls setParam, then execute. The job runs on the
// background thread and ends with one undo snapshot (Function3D::startJob).

#include "operations/Function3D.h"
#include "operations/PackSearch.h"

#include <cstdint>
#include <list>
#include <map>

namespace bvk {

class PkflatParam;

class PackFlat2D : public Function3D
{
    Q_OBJECT
public:
    std::list<PackGroup> groups;

    static PackFlat2D* instance(QObject* parent = nullptr);
    ~PackFlat2D() override;

    // The current parameters := defaults, then p (nothing copied from null or another type).
    // A cell edge (dist) that is not above 0 is refused with a message: the parameters stay
    // and execute does nothing until a usable set is given.
    static bool setParam(const PkflatParam* p);

    bool isMultiSelect() override;
    void activate() override;
    // Packs the visible, selected top-level mesh parts as the background job; backup is ignored.
    void execute(bool backup) override;
    // Empties groups; every part drawn normally again.
    void clear() override;

    void buildGroups();
    void prepareGroups(bool estimate);
    // The job (background thread; tests call it directly). True when the layout changed.
    bool runPacking();

private:
    explicit PackFlat2D(QObject* parent);
};

} // namespace bvk
