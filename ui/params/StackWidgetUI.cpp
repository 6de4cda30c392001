/*
 * Keeps button and page pairs in a plain vector searched from the front, so binding order decides
 * which of several checked buttons wins.
 */
#include "ui/params/StackWidgetUI.h"

#include <QAbstractButton>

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
