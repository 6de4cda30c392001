#pragma once

// A split button of the main window's tool strip: a large face that runs one main action and a
// narrow drop-down half whose menu lists the main action and its alternatives. Actions carry
// their command code as whatsThis text; the face runs the first menu action whose code equals
// its own. The face never follows a choice made from the menu. Actions stay owned by their
// creator. GUI thread only.

#include <QSize>
#include <QWidget>

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

class MenuToolButtonUI : public QWidget {
    Q_OBJECT

public:
    explicit MenuToolButtonUI(QWidget* parent = nullptr);
    ~MenuToolButtonUI() override;

    // Appends action to the menu and makes it the face (fixed width, icon size, code, icon and
    // text copied). A null action does nothing.
    void setMainAction(QAction* action, QSize iconSize, int width);
    // Appends action to the menu only; a null action does nothing.
    void addMenuAction(QAction* action);
    // The face as its icon alone (its text then only its tooltip) with a narrower drop-down
    // half, or back to its text under the icon. The face's width is the caller's.
    void setIconOnly(bool iconOnly);

    QToolButton* faceButton() const { return m_tool; }
    QPushButton* downButton() const { return m_down; }
    QMenu* menu() const { return m_menu; }

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void execClickButton_();

private:
    QToolButton* m_tool = nullptr;
    QPushButton* m_down = nullptr;
    QMenu* m_menu = nullptr;
};

// Face width of the strip's split buttons for a primary screen width: w = width / 140, then 50
// up to 9, 5 * w from 10 to 20, 100 above.
int gf_menuButtonFaceWidth(int screenWidth);
