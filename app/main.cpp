/*
 * Runs the program with default options, which a test build first lets its driver adjust.
 */
#include "app/ProgramEntry.h"

#ifdef LAM_TEST_DRIVER
#include "app/testdriver/TestDriver.h"
#endif

int main(int argc, char* argv[])
{
    ProgramOptions options;
#ifdef LAM_TEST_DRIVER
    gf_installTestDriver(options);
#endif
    return gf_runProgram(argc, argv, options);
}
