#pragma once
// Base of the parameter views: one editor page per parameter type. A view owns a working copy
// of one set, shows it (showParam) and writes the form back into it (saveParam); the parameter
// dialog decides what is loaded, when the page is editable and when the copy reaches the
// library, through the members below. Views never touch the library on their own. GUI thread.
#include "params/ParamLibManager.h"
#include "params/Parameter.h"
#include "ui/kit/StandardButtons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QEvent;

class ParamViewUI_Interface : public QWidget {
    Q_OBJECT
public:
    // The working copy starts as the type's defaults with today's date.
    ParamViewUI_Interface(E_PARAM_CATALOG type, QWidget* parent);
    ~ParamViewUI_Interface() override;

    // Unit labels, texts built in code, tooltips.
    virtual void updateTexts() {}
    // Ranges, decimals, steps, button dressing, fixed sizes.
    virtual void setupRanges() {}
    virtual void setupConnections() {}
    // Working copy into the widgets.
    virtual void showParam() = 0;
    // Widgets into the working copy; on a refusal the view has told the user why.
    virtual bool saveParam() = 0;
    // Every value widget uneditable while readOnly.
    virtual void setReadOnly(bool readOnly);

    const bvk::Parameter* workingParam() const { return m_param; }
    int paramType() const { return m_param->type; }

    // Copies a set of the view's type into the working copy (null or another type: kept), then shows it.
    void loadParam(const bvk::Parameter* source);
    // The working copy joins the library under name (and qualifier, for the qualified types).
    // Unsaved widget edits are not part of it. Failures are reported here.
    bool addParam(bvk::ParamLibManager* library, const QString& name, const QString& qualifier);
    // 1 stored; 0 refused by saveParam; -1 another set's key or a library failure. No message.
    int storeParam(bvk::ParamLibManager* library, const std::string& rowKey);

    static QString missingParamText(E_PARAM_CATALOG type);
    static QString confirmDeleteText(const QString& name);
    // "参数 [ name ] <action>成功" as information, or the failure text as an error; action is
    // BtnAdd, BtnSave or BtnDelete, each with sentences of its own for translation.
    static void reportResult(ButtonKind action, const QString& name, bool ok);
    // Lets the user choose one of (row key, text) entries; the chosen key, or empty.
    static std::string pickParamKey(const ParamNameList& list, E_PARAM_CATALOG type);

protected:
    void showEvent(QShowEvent* event) override;
    template <class T>
    T* param() const
    {
        return static_cast<T*>(m_param);
    }

private:
    bvk::Parameter* m_param;
};

// The language and font changes of an editor form: a language change runs retranslate (the
// form's texts, then the texts built in code), a font change re-polishes. False for other events,
// which the caller hands to its base class.
bool gf_formChangeEvent(QWidget* form, QEvent* event, const std::function<void()>& retranslate);
