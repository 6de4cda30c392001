// Scans arbitrary bytes with every reader operation; the cursor must stay within the text.
#include "foundation/XmlStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    XmlStream xml(&text);
    // The low bit of the first byte decides whether quotes are normalized first; that byte stays
    // part of the scanned text.
    if (size > 0 && data[0] & 1)
        xml.normalizeQuotes();
    std::string out;
    // Each operation starts where the one before left the cursor. The cap of 64 steps ends the
    // loop even if an operation does not advance.
    for (int step = 0; step < 64 && xml.cursor < xml.end; ++step) {
        switch (step % 6) {
        case 0: xml.readTagName(out); break;
        case 1: xml.readAttribute(out, "id"); break;
        case 2: xml.readAttrValue(out); break;
        case 3: xml.readText(out); break;
        case 4: xml.readBetween(out, xml.end, "<a>", "</a>"); break;
        default: xml.readUntil(out, ','); break;
        }
        if (xml.cursor > xml.end)
            std::abort();
    }
    return 0;
}
