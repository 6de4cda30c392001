// The program's real start-up for process tests:
//   app_start_probe <application folder> <title> [stay | shot=<file>]
// Every message box and question is printed as "ASK <type> <text>" on standard output and
// answered with yes unless LAM_PROBE_ANSWER=0. stay keeps the window until the process is
// ended; shot=<file> saves a picture of the shown window and closes it through its own close
// question.

#include "app/ProgramEntry.h"
#include "app/testdriver/KeepGlDrivers.h"
#include "ui/kit/DialogAnswers.h"

#include <QFile>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <title> [stay|shot=<file>]\n", argv[0]);
        return 2;
    }
    const bool accept = qgetenv("LAM_PROBE_ANSWER") != "0";
    gf_setDialogAnswerHook([accept](const DialogRequest& request) {
        std::printf("ASK %d %s\n", request.type, request.text.toUtf8().constData());
        std::fflush(stdout);
        return DialogReply{accept, QVariant()};
    });
    ProgramOptions options;
    options.appDir = QString::fromLocal8Bit(argv[1]);
    // The user's settings folder lies in the probe's folder: a test's settings never reach the
    // home of the user running the tests, and settings put into <folder>/config beforehand are
    // taken over on the first start.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(options.appDir + QStringLiteral("/xdg-config")));
    options.title = QString::fromLocal8Bit(argv[2]);
    const QString mode = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    options.started = [mode](QMainWindow* window) {
        std::printf("STARTED\n");
        std::fflush(stdout);
        if (!mode.startsWith(QStringLiteral("shot=")))
            return;
        const QString file = mode.mid(5);
        QTimer::singleShot(1500, window, [window, file]() {
            gf_keepGlDriversLoaded();
            const bool saved = window->grab().save(file);
            std::printf("SHOT %d %d %d %d\n", saved ? 1 : 0, window->isMaximized() ? 1 : 0, window->width(),
                        window->height());
            std::fflush(stdout);
            window->close();
        });
    };
    int count = argc;
    const int code = gf_runProgram(count, argv, options);
    std::printf("EXIT %d\n", code);
    std::fflush(stdout);
    return code;
}
