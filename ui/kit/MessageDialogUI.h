#pragma once

// How every widget tells the user something or asks a yes-or-no question: the message page,
// run in the dialog host, and the notices built on it.

#include "ui/kit/DilgUI_Interface.h"

#include <QString>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// Message types: 0 information, 1 warning, 2 error; others show no icon and keep the colour of
// the previous message.
class MessageDialogUI : public DilgUI_Interface {
    Q_OBJECT
    friend class DilgUI_Interface;

public:
    static MessageDialogUI* instance(QWidget* parent);

    // One button, "确定"; seconds > 0 closes the message by itself. Always false. A message
    // that arrives while another page is open goes to the progress hub's message line instead
    // (an error as error).
    static bool showMessage(const QString& text, int type, int seconds);
    // True when the user confirmed. buttons is the confirming ButtonKind; the other button is
    // No for Yes (2), Cancel otherwise. The end of a countdown refuses.
    static bool askConfirm(const QString& text, int type, int buttons, int seconds);
    // "msg_info", "msg_warn", "msg_err"; "" for other types.
    static const char* iconName(int type);
    // A tray balloon that a job has finished; where the desktop has no tray, the same line goes
    // to the progress hub's message line.
    static void notifyDone(const QString& text);
    // Icon, colour, text (cut after 768 characters, the whole text as tooltip) and title.
    static void setMessage(MessageDialogUI* page, const QString& text, int type);

    QSize sizeHint() const override;

protected:
    void initStyles() override;
    // The plain widget behaviour: the page has no texts of its own.
    void changeEvent(QEvent* event) override;

private:
    explicit MessageDialogUI(QWidget* parent);

    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* gpb_mesg = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* lbl_icon = nullptr;
    QLabel* lbl_mesg = nullptr;
};

// Asks whether to quit programName (or "the program" when empty), saying so when there are
// unsaved changes of the layout or its slice plans; true when confirmed.
bool gf_confirmExit(const QString& programName, bool unsavedChanges = false);
// Tells that an export went to path, or that it failed.
void gf_reportExport(const QString& prefix, const QString& path, bool ok);
