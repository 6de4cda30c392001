/*
 * Asks for one number, text or list choice, either through an installed answer hook or on a single
 * input page that is reused for each request. A getter looks for the hook first and, when it is
 * set, sends it a DialogRequest and leaves the page alone. Otherwise prepared() hides what the
 * previous request showed, the getter shows and fills its own field, and runPage blocks in the
 * dialog host until the page closes. The caller's variable is written after acceptance only.
 * askPassword builds on getText and checks the entry against a verifier.
 */
#include "ui/kit/InputDialogUI.h"

#include "foundation/TextHelpers.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/GlobalDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/PasswordVerifier.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The context "QObject" must equal the one in the QT_TRANSLATE_NOOP marks below; with another one
// the lookup finds nothing and the source text is shown.
QString translated(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

// The hook must be set: it is called here without a test, and the getters check it beforehand.
DialogReply askHook(DialogAsk ask, const QString& label, const QVariant& value,
                    const QStringList& choices = QStringList())
{
    DialogRequest request;
    request.ask = ask;
    request.text = label;
    request.buttons = BtnOk;
    request.value = value;
    request.choices = choices;
    return gf_dialogAnswerHook()(request);
}

bool runPage(InputDialogUI* page)
{
    // The arguments put Cancel on the right and OK on the left, use no countdown and let OK close
    // the window.
    return GlobalDialogUI::execPage(page, BtnCancel, BtnOk, 0, true);
}

// An accepted reply without a value keeps the starting value, which is still clamped: 150 with the
// range 0..100 becomes 100. With min 10, max 5 and answer 7 the upper bound is raised to 10 and
// the result is 10.
template <typename T>
bool hookedNumber(DialogAsk ask, const QString& label, T& value, T min, T max)
{
    const DialogReply reply = askHook(ask, label, value);
    if (!reply.accept)
        return false;
    const T answer = reply.value.isValid() ? reply.value.value<T>() : value;
    // As the boxes do it: a maximum below the minimum leaves only the minimum.
    value = std::max(min, std::min(std::max(min, max), answer));
    return true;
}

template <typename Box, typename T>
bool askNumber(InputDialogUI* page, Box* box, T& value, T min, T max)
{
    box->show();
    // The range goes first because a spin box clamps setValue to its current range. With 0..10
    // left from an earlier request, a value of 50 would be cut to 10.
    box->setRange(min, max);
    box->setValue(value);
    box->selectAll();
    box->setFocus(Qt::OtherFocusReason);
    if (!runPage(page))
        return false;
    // Reached after OK only, so a cancelled or refused request leaves the caller's value as it
    // was.
    value = box->value();
    return true;
}

// The chosen id of a hooked choice: the reply's, else the starting one when it names an entry,
// else the first entry; false when nothing names an entry.
bool hookedChoice(const DialogReply& reply, int start, const QList<int>& ids, int& chosen)
{
    if (!reply.accept || ids.isEmpty())
        return false;
    // With ids 3, 7, 9 and no value in the reply, a start of 7 stays 7 and a start of 5 becomes 3.
    // A reply of 4 is taken here and refused by the check at the end.
    if (reply.value.isValid())
        chosen = reply.value.toInt();
    else
        chosen = ids.contains(start) ? start : ids.first();
    // chosen may already hold a refused id when this is false, so callers pass a local variable
    // and copy it on success.
    return ids.contains(chosen);
}

} // namespace

InputDialogUI::InputDialogUI(QWidget* parent) : DilgUI_Interface("InputDialogUI", parent)
{
    setObjectName(QStringLiteral("InputDialogUI"));
    resize(400, 33);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(5);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    lbl_hint = new QLabel(this);
    lbl_hint->setObjectName(QStringLiteral("lbl_hint"));
    lbl_hint->setWordWrap(true);
    lbl_hint->hide();
    verticalLayout->addWidget(lbl_hint);
    gpb_info = new QGroupBox(this);
    gpb_info->setObjectName(QStringLiteral("gpb_info"));
    verticalLayout->addWidget(gpb_info);

    horizontalLayout = new QHBoxLayout(gpb_info);
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(5, 5, 5, 5);
    lbl_name = new QLabel(gpb_info);
    lbl_name->setObjectName(QStringLiteral("lbl_name"));
    spb_int = new QSpinBox(gpb_info);
    spb_int->setObjectName(QStringLiteral("spb_int"));
    spb_real = new QDoubleSpinBox(gpb_info);
    spb_real->setObjectName(QStringLiteral("spb_real"));
    txt_text = new QLineEdit(gpb_info);
    txt_text->setObjectName(QStringLiteral("txt_text"));
    cmb_items = new QComboBox(gpb_info);
    cmb_items->setObjectName(QStringLiteral("cmb_items"));
    horizontalLayout->addWidget(lbl_name);
    // The casts give the braced list one element type, without which it would not compile. Hidden
    // inputs take no room in the layout, so the one that is shown fills the row beside the label.
    for (QWidget* input : {static_cast<QWidget*>(spb_int), static_cast<QWidget*>(spb_real),
                           static_cast<QWidget*>(txt_text), static_cast<QWidget*>(cmb_items)}) {
        input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        horizontalLayout->addWidget(input);
    }
    finishSetup();
}

InputDialogUI* InputDialogUI::instance(QWidget* parent)
{
    return registeredPage<InputDialogUI>(parent);
}

void InputDialogUI::initTexts()
{
    gf_setChildTooltips(this);
}

void InputDialogUI::initStyles()
{
    gf_setChildHeights(gpb_info, 30);
    gpb_info->setStyleSheet(gf_groupBoxStyleSheet(0));
    spb_real->setDecimals(3);
}

void InputDialogUI::initConnects()
{
    // This only passes the signal on. The confirming is done in keyPressEvent, which gets the key
    // because the line edit leaves it unaccepted.
    connect(txt_text, &QLineEdit::returnPressed, this, &InputDialogUI::pressOkay);
}

QSize InputDialogUI::sizeHint() const
{
    // The height depends on which widgets are visible, and the host reads it when the page is run,
    // so a getter must show its field and the hint before runPage.
    return QSize(400, QWidget::sizeHint().height());
}

void InputDialogUI::keyPressEvent(QKeyEvent* event)
{
    // The fields leave Return to their parents; the host's buttons take no default.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && GlobalDialogUI::confirmPage(this)) {
        event->accept();
        return;
    }
    DilgUI_Interface::keyPressEvent(event);
}

void InputDialogUI::setPrompt(InputDialogUI* page, const QString& label, bool choose)
{
    if (!page)
        return;
    page->lbl_name->setText(label);
    page->setWindowTitle(choose ? translated(QT_TRANSLATE_NOOP("QObject", "选取%1")).arg(label)
                                : translated(QT_TRANSLATE_NOOP("QObject", "输入%1")).arg(label));
    // The page is shared, so the field of the last request may still be visible; the getter shows
    // its own one afterwards.
    page->spb_int->hide();
    page->spb_real->hide();
    page->txt_text->hide();
    page->cmb_items->hide();
    page->lbl_hint->hide();
}

InputDialogUI* InputDialogUI::prepared(const QString& label, bool choose)
{
    // The page may be the one open right now: refilling it would change that request.
    if (GlobalDialogUI::isRunning())
        return nullptr;
    // No parent is needed here: the host's stacked widget becomes the parent when the page is
    // added to it.
    InputDialogUI* page = instance(nullptr);
    setPrompt(page, label, choose);
    return page;
}

bool InputDialogUI::getInt(const QString& label, int& value, int min, int max)
{
    if (gf_dialogAnswerHook())
        return hookedNumber(DialogAsk::Int, label, value, min, max);
    InputDialogUI* page = prepared(label, false);
    // A null page means the host is busy; the request then fails and value stays unchanged.
    return page && askNumber(page, page->spb_int, value, min, max);
}

bool InputDialogUI::getReal(const QString& label, double& value, double min, double max)
{
    if (gf_dialogAnswerHook())
        return hookedNumber(DialogAsk::Real, label, value, min, max);
    InputDialogUI* page = prepared(label, false);
    return page && askNumber(page, page->spb_real, value, min, max);
}

bool InputDialogUI::getText(const QString& label, QString& text, bool allowNonAscii, bool password,
                            const QString& hint)
{
    // The suffix becomes part of the label and therefore also of the window title that setPrompt
    // builds.
    const QString prompt = allowNonAscii ? label : label + QStringLiteral("(ASCII)");
    if (gf_dialogAnswerHook()) {
        const DialogReply reply =
            askHook(DialogAsk::Text, hint.isEmpty() ? prompt : prompt + QLatin1Char('\n') + hint, text);
        if (!reply.accept)
            return false;
        if (reply.value.isValid())
            text = reply.value.toString();
        return !text.isEmpty();
    }
    InputDialogUI* page = prepared(prompt, false);
    if (!page)
        return false;
    page->lbl_hint->setText(hint);
    page->lbl_hint->setVisible(!hint.isEmpty());
    page->txt_text->show();
    page->txt_text->setText(text);
    // Set for both cases, since the field would otherwise keep the masked mode of an earlier
    // password request.
    page->txt_text->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    // After the echo mode, which sets the input method by its own rule.
    page->txt_text->setAttribute(Qt::WA_InputMethodEnabled, allowNonAscii);
    page->txt_text->selectAll();
    page->txt_text->setFocus(Qt::OtherFocusReason);
    if (!runPage(page))
        return false;
    // An accepted empty entry clears the caller's text and still returns false.
    text = page->txt_text->text();
    return !text.isEmpty();
}

bool InputDialogUI::getMapItem(const QString& label, int& id, const ComboItemMap& items)
{
    if (gf_dialogAnswerHook()) {
        int chosen = 0;
        // The hook sees the texts but must answer with an id, not a position: for the ids 10 and
        // 20, a reply of 20 is accepted and a reply of 1 is refused.
        if (!hookedChoice(askHook(DialogAsk::MapItem, label, id, items.values()), id, items.keys(), chosen))
            return false;
        id = chosen;
        return true;
    }
    InputDialogUI* page = prepared(label, true);
    if (!page)
        return false;
    page->cmb_items->show();
    gf_fillComboFromMap(page->cmb_items, items, -1, false);
    // An empty list offers nothing to choose: OK must not invent an id.
    if (!runPage(page) || page->cmb_items->currentIndex() < 0)
        return false;
    id = page->cmb_items->currentData().toInt();
    return true;
}

bool InputDialogUI::getListItem(const QString& label, int& index, const QStringList& items)
{
    if (gf_dialogAnswerHook()) {
        // Positions serve as the ids that hookedChoice checks: three items give 0, 1 and 2, so a
        // reply of 3 is refused.
        QList<int> positions;
        for (int i = 0; i < items.size(); ++i)
            positions.append(i);
        int chosen = 0;
        if (!hookedChoice(askHook(DialogAsk::ListItem, label, index, items), index, positions, chosen))
            return false;
        index = chosen;
        return true;
    }
    InputDialogUI* page = prepared(label, true);
    if (!page)
        return false;
    page->cmb_items->show();
    page->cmb_items->setFocus(Qt::OtherFocusReason);
    gf_fillComboFromList(page->cmb_items, items, false);
    // Comes after the fill, because only an entry already in the box can be selected.
    gf_selectComboData(page->cmb_items, index);
    if (!runPage(page) || page->cmb_items->currentIndex() < 0)
        return false;
    index = page->cmb_items->currentData().toInt();
    return true;
}

bool askPassword(const QString& verifier, const QString& hint)
{
    const QString label = translated(QT_TRANSLATE_NOOP("QObject", "密码"));
    QString entry;
    // A cancelled, empty or refused request ends here without a message. The entry is masked and
    // the prompt carries the "(ASCII)" suffix.
    if (!InputDialogUI::getText(label, entry, false, true, hint))
        return false;
    if (gf_checkPasswordVerifier(entry, verifier))
        return true;
    // The password page has closed by now, so the host is free to run another page.
    MessageDialogUI::showMessage(
        gf_bracketed(label) + translated(QT_TRANSLATE_NOOP("QObject", "错误，非相关人员请勿操作！")), 2, 0);
    return false;
}
