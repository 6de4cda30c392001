#include "ui/kit/Translations.h"

#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace {

// Held here from the load that makes them until a later one replaces them; a translator
// whose file was missing is held too, but not installed.
struct Translators {
    std::unique_ptr<QTranslator> program;
    std::unique_ptr<QTranslator> qt;
    std::unique_ptr<QTranslator> qtBase;
};

Translators& translators()
{
    static Translators held;
    return held;
}

void drop(std::unique_ptr<QTranslator>& translator)
{
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

void replace(std::unique_ptr<QTranslator>& translator, const QString& pattern, const char* prefix,
             const QString& code)
{
    drop(translator);
    translator = std::make_unique<QTranslator>();
    if (translator->load(pattern.arg(QLatin1String(prefix), code)))
        QCoreApplication::installTranslator(translator.get());
}

} // namespace

void loadTranslations(int language)
{
    int& current = UiSettings::instance().tr_lang;
    if (language == current)
        return;
    if (language >= 0)
        current = language;

    const QString pattern = UiSettings::instance().appDir + QStringLiteral("/translations/%1_%2.qm");
    const QString code = gf_languageCode(current);
    Translators& held = translators();
    if (current != 0)
        replace(held.program, pattern, "bvk", code);
    else
        drop(held.program);

    // English needs no Qt texts, and Qt ships none for the languages above 16.
    if (current == 1 || current > 16) {
        drop(held.qt);
        drop(held.qtBase);
        return;
    }
    replace(held.qt, pattern, "qt", code);
    replace(held.qtBase, pattern, "qtbase", code);
}
