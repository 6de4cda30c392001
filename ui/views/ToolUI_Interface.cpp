#include "ui/views/ToolUI_Interface.h"

#include <QAbstractButton>
#include <QEvent>

void ToolUI_Interface::announce(const QAbstractButton* chooser)
{
    m_chooser = chooser;
    emit changeIcon(chooser ? chooser->icon() : currentIcon());
    emit changeTitle(chooser ? chooser->toolTip() : QString());
    emit changeFixSize(fixedWidth(), fixedHeight() + 40);
}

bool ToolUI_Interface::event(QEvent* event)
{
    // The form's own change handling, then the children's.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LanguageChange) {
        initTexts();
        // The tool on show in its stack, even while the tool frame is closed.
        if (!isHidden())
            emit changeTitle(currentTitle());
    }
    return handled;
}

QString ToolUI_Interface::currentTitle() const
{
    return m_chooser ? m_chooser->toolTip() : QString();
}
