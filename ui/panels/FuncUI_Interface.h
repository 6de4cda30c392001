#pragma once

// The base of the operation panels: pages of the operation tools through which the operator
// sets up one part operation, watches its preview, applies or cancels it. The host asks the
// four flags (hasUpdate, hasOkay, hasCancel, hasBackup) when a page becomes current, then calls
// activate; its buttons call execute(backup), refresh and reset; hiding the page runs onHide.
//
// A panel is a thin skin: it holds widgets and converts values. Picks, previews and matrices
// live in the operation singleton and reach the panel through the operation's returns and
// signals. Each panel constructor builds its form and then calls buildPanel (initTexts,
// initStyles, initConnects, each the panel's own). GUI thread only.

#include <QColor>
#include <QGridLayout>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QEvent;
class QHideEvent;
class QLabel;

namespace bvk {
class Function3D;
}

class FuncUI_Interface : public QWidget {
    Q_OBJECT

public:
    explicit FuncUI_Interface(QWidget* parent = nullptr);
    ~FuncUI_Interface() override;

    virtual void initTexts() {}
    virtual void initStyles() {}
    virtual void initConnects() {}
    virtual void execute(bool backup) { Q_UNUSED(backup); }
    virtual void reset() {}
    virtual void refresh() {}
    virtual bool hasOkay() { return true; }
    virtual bool hasCancel() { return false; }
    virtual bool hasUpdate() { return false; }
    virtual bool hasBackup() { return false; }
    // Ends whatever operation is current.
    virtual void activate();
    virtual void onHide() {}

    // A pick row: the pick icon on the button, the swatch in the subject or tool pick colour,
    // the status picture of 24 x 24 pixels. Null widgets are skipped.
    static void stylePickRow(QAbstractButton* pickButton, QAbstractButton* swatch, QLabel* status,
                             bool subjectColour, bool rounded);
    // The subject (part_subj) or tool (part_tool) pick colour.
    static QColor pickColour(bool subject);
    // The check picture when ok, else an empty picture.
    static void setPickStatus(QLabel* status, bool ok);

    bvk::Function3D* currentOperation() const { return operation; }

protected:
    // The shared bodies a panel names as its own virtual operation.
    void clearOperation();
    void executeOperation(bool backup);
    void executeAndReset(bool backup);
    void activateAndReset();
    void activateAndRefresh();
    // Asks before clearing a non-empty operation.
    void confirmClearOperation();
    // Offers to apply pending work when the page is left, unless the program is closing.
    void confirmPendingOperation();
    // Ends this panel's operation when it is still the current one. For operations of type 0,
    // which the base activate of the next page cannot tell from "none".
    void endOwnOperation();

    // Steps 5 of every constructor: the panel's initTexts, initStyles, initConnects.
    void buildPanel();
    // The change handling every panel shares: a language change runs retranslate (when given)
    // and initTexts, a font change only re-polishes; the rest goes to QWidget.
    void handleChange(QEvent* event, const std::function<void()>& retranslate);

    void hideEvent(QHideEvent* event) override;

    bvk::Function3D* operation = nullptr; // the operation singleton, never owned
};

// A named widget of a panel's form, put in one cell of the form's grid.
template <class W>
W* gf_addFormWidget(QGridLayout* grid, QWidget* panel, const char* name, int row, int column)
{
    auto* w = new W(panel);
    w->setObjectName(QString::fromLatin1(name));
    grid->addWidget(w, row, column);
    return w;
}
