#include "ui/params/StackWidgetUI.h"

#include <QAbstractButton>
#include <QIcon>

void StackWidgetUI::bindPage(StackWidgetUI* stack, QAbstractButton* button, QWidget* page)
{
    if (!stack)
        return;
    for (Binding& b : stack->m_pages) {
        if (b.first == button) {
            b.second = page;
            return;
        }
    }
    stack->m_pages.emplace_back(button, page);
}

QWidget* StackWidgetUI::checkedPage() const
{
    for (const Binding& b : m_pages)
        if (b.first && b.first->isChecked())
            return b.second;
    return nullptr;
}

void gf_markFoldButton(QAbstractButton* button, const QObject* current)
{
    if (!button)
        return;
    const bool open = button == current;
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(open ? QLatin1String("tri_down") : QLatin1String("tri_right"))));
    button->setChecked(open);
}
