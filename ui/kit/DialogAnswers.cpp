/*
 * Holds one program-wide hook that answers dialog requests, and a scripted hook that installs
 * itself for as long as its object lives.
 */
#include "ui/kit/DialogAnswers.h"

#include <utility>

namespace {

DialogAnswerHook& answerHook()
{
    static DialogAnswerHook hook;
    return hook;
}

} // namespace

void gf_setDialogAnswerHook(DialogAnswerHook hook)
{
    answerHook() = std::move(hook);
}

const DialogAnswerHook& gf_dialogAnswerHook()
{
    return answerHook();
}

ScriptedDialogAnswers::ScriptedDialogAnswers() : m_previous(gf_dialogAnswerHook())
{
    gf_setDialogAnswerHook([this](const DialogRequest& request) {
        m_requests.push_back(request);
        // Messages are recorded but use up no scripted reply; a default reply means refusal.
        if (request.ask == DialogAsk::Message || m_script.empty())
            return DialogReply();
        const DialogReply next = m_script.front();
        m_script.pop_front();
        return next;
    });
}

ScriptedDialogAnswers::~ScriptedDialogAnswers()
{
    // The installed hook captures this, so it must be gone before the object is. Nested objects
    // have to end in reverse order.
    gf_setDialogAnswerHook(m_previous);
}

ScriptedDialogAnswers& ScriptedDialogAnswers::reply(bool accept, const QVariant& value)
{
    m_script.push_back(DialogReply{accept, value});
    return *this;
}
