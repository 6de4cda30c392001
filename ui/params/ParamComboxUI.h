#pragma once
// The combo box through which a form picks a parameter set of one type from the library: base
// names as items, the row key as item data. It refills itself when sets of its type are added or
// removed (any change for WorkBench) and then emits activated(int), so forms re-read their
// choice. Buttons and actions carrying the property "param_tag" open the parameter dialog on a
// type. GUI thread only.
#include "params/Parameter.h"

#include <QByteArray>
#include <QComboBox>
#include <QString>

#include <string>

class QAbstractButton;
class QAction;
class QDoubleSpinBox;
class QLabel;

class ParamComboxUI : public QComboBox {
    Q_OBJECT
public:
    // Lists nothing until a type is set (type 20 is no library type).
    explicit ParamComboxUI(QWidget* parent = nullptr);

    int paramType() const { return m_type; }
    QString qualifier() const { return m_qualifier; }
    // The list matches the library afterwards, with one activated(int) whenever the type
    // changed, the list was empty or force is set.
    void setParamType(int type, bool force);
    // Qualified types list only the sets whose qualifier equals this one.
    void setQualifier(const QString& qualifier, bool force);
    // The library's set of the current item (owned by the library), or null.
    bvk::Parameter* currentParam() const;
    // Selects the item of a non-empty key when listed; the library's set of the key, or null.
    bvk::Parameter* selectKey(const std::string& rowKey, bool emitActivated);

public slots:
    // Refills the list, keeping the current name when it is still listed.
    void syncParam(bool noSgl = false);
    // Opens the parameter dialog on the sender's "param_tag" type with this combo's set chosen.
    void viewParam();

protected slots:
    void execUpdate_(E_PARAM_CATALOG eTag, bool isNum);

private:
    int m_type = 20;
    QString m_qualifier;
};

// Tags the button with the type, lists the type in the combo and lets the button open the dialog.
void gf_bindParamButton(QAbstractButton* button, ParamComboxUI* combo, int type);
void gf_setParamTag(QObject* object, int type);
// A parameter action's text and icon from its type: gf_paramTypeName and the icon file named by
// gf_paramIconName.
void gf_dressParamAction(QAction* action, int type);
// The layer-thickness input: unit "mm" on the label; 0.001 to 9.999 mm, 3 decimals, step 0.005,
// starting at the current layer thickness.
void gf_setupThicknessBox(QLabel* label, QDoubleSpinBox* box);
// Copies the item texts; wanted becomes the source's current text when no item carries it.
void gf_copyComboItems(QComboBox* source, QComboBox* target, QString& wanted);
// The row key of the current item (index < 0) or of item index; empty when there is none.
std::string& gf_comboItemKey(QComboBox* combo, std::string& out, int index = -1);
std::string gf_comboItemKey(QComboBox* combo, int index = -1);
