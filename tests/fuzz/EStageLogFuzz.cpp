// Arbitrary bytes as the e-Stage log: 8-bit or UTF-16, any length; the reader must stay within
// them and give text only from Description elements.
#include "supports/EStageBridge.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString text = bvk::gf_eStageLogText(bytes);
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        std::abort();
    return 0;
}
