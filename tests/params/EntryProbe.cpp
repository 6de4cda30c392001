// Starts and returns. With the argument "make" it first makes, dates and deletes one set of
// every class, which has Qt build its date and locale objects during the entry; the marker line
// shows where the entry returned.

#include "params/Parameter.h"

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "make") == 0) {
        for (int type = 0; type < 20; ++type) {
            const std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
            set->touchDate();
            std::fputs(qPrintable(set->dateText() + QLatin1Char('\n')), stderr);
        }
    }
    std::fputs("entry returns\n", stderr);
    std::fflush(stderr);
    return 0;
}
