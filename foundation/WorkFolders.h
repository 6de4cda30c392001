#pragma once

// Slicing job folders, layer-file names and layer/height arithmetic. The work folders under the
// buffer folder are members of BufferSettings, the job-folder files members of SliceSettings.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>

// Makes a new job folder named by its creation time ("yyMMddHHmmss") in the buffer folder with
// raw, mask, cntr, temp and scan inside, and stores it as SliceSettings::jobDir. An existing job
// folder is never reused: a name already taken moves on to the next free second.
// Returns whether the job folder was created; on failure jobDir is left empty.
bool gf_createJobDir();
bool gf_createJobDir(const QDateTime& when);

// The mesh-cache file of name in the buffer folder bufferDir (BufferSettings::meshFilePath).
QString gf_meshFilePathIn(const QString& bufferDir, const QByteArray& name);
// Runs write, which writes the cache file at path whole or not at all, on the thread of the
// cache writes: one write after the other, each named by its path; bytes is what write holds
// until it is done. With many bytes already waiting, write runs on the calling thread instead.
// The process waits for every write before it ends.
void gf_writeCacheFileLater(const QString& path, size_t bytes, std::function<void()> write);
// Returns once no write of path waits or runs.
void gf_awaitCacheFile(const QString& path);
// Returns once every write started before the call is done.
void gf_awaitCacheFiles();

// Temporary files beside the files a user saves (projects, layouts, printer files): each run
// notes the ones it makes in a list of its own in the buffer folder bufferDir ("runs"), held
// locked while the run lives; a run killed before it removed or renamed a temporary leaves it
// listed. gf_sweepEndedRuns, at start, removes what the lists of ended runs name that still is
// such a temporary (a name as gf_temporaryPathBeside gives, a journal beside one) and drops
// those lists. Any thread; a run without a buffer folder notes nothing.
void gf_noteTemporary(const QString& path);
// gf_temporaryPathBeside(target), noted.
QString gf_notedTemporaryBeside(const QString& target);
void gf_sweepEndedRuns(const QString& bufferDir);
// This run's list, empty before the first note (tests).
QString gf_runListPath();

// The undo snapshot numbered n in the buffer folder bufferDir (BufferSettings::partFilePath).
QString gf_partFilePathIn(const QString& bufferDir, unsigned n);

// The undo index "history.log" in the part folder of the buffer folder; empty for no folder.
QString gf_historyIndexPathIn(const QString& bufferDir);

QString gf_jobContourDir(const QString& folder);
QString gf_jobScanDir(const QString& folder);
QString gf_jobTempDir(const QString& folder);

// "%05d" of the layer, then ".2d".
QString gf_layerFileName(int layer);

// Middle height of a 1-based layer, in micrometres.
int gf_layerMidHeightFor(int layer, int thickness);
// Layer whose top lies within three quarters of a layer above the height.
int gf_layerAtHeightFor(int height, int thickness);
