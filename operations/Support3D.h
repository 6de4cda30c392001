#pragma once

// The support operation: chooses the support family, designs supports for the selected parts
// (Analyse), routes hand edits to the family's generator and turns the designed supports into
// support parts (Generate). Without a generator the selected parts go to e-Stage in one step.
//
// While it is current the face picks skip parts that hang under a mesh root (existing
// supports), and the x-ray plane may cut away what lies below a height, in the view and in the
// face picks alike.
//
// Threads: everything runs on the GUI thread except the two jobs, which touch the generator
// and the layout only from the background thread until they end.

#include "operations/Function3D.h"

#include <QString>

#include <vector>

namespace bvk {

class Parameter;
class SprtGenerator_;

class Support3D : public Function3D
{
    Q_OBJECT

public:
    // The families, indices of familyGenerator.
    enum SupportFamily : int { NetsFamily = 0, StickFamily = 1, TreeFamily = 2, TrussFamily = 3 };

    SprtGenerator_* generator = nullptr; // the current family's, not owned; null: e-Stage mode
    QString eStageParamFile;             // written by the support tool before every e-Stage run
    bool noThickness = false;            // e-Stage supports without thickness

    // The last e-Stage run's failures, one a line; the support tool shows them after Generate.
    // Written by that run's job, read on the GUI thread once it has ended.
    static QString lastEStageMessage;

    static Support3D* instance(QObject* parent = nullptr);

    // The generator singleton a family registers when it starts; null while the family has
    // none, and then choosing the family means e-Stage mode.
    static SprtGenerator_*& familyGenerator(int family);

    // generator := null, then no current operation.
    void useEStage();
    void useNetsSupports();
    void useStickSupports();
    void useTreeSupports();
    void useTrussSupports();
    // The generator's own copy of param; false without a generator.
    bool applySupportParam(Parameter* param);
    // Keeps what lies at or above h; a negative h switches the plane off. Only with a generator.
    void setXrayHeight(double h);
    // Analyse: designs supports for the visible, selected mesh parts on the background job.
    void designSupports();
    // Background thread. The e-Stage exchange; true when a support part was added, else false
    // with the reason in lastEStageMessage.
    static bool exportToEStage(const std::vector<Part3D*>& parts);
    // The ids of the parts the design would take that are open meshes (a sheet, or open
    // edges): their overhangs are not found reliably before a repair.
    static std::vector<uint16_t> openDesignMeshes();
    // The ids of every part the design would take (visible, selected top mesh parts).
    static std::vector<uint16_t> designParts();
    // Whether any of the parts carries a support part.
    static bool anySupportUnder(const std::vector<uint16_t>& ids);

    void updateFaces(bool isOk) override;
    void updateHover(bool isOk) override;
    bool isMultiSelect() override;
    // Pivot selection (hand type 4) or a face area (add type 5); always false.
    bool pickInRect(CameraGL* camera) override;
    // Also drops the support objects of parts deleted while another operation was current.
    void activate() override;
    void draw() override;
    // Generate; backup is ignored.
    void execute(bool backup) override;
    void clear() override;
    bool isEmpty() override;
    void beginRectPick(bool append) override;
    void keyPress(QKeyEvent* event) override;
    bool pressLeft(CameraGL* camera, const QPoint& pos) override;

public slots:
    void execAddPoly();
    void execClearHand();
    void execInvsPick();

private:
    explicit Support3D(QObject* parent);
    void useFamily(int family);
    // Busy flag and undo hand-over set only once the start is accepted; the progress follows.
    // A refused start touches nothing and opens no progress.
    bool startSupportJob(const std::function<void()>& job, const QString& title, int steps);
};

} // namespace bvk
