#include "app/ProgramEntry.h"

#include "app/LaminoraUI.h"
#include "app/SingletonAppUI.h"
#include "app/SplashUI.h"
#include "foundation/CrashHandler.h"
#include "foundation/MemoryHints.h"
#include "foundation/ProductInfo.h"
#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkFolders.h"
#include "scene/Layout3D.h"
#include "slicing/PartSlicer.h"
#include "slicing/PrintEstimate.h"
#include "supports/SprtPart_.h"
#include "ui/kit/StartupChecks.h"
#include "ui/kit/Translations.h"
#include "ui/params/TimingParamViewUI.h"

#include <QFileInfo>
#include <QFont>
#include <QTimer>

#include <memory>

int gf_runProgram(int& argc, char** argv, const ProgramOptions& options)
{
    gf_tuneAllocator();
    SingletonAppUI app(argc, argv, options.title.isEmpty() ? gf_productTitle() : options.title);
    QApplication::setApplicationName(QStringLiteral("Laminora6"));
    UiSettings& ui = UiSettings::instance();
    ui.appDir = options.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.appDir;
    // Settings belong to the user: an installed program cannot write beside itself.
    ui.configDir = gf_userConfigDir();
    gf_initConfig();
    QApplication::setFont(QFont(ui.font_name, ui.font_size, -1, false));
    loadTranslations(-1);
    if (promptAlreadyRunning(true, false))
        return 0;
    if (checkDiskSpace())
        return 0;
    gf_installCrashHandler(ui.dumpDir(), std::function<void()>());
    // Part records and the plane clip slice through the slicing layer from the start.
    gf_installPartSlicing();
    // Support design cuts the part's layers with the same slicer.
    bvk::gf_setMeshLayerSlicer(sliceMeshLayers);
    // The print-time view reaches the export model through the slicing layer's estimate.
    TimingParamViewUI::setEstimator(estimatePrintTime);

    auto* splash = new SplashUI();
    std::unique_ptr<LaminoraUI> window;
    try {
        window.reset(new LaminoraUI(splash));
    } catch (...) {
        delete splash;
        throw;
    }
    // Files handed over by the desktop's file associations open once the event loop runs, after
    // the recovery offer.
    const QStringList files = gf_fileArguments(QCoreApplication::arguments());
    if (!files.isEmpty()) {
        LaminoraUI* main = window.get();
        QTimer::singleShot(0, main, [main, files] { main->execOpenFiles_(files); });
    }
    if (options.started)
        options.started(window.get());
    const int code = QApplication::exec();
    window.reset();
    // The layout's pass thread reads the part store, which goes with the statics at exit.
    bvk::Layout3D::instance()->waitForPass();
    // The cache files still being written are done while the application is whole.
    gf_awaitCacheFiles();
    return code;
}

QStringList gf_fileArguments(const QStringList& arguments)
{
    QStringList files;
    for (int i = 1; i < arguments.size(); ++i) {
        if (QFileInfo(arguments.at(i)).isFile())
            files.append(arguments.at(i));
    }
    return files;
}
