// Feeds arbitrary bytes to the slice-cache entry reader: the part before the first NUL as the
// info text, the rest as size.dat, and the whole input as a damaged info.db of a job folder.
// Whatever comes in, the reader gives an entry and never crashes.
#include "foundation/KeyValueConfig.h"
#include "slicing/SliceBufferEntry.h"
#include "slicing/Slicer2D.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool writeAll(const QString& path, const char* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data, qint64(size)) == qint64(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    if (!root.isValid())
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    const size_t textSize = nul ? size_t(nul - bytes) : size;

    QByteArray text(bytes, int(textSize));
    KeyValueConfig kv;
    kv.parse(text);
    SliceBufferEntry fromText;
    fromText.readInfo(kv, std::string());

    const QString folder = root.path() + QStringLiteral("/260115123000");
    QDir().mkpath(folder);
    const size_t rest = nul ? size - textSize - 1 : 0;
    writeAll(folder + QStringLiteral("/size.dat"), nul ? nul + 1 : bytes, rest);
    writeAll(gf_sliceInfoPath(folder), bytes, size);

    SliceBufferEntry entry;
    if (!entry.read(folder) || entry.date != 260115 || entry.time != 123000)
        std::abort();
    // A size.dat shorter than 16 bytes gives no sizes.
    if (rest < 16 && entry.contourBytes + entry.scanBytes != 0)
        std::abort();
    (void)entry.isEmpty();
    (void)entry.jobDate();
    return 0;
}
