#pragma once

// What the program checks before its first window, and showing a file in the file manager.

#include "foundation/PathHelpers.h"

#include <QString>

// True when the start must be refused: the volume of the application directory or the system
// volume has less than 2 GiB free. Then a plain critical message box (no window exists yet)
// names the volume. A volume that cannot be queried counts as roomy. An empty query stands
// for gf_volumeSpace.
bool checkDiskSpace(const VolumeSpaceQuery& query = VolumeSpaceQuery());

// Opens the folder holding path in the desktop's file manager; the result is not examined.
void gf_showInExplorer(const QString& path);
