#pragma once

// The base of the tool panels the main window shows one at a time in its tool frame. A tool
// talks to the window only through these signals and virtual operations: the icon and title to
// show, the frame size it needs, and its wish to close the frame.
//
// Every tool builds its form and then calls initTexts, initStyles and initConnects itself, in
// this order (the base constructor calls none of them). Whenever its page or mode changes and
// when it is shown, it emits changeIcon, changeTitle and changeFixSize(fixedWidth(),
// fixedHeight() + 40), the 40 pixels being the frame's title row. GUI thread only.

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;

class ToolUI_Interface : public QWidget {
    Q_OBJECT

public:
    explicit ToolUI_Interface(QWidget* parent = nullptr) : QWidget(parent) {}
    ~ToolUI_Interface() override = default;

    virtual void initTexts() = 0;
    virtual void initStyles() = 0;
    virtual void initConnects() = 0;
    // Frame width in pixels.
    virtual int fixedWidth() const { return 560; }
    // Height of the tool's content, without the title row.
    virtual int fixedHeight() const = 0;
    // Stands for the tool on its strip button while the tool is closed.
    virtual QIcon currentIcon() const = 0;
    // The tool's cancel or clear action.
    virtual void resetTool() = 0;

    // The three announcements a tool makes on every show and change of page: the icon and
    // tooltip of the button that chose the current page or mode (the tool's currentIcon and an
    // empty title without one) and the frame size.
    void announce(const QAbstractButton* chooser);

protected:
    // A language change reaches the tool before its pages and panels, whose texts the tool
    // copies (tooltips, its title): once they have theirs, the tool runs initTexts again and,
    // while it is the page on show, announces its title again.
    bool event(QEvent* event) override;
    // The title the tool shows now. Base: the tooltip of the last chooser announced.
    virtual QString currentTitle() const;

signals:
    void changeIcon(QIcon ico);
    void changeTitle(QString msg);
    void changeFixSize(int wth, int hgt);
    void toggleTool(bool checked = false);

private:
    QPointer<const QAbstractButton> m_chooser;
};
