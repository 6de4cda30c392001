#pragma once
// A stacked widget that remembers which button opens which page. The owner adds the pages,
// binds each button to its page and switches pages itself, finding a button's page by walking
// the bindings. Tool panels and docks bind their pages the same way. GUI thread only.
#include <QStackedWidget>

#include <utility>
#include <vector>

class QAbstractButton;

class StackWidgetUI : public QStackedWidget {
public:
    using Binding = std::pair<QAbstractButton*, QWidget*>;

    explicit StackWidgetUI(QWidget* parent = nullptr) : QStackedWidget(parent) {}

    // A button bound already keeps its place and gets the new page; otherwise the pair is
    // appended. The page must already be in the stack; nothing is connected or switched.
    static void bindPage(StackWidgetUI* stack, QAbstractButton* button, QWidget* page);

    // In binding order; neither buttons nor pages are owned through the list.
    const std::vector<Binding>& bindings() const { return m_pages; }
    // The page of the first checked bound button, or null.
    QWidget* checkedPage() const;
    // Drops every binding; the pages stay in the stack.
    void clearBindings() { m_pages.clear(); }

private:
    std::vector<Binding> m_pages;
};
