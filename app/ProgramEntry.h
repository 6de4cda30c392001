#pragma once

// The program's start-up and run: single-instance check, settings, font and languages, the
// refusals (another instance, too little disk space), crash handler, splash, main window and
// the event loop. main only calls gf_runProgram.

#include <QString>
#include <QStringList>

#include <functional>

class QMainWindow;

struct ProgramOptions {
    // Names the local server (with the user id); empty: the product title.
    QString title;
    // The application directory (translations, dumps); empty: the program's own folder. The
    // settings live in the user's XDG config folder.
    QString appDir;
    // Runs once the main window is built, before the event loop.
    std::function<void(QMainWindow*)> started;
};

// The process exit code: the event loop's result, 0 when the start was refused.
int gf_runProgram(int& argc, char** argv, const ProgramOptions& options = ProgramOptions());

// The arguments after the program's name that name existing files, in order: what the program
// opens at start. Other arguments are left to the application object.
QStringList gf_fileArguments(const QStringList& arguments);
