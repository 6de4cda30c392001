// The main window's slice commands: the slice filter (material, layer thickness, slice plan),
// the print-time estimate, the slice cache and the automatic processing chain.
#include "app/LaminoraUI.h"

void LaminoraUI::connectSliceCommands()
{
}

void LaminoraUI::execUpdateSliceFilter_(double value)
{
    Q_UNUSED(value);
}

void LaminoraUI::execUpdateSliceFilter_()
{
}

void LaminoraUI::execSyncSliceFilter_(bool isSyn)
{
    Q_UNUSED(isSyn);
}

void LaminoraUI::execUpdateSliceParam_(int value)
{
    Q_UNUSED(value);
}

void LaminoraUI::execUpdateSliceParam_()
{
}

void LaminoraUI::execTriggerEstimate_()
{
}

void LaminoraUI::execCleanSliceBuffers_(bool checked)
{
    Q_UNUSED(checked);
}

void LaminoraUI::execLoadSliceBuffer_(const void* pBuf)
{
    Q_UNUSED(pBuf);
}

void LaminoraUI::execAutoProcDone_()
{
}
