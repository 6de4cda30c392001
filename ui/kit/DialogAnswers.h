#pragma once

// Answers the message and input dialogs without showing them, for the tests of their callers.
// While a hook is set, MessageDialogUI::showMessage, askConfirm and the InputDialogUI getters
// (and so askPassword, gf_confirmExit and gf_reportExport) hand their request to the hook
// instead of running the dialog host. GUI thread only.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <vector>

enum class DialogAsk { Message, Confirm, Int, Real, Text, MapItem, ListItem };

struct DialogRequest {
    DialogAsk ask = DialogAsk::Message;
    // The message, or the prompt label of an input.
    QString text;
    // Message type; -1 for inputs.
    int type = -1;
    // The host's OK kind: askConfirm's confirming button, 31 for showMessage, 0 for inputs.
    int buttons = 0;
    int seconds = 0;
    // The caller's starting value (number, text, id or index); invalid for messages.
    QVariant value;
    // The display texts offered by getMapItem and getListItem.
    QStringList choices;
};

struct DialogReply {
    bool accept = false;
    // The answer of an input: number, text, id or list position. Invalid keeps the caller's
    // starting value (the first entry for a choice that names none). Numbers are clamped to
    // the range; a choice naming no entry refuses.
    QVariant value;
};

using DialogAnswerHook = std::function<DialogReply(const DialogRequest&)>;

// An empty function removes the hook.
void gf_setDialogAnswerHook(DialogAnswerHook hook);
const DialogAnswerHook& gf_dialogAnswerHook();

// Installs a hook for its lifetime that records every request and replies from a script in
// order; messages take no reply from the script. Once the script is used up every request is
// refused. The previous hook comes back afterwards.
class ScriptedDialogAnswers {
public:
    ScriptedDialogAnswers();
    ~ScriptedDialogAnswers();
    ScriptedDialogAnswers(const ScriptedDialogAnswers&) = delete;
    ScriptedDialogAnswers& operator=(const ScriptedDialogAnswers&) = delete;

    ScriptedDialogAnswers& reply(bool accept, const QVariant& value = QVariant());
    const std::vector<DialogRequest>& requests() const { return m_requests; }

private:
    DialogAnswerHook m_previous;
    std::deque<DialogReply> m_script;
    std::vector<DialogRequest> m_requests;
};
