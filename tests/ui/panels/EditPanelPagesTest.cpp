// The host's buttons for the clip, preview, tie-rod, label and split pages, and a picture of
// each panel.

#include "foundation/WorkSettings.h"
#include "operations/FortifyPart3D.h"
#include "operations/LabelPart3D.h"
#include "params/ParamLibManager.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Clip3dFuncUI.h"
#include "ui/panels/Fortify3dFuncUI.h"
#include "ui/panels/Label3dFuncUI.h"
#include "ui/panels/PreviewFuncUI.h"
#include "ui/panels/Split3dFuncUI.h"

// Opens five editing pages on one host, compares the host's button row for each with a table and
// takes their pictures, using a temporary parameter library and a fixed label font and text.
class EditPanelPagesTest : public PanelTest
{
protected:
    QTemporaryDir library;

    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(library.isValid());
        // Set before any panel is created, so that a panel opening the library finds the temporary
        // one.
        BufferSettings::instance().lib_db = library.filePath(QStringLiteral("param.db"));
        FuncSettings::instance().label_font = QStringLiteral("DejaVu Sans");
        FuncSettings::instance().label_text = QStringLiteral("A1");
    }
    void TearDown() override
    {
        bvk::FortifyPart3D::instance()->clear();
        bvk::LabelPart3D::instance()->clear();
        PanelTest::TearDown();
        // Comes last, once the bench is down, but still before the library member is destroyed and
        // its directory removed with the database in it.
        delete bvk::ParamLibManager::instance();
    }
};

TEST_F(EditPanelPagesTest, FlagRowsAndPictures)
{
    expectPageRows({
        {addPanel<Clip3dFuncUI>(QStringLiteral("裁剪")), "clip", true, false, false, true},
        {addPanel<PreviewFuncUI>(QStringLiteral("剖视")), "preview", false, false, false, false},
        {addPanel<Fortify3dFuncUI>(QStringLiteral("加固")), "fortify", true, true, false, false},
        {addPanel<Label3dFuncUI>(QStringLiteral("标签")), "label", true, true, true, false},
        {addPanel<Split3dFuncUI>(QStringLiteral("分裂")), "split", true, false, false, false},
    });
}
