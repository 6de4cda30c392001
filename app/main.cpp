#include "app/ProgramEntry.h"

int main(int argc, char* argv[])
{
    return gf_runProgram(argc, argv);
}
