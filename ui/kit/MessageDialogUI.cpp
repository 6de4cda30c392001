/*
 * Shows messages and yes-or-no questions on a reused page, and builds the exit question and the
 * job and export notices around it. showMessage and askConfirm first offer the request to the
 * answer hook, then check whether a dialog is already running, and only then fill the page with
 * setMessage and run it in GlobalDialogUI. Because the page is reused, it must be refilled before
 * each run. The free functions at the end only compose a translated text and choose a type for
 * these two calls.
 */
#include "ui/kit/MessageDialogUI.h"

#include "foundation/ProductInfo.h"
#include "foundation/TaskRunners.h"
#include "foundation/TextHelpers.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/GlobalDialogUI.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/WindowHelpers.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const int kShownCharacters = 768;

// The translation tools cannot see a text that arrives in a variable, so callers mark their
// literals with QT_TRANSLATE_NOOP. The context there must be "QObject" as here, or the lookup
// finds nothing and the source text is shown.
QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

struct TypeColour {
    int red, green, blue;
};

// Indexed by message type: blue, orange, red. The order must match the names in iconName, and a
// new type also needs the range checks there and in setMessage widened.
const TypeColour kTypeColours[] = {{0, 0, 255}, {240, 96, 0}, {255, 0, 0}};

} // namespace

MessageDialogUI::MessageDialogUI(QWidget* parent) : DilgUI_Interface("MessageDialogUI", parent)
{
    setObjectName(QStringLiteral("MessageDialogUI"));
    resize(546, 105);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gpb_mesg = new QGroupBox(this);
    gpb_mesg->setObjectName(QStringLiteral("gpb_mesg"));
    verticalLayout->addWidget(gpb_mesg);

    horizontalLayout = new QHBoxLayout(gpb_mesg);
    horizontalLayout->setSpacing(3);
    horizontalLayout->setContentsMargins(3, 3, 3, 3);
    lbl_icon = new QLabel(gpb_mesg);
    lbl_icon->setObjectName(QStringLiteral("lbl_icon"));
    lbl_icon->setScaledContents(true);
    lbl_mesg = new QLabel(gpb_mesg);
    lbl_mesg->setObjectName(QStringLiteral("lbl_mesg"));
    lbl_mesg->setWordWrap(true);
    horizontalLayout->addWidget(lbl_icon);
    horizontalLayout->addWidget(lbl_mesg, 1);
    finishSetup();
}

MessageDialogUI* MessageDialogUI::instance(QWidget* parent)
{
    return registeredPage<MessageDialogUI>(parent);
}

// Works on the group box and both labels, so it must not run before the constructor has created
// them.
void MessageDialogUI::initStyles()
{
    gpb_mesg->setStyleSheet(gf_groupBoxStyleSheet(0));
    lbl_icon->setFixedSize(60, 60);
    lbl_mesg->setFixedWidth(475);
}

void MessageDialogUI::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
}

QSize MessageDialogUI::sizeHint() const
{
    // The width holds the icon (60), the text (475), the spacing (3) and the margins (6), 544
    // together. The height follows the taller label: with the 60 pixel icon, a text 20 high gives
    // 68 and a text 120 high gives 128.
    return QSize(560, std::max(lbl_icon->height(), lbl_mesg->sizeHint().height()) + 8);
}

const char* MessageDialogUI::iconName(int type)
{
    static const char* const names[] = {"msg_info", "msg_warn", "msg_err"};
    return type >= 0 && type <= 2 ? names[type] : "";
}

void MessageDialogUI::setMessage(MessageDialogUI* page, const QString& text, int type)
{
    if (!page)
        return;
    page->lbl_icon->setPixmap(QPixmap(gf_iconResource(QLatin1String(iconName(type)))));
    page->lbl_mesg->setToolTip(text);
    if (type >= 0 && type <= 2) {
        const TypeColour& c = kTypeColours[type];
        gf_setLabelColor(page->lbl_mesg, c.red, c.green, c.blue);
    }
    // A text of exactly 768 characters is shown whole; one of 769 loses its last character and
    // gains the dots.
    if (text.size() > kShownCharacters)
        page->lbl_mesg->setText(text.left(kShownCharacters) + QStringLiteral(" ... ...\n"));
    else
        page->lbl_mesg->setText(text);
    page->setWindowTitle(gf_messageTitle(type));
}

bool MessageDialogUI::showMessage(const QString& text, int type, int seconds)
{
    // With a hook set no window opens. The hook's answer is dropped, since a message has nothing
    // to decide.
    if (const DialogAnswerHook& hook = gf_dialogAnswerHook()) {
        DialogRequest request;
        request.ask = DialogAsk::Message;
        request.text = text;
        request.type = type;
        request.buttons = BtnIconSizeOnly;
        request.seconds = seconds;
        hook(request);
        return false;
    }
    // Refilling the page would change an open question under the user's eyes: the line is
    // kept on the message line instead of being lost.
    if (GlobalDialogUI::isRunning()) {
        emit bvk::SynchMP::instance()->sendMessage(text, type == 2);
        return false;
    }
    MessageDialogUI* page = instance(nullptr);
    setMessage(page, text, type);
    // BtnOk stands where askConfirm passes its refusing button, so pressing it confirms nothing.
    return GlobalDialogUI::execPage(page, BtnOk, BtnIconSizeOnly, seconds, true);
}

bool MessageDialogUI::askConfirm(const QString& text, int type, int buttons, int seconds)
{
    const int cancelKind = buttons == BtnYes ? BtnNo : BtnCancel;
    if (const DialogAnswerHook& hook = gf_dialogAnswerHook()) {
        DialogRequest request;
        request.ask = DialogAsk::Confirm;
        request.text = text;
        request.type = type;
        request.buttons = buttons;
        request.seconds = seconds;
        return hook(request).accept;
    }
    // Unlike a message, the question leaves no line behind. False therefore also means that it
    // could not be asked, and callers must not read it as the user's own refusal.
    if (GlobalDialogUI::isRunning())
        return false;
    MessageDialogUI* page = instance(nullptr);
    setMessage(page, text, type);
    return GlobalDialogUI::execPage(page, cancelKind, buttons, seconds, true);
}

void MessageDialogUI::notifyDone(const QString& text)
{
    const QString line = translated(QT_TRANSLATE_NOOP("QObject", "%1已经完成")).arg(gf_bracketed(text));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        emit bvk::SynchMP::instance()->sendMessage(line, false);
        return;
    }
    // Owned by the application, so it goes before the platform does at exit.
    static QPointer<QSystemTrayIcon> tray = new QSystemTrayIcon(QCoreApplication::instance());
    // The static is initialised once. After the application has deleted the icon the QPointer is
    // null, and late notices are dropped instead of reaching a deleted object.
    if (!tray)
        return;
    const QString title = gf_productTitle();
    // An empty tooltip marks an icon that is not set up yet. It has to be visible before it can
    // show a balloon.
    if (tray->toolTip().isEmpty()) {
        tray->setToolTip(title);
        tray->setIcon(QIcon(gf_iconResource(QStringLiteral("laminora"))));
        tray->setVisible(true);
    }
    tray->showMessage(title, line, QSystemTrayIcon::Information, 10000);
}

bool gf_confirmExit(const QString& programName, bool unsavedChanges)
{
    const QString name = programName.isEmpty() ? translated(QT_TRANSLATE_NOOP("QObject", "操作软件"))
                                                : gf_bracketed(programName);
    // Only chosen here: the lookup key is the text with %1 still in it, so the name is filled in
    // after translation.
    const char* const text = unsavedChanges ? QT_TRANSLATE_NOOP("QObject", "布局或切片规划有未保存的更改，确定要退出%1吗？")
                                            : QT_TRANSLATE_NOOP("QObject", "确定要退出%1吗？");
    // If another dialog is running, askConfirm returns false and the exit counts as not confirmed.
    return MessageDialogUI::askConfirm(translated(text).arg(name), 1, BtnOk, 0);
}

void gf_reportExport(const QString& prefix, const QString& path, bool ok)
{
    // A context of its own: here %1 is a plain prefix, not a bracketed name.
    const QString text =
        ok ? QCoreApplication::translate("MessageDialogUI", "%1已经导出到文件%2").arg(prefix, gf_bracketed(path))
           : QCoreApplication::translate("MessageDialogUI", "%1保存失败，请稍后重试").arg(prefix);
    MessageDialogUI::showMessage(text, ok ? 0 : 2, 0);
}
