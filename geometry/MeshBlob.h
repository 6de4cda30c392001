#pragma once

// Cache files of mesh and slice blobs in the buffer folder, named by content digest.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <string>

// Exactly 32 lower-case hexadecimal digits, as gf_md5Hex gives.
bool gf_isDigestName(const std::string& name);
// The name's ".3d" file in the "mesh" folder of the buffer folder; empty for a name that is
// not a digest, so that nothing else reaches a path.
QString gf_bufferFilePath(const std::string& name);
// Writes the blob that build makes to the cache file of name; unless force, a file of the
// given size is taken as written and nothing is built.
bool gf_saveBlobFile(const std::string& name, size_t size, bool force, const std::function<void(std::string&)>& build);
// Reads the cache file of name whole; false for a bad name or an unreadable file.
bool gf_loadBlobFile(QByteArray& out, const std::string& name);
