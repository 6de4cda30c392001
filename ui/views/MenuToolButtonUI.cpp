/*
 * Joins a QToolButton and a QPushButton into one split button, with no spacing and only the outer
 * corners rounded. setMainAction puts the action in the menu and copies its whatsThis code, icon
 * and text to the face. A click on the face looks that code up among the menu's actions and emits
 * the triggered signal of the match, so the face needs no pointer to its action.
 */
#include "ui/views/MenuToolButtonUI.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// The drop-down half's width, with the face's text and with its icon alone.
constexpr int kDownWidth = 20;
constexpr int kIconOnlyDownWidth = 14;

// %1 the left radii, %2 the right ones: the two halves look like one rounded button. An icon
// alone needs no padding beside it.
QString halfSheet(const char* selector, const char* left, const char* right, int padding = 5)
{
    // The first arg call fills %1, %2 and %3 in one pass, the second fills %4. Left "3" and right
    // "0" round only the left corners, by 3 pixels.
    return QStringLiteral("%3{border-top-left-radius:%1px;border-bottom-left-radius:%1px;"
                          "border-top-right-radius:%2px;border-bottom-right-radius:%2px;"
                          "padding-left:%4px;padding-right:%4px;}")
        .arg(QLatin1String(left), QLatin1String(right), QLatin1String(selector))
        .arg(padding);
}

} // namespace

MenuToolButtonUI::MenuToolButtonUI(QWidget* parent) : QWidget(parent)
{
    resize(105, 62);
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tool = new QToolButton(this);
    m_tool->setObjectName(QStringLiteral("btn_tool"));
    m_tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QSizePolicy policy(QSizePolicy::Minimum, m_tool->sizePolicy().verticalPolicy());
    m_tool->setSizePolicy(policy);
    layout->addWidget(m_tool, 1);
    m_down = new QPushButton(this);
    m_down->setObjectName(QStringLiteral("btn_down"));
    m_down->setFixedWidth(kDownWidth);
    layout->addWidget(m_down);

    m_menu = new QMenu(this);
    // A push button with a menu opens it by itself, so only the face needs a clicked connection.
    m_down->setMenu(m_menu);
    m_tool->setStyleSheet(halfSheet("QToolButton", "3", "0"));
    m_down->setStyleSheet(halfSheet("QPushButton", "0", "3"));
    connect(m_tool, &QToolButton::clicked, this, &MenuToolButtonUI::execClickButton_);
}

MenuToolButtonUI::~MenuToolButtonUI() = default;

void MenuToolButtonUI::setMainAction(QAction* action, QSize iconSize, int width)
{
    if (!action)
        return;
    m_menu->addAction(action);
    m_tool->setFixedWidth(width);
    m_tool->setIconSize(iconSize);
    // These are copies: a later change of the action's text or icon does not reach the face.
    m_tool->setWhatsThis(action->whatsThis());
    m_tool->setIcon(action->icon());
    m_tool->setText(action->text());
    m_tool->setToolTip(action->text());
}

void MenuToolButtonUI::setIconOnly(bool iconOnly)
{
    // Without a change of mode the style sheet is not set again, which would restyle the button.
    if ((m_tool->toolButtonStyle() == Qt::ToolButtonIconOnly) == iconOnly)
        return;
    m_tool->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    m_tool->setStyleSheet(halfSheet("QToolButton", "3", "0", iconOnly ? 0 : 5));
    m_down->setFixedWidth(iconOnly ? kIconOnlyDownWidth : kDownWidth);
}

void MenuToolButtonUI::addMenuAction(QAction* action)
{
    if (action)
        m_menu->addAction(action);
}

void MenuToolButtonUI::execClickButton_()
{
    const QString code = m_tool->whatsThis();
    for (QAction* action : m_menu->actions()) {
        if (action->whatsThis() == code) {
            // The signal is emitted directly, so the action's enabled state is not consulted and a
            // checkable action is not toggled. The return keeps a second action with the same code
            // from running too.
            emit action->triggered(false);
            return;
        }
    }
}

void MenuToolButtonUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LanguageChange:
        // The texts come from the actions.
        break;
    case QEvent::FontChange:
        ensurePolished();
        break;
    default:
        QWidget::changeEvent(event);
    }
}

int gf_menuButtonFaceWidth(int screenWidth)
{
    // Integer division: 1366 gives 9 and a width of 50, 1920 gives 13 and 65, 3840 gives 27 and
    // 100. The steps meet at the ends, as 5 * 10 is 50 and 5 * 20 is 100.
    const int w = screenWidth / 140;
    if (w <= 9)
        return 50;
    return w <= 20 ? 5 * w : 100;
}
