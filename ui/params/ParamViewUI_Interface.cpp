/*
 * Carries the steps shared by the parameter pages around one working copy that each view owns.
 * loadParam copies a set in and shows it, storeParam pulls the widgets in through saveParam and
 * passes the copy to the library, and addParam registers the copy as it stands. The derived view
 * supplies showParam and saveParam. The remaining helpers build messages, let the user pick a set
 * and handle language and font changes.
 */
#include "ui/params/ParamViewUI_Interface.h"

#include "foundation/TextHelpers.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/InputDialogUI.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"

#include <QEvent>
#include <QShowEvent>

// The set is created for the given type and deleted in the destructor. param<T>() casts without a
// check, so a view has to ask for the class that matches this type.
ParamViewUI_Interface::ParamViewUI_Interface(E_PARAM_CATALOG type, QWidget* parent)
    : QWidget(parent), m_param(bvk::createParameter(type))
{
    m_param->resetDefaults();
}

ParamViewUI_Interface::~ParamViewUI_Interface()
{
    delete m_param;
}

void ParamViewUI_Interface::setReadOnly(bool readOnly)
{
    setDisabled(readOnly);
}

// Each show refills the widgets from the working copy, so edits not yet taken over by saveParam
// are replaced.
void ParamViewUI_Interface::showEvent(QShowEvent* event)
{
    event->accept();
    showParam();
}

void ParamViewUI_Interface::loadParam(const bvk::Parameter* source)
{
    m_param->copyFrom(source);
    showParam();
}

bool ParamViewUI_Interface::addParam(bvk::ParamLibManager* library, const QString& name, const QString& qualifier)
{
    m_param->projectFlag = 0;
    const QString error = m_param->checkedName(name, true);
    if (!error.isEmpty()) {
        MessageDialogUI::showMessage(error, 2, 0);
        return false;
    }
    // Types without a qualifier get an empty one, whatever the caller passed.
    m_param->setQualifier(gf_isQualifiedType(m_param->type) ? qualifier : QString());
    if (library->find(m_param->type, m_param->rowKey())) {
        MessageDialogUI::showMessage(tr("参数名称%1已经存在（不区分大小写）！").arg(gf_bracketed(name)), 2, 0);
        return false;
    }
    // A name that is free but could not be written is a library failure, not a duplicate.
    if (!library->addParam(m_param, true)) {
        reportResult(BtnAdd, name, false);
        return false;
    }
    return true;
}

// The key is compared before anything is written, so a form showing one set cannot overwrite
// another. The date is touched only after saveParam agrees, so a refused save keeps the old one.
int ParamViewUI_Interface::storeParam(bvk::ParamLibManager* library, const std::string& rowKey)
{
    if (m_param->rowKey() != rowKey)
        return -1;
    if (!saveParam())
        return 0;
    m_param->touchDate();
    return library->updateParam(m_param, true) ? 1 : -1;
}

QString ParamViewUI_Interface::missingParamText(E_PARAM_CATALOG type)
{
    return tr("请先添加%1参数").arg(gf_bracketed(gf_paramTypeName(type)));
}

QString ParamViewUI_Interface::confirmDeleteText(const QString& name)
{
    return tr("确定要删除参数%1吗？").arg(gf_bracketed(name));
}

void ParamViewUI_Interface::reportResult(ButtonKind action, const QString& name, bool ok)
{
    QString text;
    switch (action) {
    case BtnAdd:
        text = ok ? tr("参数%1添加成功") : tr("参数%1添加失败，请检查数据库配置或稍后重试");
        break;
    case BtnDelete:
        text = ok ? tr("参数%1删除成功") : tr("参数%1删除失败，请检查数据库配置或稍后重试");
        break;
    default:
        text = ok ? tr("参数%1保存成功") : tr("参数%1保存失败，请检查数据库配置或稍后重试");
        break;
    }
    MessageDialogUI::showMessage(text.arg(gf_bracketed(name)), ok ? 0 : 2, 0);
}

// Entries are numbered from 1 in the picker, with the first preselected: choosing 3 returns the
// key of list[2]. The range check comes before the subtraction, which would wrap for 0.
std::string ParamViewUI_Interface::pickParamKey(const ParamNameList& list, E_PARAM_CATALOG type)
{
    if (list.empty())
        return std::string();
    ComboItemMap items;
    for (size_t i = 0; i < list.size(); ++i)
        items.insert(int(i) + 1, list[i].second);
    int chosen = 1;
    if (!InputDialogUI::getMapItem(gf_paramTypeName(type), chosen, items))
        return std::string();
    if (chosen < 1 || size_t(chosen) > list.size())
        return std::string();
    return list[size_t(chosen) - 1].first;
}

// True tells the caller not to pass the event to its base class as well.
bool gf_formChangeEvent(QWidget* form, QEvent* event, const std::function<void()>& retranslate)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        return true;
    }
    if (event->type() == QEvent::FontChange) {
        form->ensurePolished();
        return true;
    }
    return false;
}
