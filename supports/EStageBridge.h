#pragma once

// The exchange with e-Stage, the outside support program: the part goes out as "part.stl" in the
// "buff" subfolder of the buffer folder together with a command file, the program runs on that
// file, and its supports come back as "s_part.stl"; when none come back its XML log says why.
//
// The command file is one line in UTF-8 (pinned: the stream's Linux default), paths with
// backslashes, as the Windows program reads them.

#include "geometry/Mesh3D.h"

#include <QByteArray>
#include <QString>

namespace bvk {

// "estage_par", the base name of the parameter copy in the exchange folder.
QString eStageParamName();

// The exchange folder "buff" when it exists and the buffer folder may be emptied (set, neither
// the root nor the home folder); else empty.
QString gf_eStageFolder();

// One exchange for one mesh, which is replaced by the result. True when a non-empty mesh came
// back; else message holds the reason (empty for an empty input mesh).
bool runEStage(Mesh3D& mesh, QString& message, const QString& paramFile, const QString& partName);

// The operator text made from the log's error entries: "Description[SubInfo]" or
// "Description", one a line.
QString parseEStageLog(const QString& logPath);
// The same over the log's bytes: "<?xml" marks 8-bit text, anything else is UTF-16 up to its
// first zero unit.
QString gf_eStageLogText(const QByteArray& bytes);

} // namespace bvk
