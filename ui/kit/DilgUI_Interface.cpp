/*
 * Registers pages by class name and gives them a common set-up, width and reaction to language
 * changes. A page enters its slot in the base constructor and leaves the registry when destroyed.
 */
#include "ui/kit/DilgUI_Interface.h"

#include <QEvent>

#include <list>
#include <string>
#include <utility>

namespace {

using PageEntry = std::pair<std::string, DilgUI_Interface*>;

// A list, so that a slot handed out stays valid while other pages register or leave.
std::list<PageEntry>& registry()
{
    static std::list<PageEntry> pages;
    return pages;
}

} // namespace

DilgUI_Interface*& DilgUI_Interface::pageSlot(const char* name)
{
    const std::string key = name ? name : "";
    for (PageEntry& entry : registry()) {
        if (entry.first == key)
            return entry.second;
    }
    // An unknown name gets an empty slot, returned by reference so that the caller can fill it.
    registry().emplace_back(key, nullptr);
    return registry().back().second;
}

DilgUI_Interface::DilgUI_Interface(const char* className, QWidget* parent) : QWidget(parent)
{
    pageSlot(className) = this;
}

DilgUI_Interface::~DilgUI_Interface()
{
    std::list<PageEntry>& pages = registry();
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        // Searched by pointer, since the page does not keep its registered name.
        if (it->second == this) {
            pages.erase(it);
            break;
        }
    }
}

void DilgUI_Interface::finishSetup()
{
    // Meant for the end of the derived constructor: called from the base constructor, these
    // virtual calls would not reach the derived overrides.
    initTexts();
    initStyles();
    initConnects();
    hide();
}

QSize DilgUI_Interface::sizeHint() const
{
    return QSize(480, QWidget::sizeHint().height());
}

void DilgUI_Interface::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    if (event->type() == QEvent::LanguageChange) {
        // Captions first, then values; styles and connections are not set up again.
        retranslateForm();
        initTexts();
    }
    QWidget::changeEvent(event);
}
