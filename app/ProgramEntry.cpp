#include "app/ProgramEntry.h"

#include "app/LaminoraUI.h"
#include "app/SingletonAppUI.h"
#include "app/SplashUI.h"
#include "foundation/CrashHandler.h"
#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"
#include "slicing/PartSlicer.h"
#include "slicing/PrintEstimate.h"
#include "supports/SprtPart_.h"
#include "ui/kit/ProductInfo.h"
#include "ui/kit/StartupChecks.h"
#include "ui/kit/Translations.h"
#include "ui/params/TimingParamViewUI.h"

#include <QFont>

#include <memory>

int gf_runProgram(int& argc, char** argv, const ProgramOptions& options)
{
    // The arguments reach the application object only: a path given on the command line opens
    // nothing.
    SingletonAppUI app(argc, argv, options.title.isEmpty() ? gf_productTitle() : options.title);
    QApplication::setApplicationName(QStringLiteral("Laminora6"));
    UiSettings& ui = UiSettings::instance();
    ui.appDir = options.appDir.isEmpty() ? QCoreApplication::applicationDirPath() : options.appDir;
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
    if (options.started)
        options.started(window.get());
    const int code = QApplication::exec();
    window.reset();
    return code;
}
