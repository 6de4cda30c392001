#include "ui/kit/Translations.h"

#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTranslator>
#include <QVariant>
#include <QWidget>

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

// The dynamic properties that hold a kept text's context, source and the text last set.
struct KeptNames {
    const char* context;
    const char* source;
    const char* shown;
};

const KeptNames& keptNames(KeptText which)
{
    static const KeptNames text = {"lam_kept_text_context", "lam_kept_text_source", "lam_kept_text_shown"};
    static const KeptNames tip = {"lam_kept_tip_context", "lam_kept_tip_source", "lam_kept_tip_shown"};
    return which == KeptText::Text ? text : tip;
}

QString keptText(const QWidget* widget, KeptText which)
{
    if (which == KeptText::ToolTip)
        return widget->toolTip();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return QString();
}

void setKeptText(QWidget* widget, KeptText which, const QString& text)
{
    if (which == KeptText::ToolTip)
        widget->setToolTip(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
}

void translateKept(QWidget* widget, KeptText which)
{
    const KeptNames& names = keptNames(which);
    const QByteArray source = widget->property(names.source).toByteArray();
    if (source.isNull())
        return;
    // Another text pass has taken the text over: it is no longer kept here.
    if (keptText(widget, which) != widget->property(names.shown).toString()) {
        widget->setProperty(names.source, QVariant());
        return;
    }
    const QByteArray context = widget->property(names.context).toByteArray();
    const QString text = QCoreApplication::translate(context.constData(), source.constData());
    // A tooltip copied from the text (by a text pass that ran before this one) follows it.
    const QString before = widget->property(names.shown).toString();
    if (which == KeptText::Text && !before.isEmpty() && widget->toolTip() == before)
        widget->setToolTip(text);
    setKeptText(widget, which, text);
    widget->setProperty(names.shown, text);
}

// Sees the language change every widget receives, before the widget itself does.
class KeptTextFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange && watched->isWidgetType()) {
            translateKept(static_cast<QWidget*>(watched), KeptText::Text);
            translateKept(static_cast<QWidget*>(watched), KeptText::ToolTip);
        }
        return false;
    }
};

} // namespace

void gf_keepTranslated(QWidget* widget, KeptText which, const char* context, const char* source)
{
    static QPointer<KeptTextFollower> follower;
    if (!widget || !source || !QCoreApplication::instance())
        return;
    if (!follower) {
        follower = new KeptTextFollower(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(follower);
    }
    const KeptNames& names = keptNames(which);
    widget->setProperty(names.context, QByteArray(context));
    widget->setProperty(names.source, QByteArray(source));
    widget->setProperty(names.shown, keptText(widget, which));
}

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
