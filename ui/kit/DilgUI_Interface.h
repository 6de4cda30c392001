#pragma once

// A dialog page: a plain widget shown by the dialog host (GlobalDialogUI), which supplies the
// buttons, the modality and the countdown. Pages are singletons registered under their class
// name, so any widget reaches them through the page class's static instance().

#include <QSize>
#include <QWidget>

class DilgUI_Interface : public QWidget {
    Q_OBJECT
public:
    // The pointer stored under name (first entry whose name matches byte for byte); a new
    // entry holding null is appended when there is none. The registry is process-wide and
    // unguarded: GUI thread only.
    static DilgUI_Interface*& pageSlot(const char* name);

    ~DilgUI_Interface() override;

    // Width 480, the plain widget's height.
    QSize sizeHint() const override;

    virtual void initTexts() {}
    virtual void initStyles() {}
    virtual void initConnects() {}
    // Called by the host when OK is pressed, before it closes.
    virtual void onOkay() {}
    // Called by the host on Cancel and when the countdown runs out; not on Escape.
    virtual void onCancel() {}

protected:
    // Registers the page under className before the derived constructor builds its form.
    DilgUI_Interface(const char* className, QWidget* parent);
    // Last step of every page constructor, once the form exists.
    void finishSetup();
    // A language change re-applies the form's texts (retranslateForm) and then initTexts;
    // a font change only re-polishes the page and stops there.
    void changeEvent(QEvent* event) override;
    virtual void retranslateForm() {}

    // The registered page of class Page, created with parent when there is none.
    template <typename Page>
    static Page* registeredPage(QWidget* parent)
    {
        DilgUI_Interface*& slot = pageSlot(Page::staticMetaObject.className());
        if (!slot)
            new Page(parent);
        return qobject_cast<Page*>(slot);
    }
};
