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
