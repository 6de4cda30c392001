#pragma once

// The bench of the operation panel tests: a host that follows the page protocol of the
// operation tools, a layout of real cube and plate parts, a spy on the message line and
// screenshots in the test's temporary folder.

#include "foundation/ProcessState.h"
#include "operations/Function3D.h"
#include "tests/operations/BoxMeshes.h"
#include "tests/operations/OperationFixtures.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/FuncUI_Interface.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>

// A host of panel pages as the operation tool runs them: a function button per page whose tool
// tip is the operation title, the page area, the four buttons and the backup box.
class PanelHost : public QWidget
{
public:
    QGroupBox* gpb_func = nullptr;
    QStackedWidget* stkw_funcs = nullptr;
    QPushButton* btn_update = nullptr;
    QPushButton* btn_okay = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_close = nullptr;
    QCheckBox* ckb_backup = nullptr;

    PanelHost()
    {
        auto* column = new QVBoxLayout(this);
        m_functions = new QHBoxLayout;
        column->addLayout(m_functions);
        gpb_func = new QGroupBox(this);
        auto* area = new QVBoxLayout(gpb_func);
        stkw_funcs = new QStackedWidget(gpb_func);
        area->addWidget(stkw_funcs);
        column->addWidget(gpb_func);
        auto* buttons = new QHBoxLayout;
        ckb_backup = new QCheckBox(QStringLiteral("备份零件"), this);
        btn_update = new QPushButton(QStringLiteral("更新"), this);
        btn_okay = new QPushButton(QStringLiteral("确定"), this);
        btn_cancel = new QPushButton(QStringLiteral("取消"), this);
        btn_close = new QPushButton(QStringLiteral("关闭"), this);
        for (QWidget* w : std::initializer_list<QWidget*>{ckb_backup, btn_update, btn_okay, btn_cancel, btn_close})
            buttons->addWidget(w);
        column->addLayout(buttons);
        // Steps 2 to 5 of the protocol.
        QObject::connect(btn_okay, &QPushButton::clicked, [this] { current()->execute(ckb_backup->isChecked()); });
        QObject::connect(btn_update, &QPushButton::clicked, [this] { current()->refresh(); });
        QObject::connect(btn_cancel, &QPushButton::clicked, [this] {
            current()->reset();
            bvk::Layout3D::instance()->updateGL();
        });
        QObject::connect(btn_close, &QPushButton::clicked, [this] { closeTool(); });
    }

    // The page with its function button, whose tool tip is the operation title.
    QToolButton* addPage(FuncUI_Interface* panel, const QString& title)
    {
        stkw_funcs->addWidget(panel);
        auto* button = new QToolButton(this);
        button->setToolTip(title);
        m_functions->addWidget(button);
        QObject::connect(button, &QToolButton::clicked, [this, panel, button] { choose(panel, button); });
        m_buttons[panel] = button;
        return button;
    }
    // Step 1: the page becomes current (the previous one hides), the title is taken from the
    // function button, the four flags are asked in order and activate follows; then the buttons
    // and the page height.
    void choose(FuncUI_Interface* panel) { m_buttons.at(panel)->click(); }
    FuncUI_Interface* current() const { return static_cast<FuncUI_Interface*>(stkw_funcs->currentWidget()); }
    // Step 5: the current operation ends, then the tool and so the page hide.
    void closeTool()
    {
        bvk::Function3D::endFunction();
        hide();
    }
    // Shown as the protocol sets it, whether or not the host itself is on screen.
    static bool shown(const QWidget* w) { return !w->isHidden(); }

private:
    void choose(FuncUI_Interface* panel, const QAbstractButton* button)
    {
        stkw_funcs->setCurrentWidget(panel);
        ProcessState::instance().currentOperationTitle = button->toolTip();
        const bool update = panel->hasUpdate();
        const bool okay = panel->hasOkay();
        const bool cancel = panel->hasCancel();
        const bool backup = panel->hasBackup();
        panel->activate();
        btn_update->setVisible(update);
        btn_okay->setVisible(okay);
        btn_cancel->setVisible(cancel);
        ckb_backup->setVisible(backup);
        btn_close->setVisible(!cancel);
        gpb_func->setFixedHeight(panel->sizeHint().height() + 12);
        panel->updateGeometry();
        bvk::Layout3D::instance()->updateGL();
    }

    QHBoxLayout* m_functions = nullptr;
    std::map<FuncUI_Interface*, QToolButton*> m_buttons;
};

// Error and status lines the panels send through the message line.
class MessageSpy
{
public:
    MessageSpy() : m_spy(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage) {}
    int count() const { return m_spy.count(); }
    QString text(int i) const { return m_spy.at(i).at(0).toString(); }
    bool isError(int i) const { return m_spy.at(i).at(1).toBool(); }
    void clear() { m_spy.clear(); }

private:
    QSignalSpy m_spy;
};

// The layout with the operation state at its start, a shown host and the progress window (which
// makes the message line live). Panels are made by the test and added to the host.
class PanelTest : public OperationTest
{
protected:
    std::unique_ptr<PanelHost> host;
    std::unique_ptr<MessageSpy> messages;
    // Refuses any question no test scripted (pages also hide when the host goes), so that no
    // dialog ever waits for a click.
    std::unique_ptr<ScriptedDialogAnswers> unasked;
    QTemporaryDir shots;

    void SetUp() override
    {
        OperationTest::SetUp();
        ProgressDialogUI::instance(nullptr);
        ProcessState::instance().exitRequested = false;
        ProcessState::instance().currentOperationTitle.clear();
        messages = std::make_unique<MessageSpy>();
        unasked = std::make_unique<ScriptedDialogAnswers>();
        host = std::make_unique<PanelHost>();
        host->show();
    }
    void TearDown() override
    {
        host.reset();
        unasked.reset();
        messages.reset();
        ProcessState::instance().currentOperationTitle.clear();
        OperationTest::TearDown();
    }
    template <class Panel>
    Panel* addPanel(const QString& title)
    {
        auto* panel = new Panel(host->stkw_funcs);
        host->addPage(panel, title);
        return panel;
    }
    template <class W>
    static W* child(QWidget* panel, const char* name)
    {
        W* w = panel->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static bool hasPicture(QLabel* status)
    {
        return !status->pixmap(Qt::ReturnByValue).isNull();
    }
    // A flat plate width x length x 10 turned by angle radians about X.
    Part3D* addTiltedPlate(float width, float length, float angle = 0.3f)
    {
        Part3D* part = addSlab(width, length, "plate.stl");
        const float c = std::cos(angle), s = std::sin(angle);
        const float turn[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        part->applyMatrix(turn);
        part->computeBox(part->box, part->trfm);
        return part;
    }
    // One page of the flag table: the buttons the host shows for it.
    struct PageRow {
        FuncUI_Interface* panel;
        const char* name;
        bool okay, cancel, update, backup;
    };
    // Chooses each page and checks its buttons and page height; every panel leaves a picture
    // of itself.
    void expectPageRows(std::initializer_list<PageRow> rows)
    {
        for (const PageRow& row : rows) {
            SCOPED_TRACE(row.name);
            host->choose(row.panel);
            EXPECT_EQ(PanelHost::shown(host->btn_okay), row.okay);
            EXPECT_EQ(PanelHost::shown(host->btn_cancel), row.cancel);
            EXPECT_EQ(PanelHost::shown(host->btn_update), row.update);
            EXPECT_EQ(PanelHost::shown(host->ckb_backup), row.backup);
            EXPECT_EQ(PanelHost::shown(host->btn_close), !row.cancel);
            EXPECT_EQ(host->gpb_func->height(), row.panel->sizeHint().height() + 12);
            const QString path = saveShot(row.panel, QString::fromLatin1(row.name));
            ASSERT_FALSE(path.isEmpty());
            const QImage image(path);
            EXPECT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), row.panel->size() * row.panel->devicePixelRatioF());
        }
    }
    // QWidget::grab of the widget as name.png in the test's folder; the path, empty on failure.
    QString saveShot(QWidget* widget, const QString& name)
    {
        const QString path = shots.filePath(name + QStringLiteral(".png"));
        return widget->grab().save(path, "PNG") ? path : QString();
    }
};
