/*
 * Supplies what the operation panels share: pick row styling, guarded calls into the operation
 * singleton, the confirm questions, and the handling of change and hide events. Panels name these
 * helpers in their own virtual methods, and most helpers do nothing when no operation is set. The
 * title in both questions comes from ProcessState.
 */
#include "ui/panels/FuncUI_Interface.h"

#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "scene/OperationScene.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StandardButtons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>

FuncUI_Interface::FuncUI_Interface(QWidget* parent) : QWidget(parent, Qt::WindowFlags()) {}

FuncUI_Interface::~FuncUI_Interface()
{
    operation = nullptr;
}

void FuncUI_Interface::activate()
{
    if (bvk::currentOperationType != 0)
        bvk::Function3D::endFunction();
}

void FuncUI_Interface::stylePickRow(QAbstractButton* pickButton, QAbstractButton* swatch, QLabel* status,
                                    bool subjectColour, bool rounded)
{
    if (pickButton)
        gf_setButtonIcon(pickButton, gf_buttonIconName(BtnPick), 24);
    if (swatch) {
        swatch->setFixedWidth(30);
        gf_setColorButton(swatch, pickColour(subjectColour), rounded ? 15 : 0);
    }
    if (status) {
        status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        status->setFixedSize(24, 24);
        status->setScaledContents(true);
    }
}

QColor FuncUI_Interface::pickColour(bool subject)
{
    // Stored with red in the lowest byte.
    const PartSettings& colours = PartSettings::instance();
    const uint32_t rgb = subject ? colours.subj : colours.tool;
    // For example 0x00FF8000 gives red 0, green 128 and blue 255; the top byte is ignored.
    return QColor(int(rgb & 0xffu), int((rgb >> 8) & 0xffu), int((rgb >> 16) & 0xffu));
}

void FuncUI_Interface::setPickStatus(QLabel* status, bool ok)
{
    if (!status)
        return;
    status->setPixmap(ok ? QPixmap(gf_iconResource(QStringLiteral("msg_ok"))) : QPixmap());
}

void FuncUI_Interface::clearOperation()
{
    if (operation)
        operation->clear();
}

void FuncUI_Interface::executeOperation(bool backup)
{
    if (operation)
        operation->execute(backup);
}

void FuncUI_Interface::executeAndReset(bool backup)
{
    executeOperation(backup);
    reset();
}

// Returns early when another operation has become current, so a page that is left late cannot end
// its successor.
void FuncUI_Interface::endOwnOperation()
{
    bvk::OperationState& state = bvk::OperationState::instance();
    if (!operation || state.current != operation)
        return;
    // Cleared first, so endFunction already finds no current operation.
    state.current = nullptr;
    bvk::Function3D::endFunction();
}

void FuncUI_Interface::activateAndReset()
{
    if (operation)
        operation->activate();
    reset();
}

void FuncUI_Interface::activateAndRefresh()
{
    if (operation)
        operation->activate();
    refresh();
}

void FuncUI_Interface::confirmClearOperation()
{
    if (!operation || operation->isEmpty())
        return;
    const QString title = gf_bracketed(ProcessState::instance().currentOperationTitle);
    if (MessageDialogUI::askConfirm(tr("确定要全部取消操作%1吗？").arg(title), 1, BtnOk, 0))
        operation->clear();
}

void FuncUI_Interface::confirmPendingOperation()
{
    if (!operation || operation->isEmpty() || ProcessState::instance().exitRequested)
        return;
    const QString title = gf_bracketed(ProcessState::instance().currentOperationTitle);
    // Accepting calls the operation's own execute with backup off; the panel's execute override is
    // not involved.
    if (MessageDialogUI::askConfirm(tr("检测到操作%1还未完成，是否立即点击确定？").arg(title), 1, BtnYes, 0))
        operation->execute(false);
}

// Must be called from the derived constructor once its form exists: during the base constructor
// the virtual calls would still reach the empty base versions.
void FuncUI_Interface::buildPanel()
{
    initTexts();
    initStyles();
    initConnects();
}

// The order matters on a language change: retranslate restores the plain captions, and initTexts
// then builds on them with units or borrowed texts.
void FuncUI_Interface::handleChange(QEvent* event, const std::function<void()>& retranslate)
{
    if (event->type() == QEvent::LanguageChange) {
        if (retranslate)
            retranslate();
        initTexts();
        return;
    }
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QWidget::changeEvent(event);
}

// Qt also sends this when a visible page disappears with its parent, so onHide covers more than
// switching pages.
void FuncUI_Interface::hideEvent(QHideEvent* event)
{
    event->accept();
    onHide();
}
