#pragma once

// The end-to-end tests' remote control, built into the program only in test builds. When the
// environment variable LAM_TEST_DRIVER names a socket path, the program listens on exactly that
// path (owner-only access, one peer) and takes one JSON object per line, answering each with one
// JSON line. Commands find widgets and actions by object name, click, type, set values, press
// keys, drop files, wait until no job runs, answer the program's questions, grab pictures, list
// the visible windows, read texts and the document state, list the texts still in Chinese and
// the shown texts cut off by their widgets, and crash on demand. Every question the program
// asks goes through the UI kit's answer seam and is printed on standard output as
// "DRIVER ASK <kind> <type> <text>". LAM_TEST_APP_DIR, when set, is the application folder
// (translations, dumps) instead of the program's own.

struct ProgramOptions;

// Reads the environment; with LAM_TEST_DRIVER set, installs the answer hook and the start
// callback that bring the driver up. Call before gf_runProgram.
void gf_installTestDriver(ProgramOptions& options);
