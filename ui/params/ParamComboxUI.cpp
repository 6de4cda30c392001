/*
 * Lists the library's sets of one type and keeps the list in step with the library. A library
 * update reaches execUpdate_, which refills the list through syncParam and then emits activated so
 * that forms read their choice again. Items carry row keys, and sets are looked up in the library
 * by key when asked for instead of being held here. The free functions wire buttons and actions to
 * parameter types and read or copy combo items.
 */
#include "ui/params/ParamComboxUI.h"

#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/UnitText.h"
#include "ui/params/ParameterDialogUI.h"

#include <QAbstractButton>
#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

const char* const kParamTag = "param_tag";

// Keys are stored as raw bytes; the readers below turn them back with toByteArray, so both sides
// have to keep this form.
QVariant keyData(const std::string& key)
{
    return QVariant(QByteArray::fromStdString(key));
}

} // namespace

ParamComboxUI::ParamComboxUI(QWidget* parent) : QComboBox(parent)
{
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
    connect(library, &bvk::ParamLibManager::updated, this, &ParamComboxUI::execUpdate_);
}

void ParamComboxUI::execUpdate_(E_PARAM_CATALOG eTag, bool isNum)
{
    if (int(eTag) == m_type && (isNum || m_type == WorkBench))
        syncParam(false);
}

// Forces a refill when the type changes or the list is empty, even if the caller did not ask for
// one.
void ParamComboxUI::setParamType(int type, bool force)
{
    force = force || type != m_type || count() == 0;
    // Has to be set before loadType, because execUpdate_ compares the announced type with it and
    // would otherwise skip the refill.
    m_type = type;
    // A type read now is announced by the library, which refills this combo already.
    if (bvk::ParamLibManager::instance()->loadType(type, false))
        return;
    if (force)
        syncParam(false);
}

void ParamComboxUI::setQualifier(const QString& qualifier, bool force)
{
    if (qualifier == m_qualifier && count() > 0 && !force)
        return;
    m_qualifier = qualifier;
    syncParam(false);
}

// The choice is kept by name, not by key. If the old name is gone, the first item stays current;
// an empty list gives index -1.
void ParamComboxUI::syncParam(bool noSgl)
{
    const QString previous = currentText();
    ParamNameList names;
    bvk::ParamLibManager::instance()->listNamesFor(names, m_type, m_qualifier);
    {
        // Keeps listeners from seeing the emptied list. It also silences currentTextChanged, hence
        // the tooltip set by hand, and it has to end before activated is emitted.
        const QSignalBlocker blocker(this);
        clear();
        for (const auto& entry : names)
            addItem(entry.second, keyData(entry.first));
        setCurrentText(previous);
        setToolTip(currentText());
    }
    if (!noSgl)
        emit activated(currentIndex());
}

bvk::Parameter* ParamComboxUI::currentParam() const
{
    if (count() == 0)
        return nullptr;
    return bvk::ParamLibManager::instance()->find(m_type, currentData().toByteArray().toStdString());
}

// An empty key leaves the selection alone but still emits when asked. The lookup uses the key
// itself, so a set can be returned although the list does not show it.
bvk::Parameter* ParamComboxUI::selectKey(const std::string& rowKey, bool emitActivated)
{
    if (!rowKey.empty())
        gf_selectComboData(this, keyData(rowKey));
    if (emitActivated)
        emit activated(currentIndex());
    if (rowKey.empty())
        return nullptr;
    return bvk::ParamLibManager::instance()->find(m_type, rowKey);
}

void ParamComboxUI::viewParam()
{
    ParameterDialogUI::instance(nullptr)->viewTaggedParam(sender(), this);
}

void gf_setParamTag(QObject* object, int type)
{
    object->setProperty(kParamTag, QVariant(type));
}

void gf_dressParamAction(QAction* action, int type)
{
    action->setText(gf_paramTypeName(type));
    action->setIcon(QIcon(gf_iconResource(QLatin1String(gf_paramIconName(type)))));
}

// Call it once per button: a second call would add a second connection and one click would run
// viewParam twice.
void gf_bindParamButton(QAbstractButton* button, ParamComboxUI* combo, int type)
{
    gf_setParamTag(button, type);
    combo->setParamType(type, true);
    QObject::connect(button, &QAbstractButton::clicked, combo, &ParamComboxUI::viewParam);
}

// Range and decimals come before the value, since a box at its default two decimals could not hold
// a thickness such as 0.045 mm.
void gf_setupThicknessBox(QLabel* label, QDoubleSpinBox* box)
{
    gf_setUnitLabel(label, 6);
    box->setRange(0.001, 9.999);
    box->setDecimals(3);
    box->setSingleStep(0.005);
    // A typed thickness counts once it is entered, not at every digit on the way.
    box->setKeyboardTracking(false);
    box->setValue(gf_umToMm(SliceSettings::instance().thickness));
}

// Only texts are copied, so gf_comboItemKey finds no key in the target. The final selection is
// made with signals on.
void gf_copyComboItems(QComboBox* source, QComboBox* target, QString& wanted)
{
    bool listed = false;
    {
        const QSignalBlocker blocker(target);
        target->clear();
        for (int i = 0; i < source->count(); ++i) {
            const QString text = source->itemText(i);
            listed = listed || text == wanted;
            target->addItem(text);
        }
    }
    if (!listed)
        wanted = source->currentText();
    target->setCurrentText(wanted);
}

// Clearing first means that a null combo, an empty list or an index out of range all yield an
// empty key.
std::string& gf_comboItemKey(QComboBox* combo, std::string& out, int index)
{
    out.clear();
    if (!combo)
        return out;
    const int at = index >= 0 ? index : combo->currentIndex();
    if (at < 0 || at >= combo->count())
        return out;
    out = combo->itemData(at).toByteArray().toStdString();
    return out;
}

std::string gf_comboItemKey(QComboBox* combo, int index)
{
    std::string key;
    gf_comboItemKey(combo, key, index);
    return key;
}
