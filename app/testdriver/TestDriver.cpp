/*
 * Lets an outside runner operate the program over a local socket. Each line received is one JSON
 * request and gets one JSON line back; the requests queue up and are handled one at a time.
 * Actions on widgets are answered first and run on a later turn of the event loop, while waits
 * poll with a timer, so the socket is still served when an action blocks in a dialog. Questions of
 * the program arrive through the dialog hook and wait in a nested event loop until an answer is
 * queued or the time limit passes.
 */
#include "app/testdriver/TestDriver.h"

#include "app/LaminoraUI.h"
#include "app/ProgramEntry.h"
#include "app/testdriver/KeepGlDrivers.h"
#include "app/testdriver/TextChecks.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "params/Parameter.h"
#include "scene/OperationScene.h"
#include "scene/PartsManager.h"
#include "slicing/LayersManager.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/state/AppState.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMimeData>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace {

// Time between two looks of waitUntil. The idle command needs three good looks, so it takes at
// least about 150 ms.
constexpr int kPollMs = 50;
// A question nobody answers is refused after this long, so a lost runner cannot hang the run.
constexpr int kQuestionLimitMs = 180000;

QString askName(DialogAsk ask)
{
    // Indexed by the enum's number: the order must match DialogAsk, and a value added there needs
    // its name here, or the read runs past the end.
    static const char* const names[] = {"message", "confirm", "int", "real", "text", "map", "list"};
    return QLatin1String(names[static_cast<int>(ask)]);
}

// One form for a question wherever it is reported: in the reply to "question", in the refusal of
// an interrupted wait and in the "asked" record.
QJsonObject requestJson(const DialogRequest& request)
{
    QJsonObject o;
    o[QStringLiteral("ask")] = askName(request.ask);
    o[QStringLiteral("type")] = request.type;
    o[QStringLiteral("text")] = request.text;
    o[QStringLiteral("value")] = QJsonValue::fromVariant(request.value);
    o[QStringLiteral("choices")] = QJsonArray::fromStringList(request.choices);
    return o;
}

QJsonArray rectJson(const QWidget* w)
{
    // Global position of the inner area, without a window frame. A widget at 10, 20 in a window
    // whose inner area starts at 100, 50 gives 110, 70 and its size.
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    return QJsonArray{origin.x(), origin.y(), w->width(), w->height()};
}

// Walks the tree depth first. A null parent stands for the top level, whose items hang on the tree
// itself and not on an item; the tree is passed down because only it knows the row widgets.
QJsonArray treeItems(const QTreeWidgetItem* parent, const QTreeWidget* tree)
{
    QJsonArray items;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* item = parent ? parent->child(i) : tree->topLevelItem(i);
        QJsonArray texts;
        for (int c = 0; c < item->columnCount(); ++c)
            texts.append(item->text(c));
        QJsonObject o;
        o[QStringLiteral("texts")] = texts;
        // An item that carries no such data reports id 0.
        o[QStringLiteral("id")] = item->data(0, Qt::UserRole).toInt();
        // What the row widget of the item shows, label by label (the part rows' layer counts).
        if (const QWidget* row = tree->itemWidget(const_cast<QTreeWidgetItem*>(item), 0)) {
            QJsonObject labels;
            for (const QLabel* label : row->findChildren<QLabel*>())
                if (!label->objectName().isEmpty())
                    labels[label->objectName()] = label->text();
            o[QStringLiteral("labels")] = labels;
        }
        o[QStringLiteral("children")] = treeItems(item, tree);
        items.append(o);
    }
    return items;
}

// Text, value and check state of whatever the object shows.
void readInto(QJsonObject& o, QObject* object)
{
    // Actions come first because a QAction is no QWidget and would drop out at the cast below.
    if (auto* action = qobject_cast<QAction*>(object)) {
        o[QStringLiteral("text")] = action->text();
        o[QStringLiteral("enabled")] = action->isEnabled();
        o[QStringLiteral("checked")] = action->isChecked();
        o[QStringLiteral("shortcut")] = action->shortcut().toString(QKeySequence::PortableText);
        return;
    }
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return;
    o[QStringLiteral("visible")] = w->isVisible();
    o[QStringLiteral("enabled")] = w->isEnabled();
    o[QStringLiteral("rect")] = rectJson(w);
    o[QStringLiteral("title")] = w->windowTitle();
    if (!w->styleSheet().isEmpty())
        o[QStringLiteral("styleSheet")] = w->styleSheet();
    // Asked of windows only: winId on a child widget would force it to become a native window, so
    // merely describing it would change the program under test.
    if (w->isWindow()) {
        o[QStringLiteral("maximized")] = w->isMaximized();
        o[QStringLiteral("modal")] = w->isModal();
        o[QStringLiteral("winId")] = static_cast<qint64>(w->winId());
    }
    // The first matching class decides which keys the reply has. Any other widget keeps just the
    // common keys above.
    if (auto* label = qobject_cast<QLabel*>(w))
        o[QStringLiteral("text")] = label->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        o[QStringLiteral("text")] = edit->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        o[QStringLiteral("text")] = button->text();
        o[QStringLiteral("checked")] = button->isChecked();
    } else if (auto* real = qobject_cast<QDoubleSpinBox*>(w)) {
        // The text has the prefix, suffix and rounding of the box, the value is the bare number:
        // "0.05 mm" beside 0.05.
        o[QStringLiteral("text")] = real->text();
        o[QStringLiteral("value")] = real->value();
        o[QStringLiteral("maximum")] = real->maximum();
    } else if (auto* number = qobject_cast<QSpinBox*>(w)) {
        o[QStringLiteral("text")] = number->text();
        o[QStringLiteral("value")] = number->value();
        o[QStringLiteral("maximum")] = number->maximum();
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        o[QStringLiteral("value")] = slider->value();
        o[QStringLiteral("maximum")] = slider->maximum();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        o[QStringLiteral("text")] = combo->currentText();
        // This is -1 when nothing is chosen; otherwise it is the index into the items below, and
        // setValue takes the same number.
        o[QStringLiteral("value")] = combo->currentIndex();
        QJsonArray entries;
        for (int i = 0; i < combo->count(); ++i)
            entries.append(combo->itemText(i));
        o[QStringLiteral("items")] = entries;
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w))
        o[QStringLiteral("items")] = treeItems(nullptr, tree);
    else if (auto* text = qobject_cast<QTextEdit*>(w))
        o[QStringLiteral("text")] = text->toPlainText();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        o[QStringLiteral("text")] = plain->toPlainText();
}

// A visible progress window counts as work of its own, even when neither of the two busy flags is
// set.
bool progressShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<ProgressDialogUI*>(w) && w->isVisible())
            return true;
    return false;
}

bool programIdle()
{
    // All three must be quiet at the same moment. One look can fall into the gap between two jobs,
    // which is why the idle command repeats it.
    return !UiSettings::instance().jobRunning && !GlSettings::instance().sceneBusy && !progressShown();
}

// Serves one runner for the life of the process. The application object owns the driver. Signals
// are connected to lambdas because the class has no Q_OBJECT and so no slots of its own.
class TestDriver : public QObject {
public:
    // The driver of this process, made on first use (the application object must exist).
    static TestDriver* ensure();
    static bool exists() { return s_driver != nullptr; }

    DialogReply answerQuestion(const DialogRequest& request);
    void setMainWindow(QWidget* window) { m_main = window; }

private:
    explicit TestDriver(const QString& path);
    // Clears the shared pointer, so that nothing reaches a deleted driver through it while the
    // application goes down.
    ~TestDriver() override { s_driver = nullptr; }

    void takeConnection();
    void readLines();
    void runNext();
    void handle(const QJsonObject& request);
    // Ends the current request. Each request needs exactly one call: without it m_busy stays set
    // and the queue stands still, and a second one would put the runner's replies out of step.
    void reply(QJsonObject response);
    void fail(const QString& error) { reply(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}}); }
    // Replies first, then runs the action on the next turn of the event loop, so that an action
    // that opens a modal loop (a question, the progress window) does not hold back the reply.
    void later(const std::function<void()>& action);
    void waitUntil(int timeoutMs, const std::function<bool()>& done, const std::function<void(bool)>& finish);

    QObject* find(const QString& name) const;
    QWidget* findWidget(const QJsonObject& request);
    QJsonObject describe(QObject* object) const;
    QJsonObject state() const;
    // The refusal of a wait that a question interrupted.
    QJsonObject pendingQuestion() const;
    void setValue(QObject* object, const QJsonValue& value);
    void click(QObject* object, const QJsonObject& request);
    void pressKey(QWidget* target, const QString& keys);
    void dropFiles(QWidget* target, const QStringList& files);
    bool grab(QWidget* target, const QString& file);

    static TestDriver* s_driver;
    QLocalServer* m_server = nullptr;
    // Becomes null by itself when the socket object is deleted.
    QPointer<QLocalSocket> m_peer;
    // Stays true after the peer has gone, so no second runner can take its place.
    bool m_hadPeer = false;
    // Bytes received after the last line end: the start of a request still on its way.
    QByteArray m_input;
    std::deque<QByteArray> m_lines;
    // A request has been taken from m_lines and not yet replied to.
    bool m_busy = false;
    // Null until the program reports its window through options.started, and again once the window
    // is deleted.
    QPointer<QWidget> m_main;
    // Answers not yet used, oldest first. They may be sent before the question comes up, and each
    // question takes one.
    std::deque<DialogReply> m_answers;
    // Questions and messages since the last "asked" command, with the outcome of each.
    QJsonArray m_asked;
    // The innermost question waiting for an answer, with its own wait loop.
    const DialogRequest* m_pending = nullptr;
    // Points to a loop on the stack of answerQuestion, which puts the outer one back before it
    // returns.
    QEventLoop* m_pendingLoop = nullptr;
};

TestDriver* TestDriver::s_driver = nullptr;

TestDriver* TestDriver::ensure()
{
    // Returns null as long as there is no application object, because the driver needs it as its
    // parent; a later call then creates the driver.
    if (!s_driver && QCoreApplication::instance()) {
        const QString path = QString::fromLocal8Bit(qgetenv("LAM_TEST_DRIVER"));
        s_driver = new TestDriver(path);
    }
    return s_driver;
}

// When listening fails the object stays without a connection. Questions still come to it and, with
// no runner to answer them, are refused once the time limit is over.
TestDriver::TestDriver(const QString& path) : QObject(QCoreApplication::instance())
{
    m_server = new QLocalServer(this);
    // Has to be set before listen, which creates the socket file with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(1);
    // Only an absolute path names a socket file the runner created the folder of; an existing
    // file is never removed, so the driver cannot take over another socket.
    if (!QDir::isAbsolutePath(path) || QFileInfo::exists(path) || !m_server->listen(path)) {
        std::fprintf(stderr, "DRIVER cannot listen on %s\n", path.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this]() { takeConnection(); });
    // From here on a runner can connect. The flush matters when the output goes to a pipe, where
    // the line would otherwise sit in the buffer.
    std::printf("DRIVER LISTEN %s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
}

void TestDriver::takeConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // One peer for the whole run: later connections are closed at once.
        if (m_hadPeer) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_hadPeer = true;
        m_peer = socket;
        connect(socket, &QLocalSocket::readyRead, this, [this]() { readLines(); });
        // Ends the listening and removes the socket file; the connection already taken stays open.
        m_server->close();
    }
}

void TestDriver::readLines()
{
    if (!m_peer)
        return;
    // A read can hold part of a request or several at once. With "a\nbc" received, "a" is queued
    // and "bc" waits in m_input for its line end.
    m_input += m_peer->readAll();
    int end;
    while ((end = m_input.indexOf('\n')) >= 0) {
        m_lines.push_back(m_input.left(end));
        m_input.remove(0, end + 1);
    }
    runNext();
}

void TestDriver::runNext()
{
    // Goes on as long as requests are answered on the spot. One that waits leaves m_busy set,
    // which ends the loop, and its reply starts the queue again.
    while (!m_busy && !m_lines.empty()) {
        const QByteArray line = m_lines.front();
        // Taken off before it is handled, because the handling may come back to this queue through
        // reply.
        m_lines.pop_front();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // Set before the request is handled: the reply may come during that call and clears the
        // flag, and setting it afterwards would block the queue for good.
        m_busy = true;
        if (!doc.isObject())
            fail(QStringLiteral("bad request: ") + error.errorString());
        else
            handle(doc.object());
    }
}

void TestDriver::reply(QJsonObject response)
{
    // Success is the default, so handlers state "ok" only when they refuse.
    if (!response.contains(QStringLiteral("ok")))
        response[QStringLiteral("ok")] = true;
    if (m_peer) {
        m_peer->write(QJsonDocument(response).toJson(QJsonDocument::Compact) + '\n');
        // Pushes the reply out now, because the action that follows may block in a dialog or end
        // the process.
        m_peer->flush();
    }
    // Cleared even when the peer is gone and nothing was written.
    m_busy = false;
    // Started through the event loop rather than called directly, so handlers do not nest inside
    // each other. If the loop of runNext has emptied the queue by then, the call does nothing.
    if (!m_lines.empty())
        QTimer::singleShot(0, this, [this]() { runNext(); });
}

void TestDriver::later(const std::function<void()>& action)
{
    // This "ok" means that the request was accepted, not that the action has run. Requests already
    // queued are handled before the action, so a runner that depends on its effect has to send the
    // next one after this reply.
    reply(QJsonObject());
    QTimer::singleShot(0, this, action);
}

// Returns at once; finish is called later with true when done held, or false when the time ran
// out. The event loop runs between the looks, so the program keeps working while the runner waits.
void TestDriver::waitUntil(int timeoutMs, const std::function<bool()>& done, const std::function<void(bool)>& finish)
{
    auto* timer = new QTimer(this);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    connect(timer, &QTimer::timeout, this, [timer, clock, timeoutMs, done, finish]() {
        // Looked at before the clock, so a condition met at the last look still counts. The time
        // is checked at looks only: a timeout of 120 ms ends at the third, after about 150.
        const bool ok = done();
        if (!ok && clock->elapsed() < timeoutMs)
            return;
        timer->stop();
        // Deleted later because this code runs inside the timer's own signal.
        timer->deleteLater();
        finish(ok);
    });
    timer->start(kPollMs);
}

QObject* TestDriver::find(const QString& name) const
{
    if (name == QLatin1String("@main"))
        return m_main ? m_main.data() : LaminoraUI::instance();
    if (name == QLatin1String("@focus"))
        return QApplication::focusWidget();
    if (name == QLatin1String("@modal"))
        return QApplication::activeModalWidget();
    // "outer/inner" looks for inner below outer, where one name serves several pages.
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    QList<QObject*> scopes;
    if (slash > 0) {
        // The last slash splits the name, so "a/b/c" finds "a/b" by the same rules first and then
        // c below it. If the outer part is not found, no scope is left and the result is null.
        if (QObject* outer = find(name.left(slash)))
            scopes.append(outer);
    } else {
        for (QWidget* top : QApplication::topLevelWidgets())
            scopes.append(top);
    }
    const QString leaf = name.mid(slash + 1);
    // A shown widget wins over a hidden one of the same name; actions count as shown.
    QObject* hidden = nullptr;
    for (QObject* scope : scopes) {
        QList<QObject*> found = scope->findChildren<QObject*>(leaf);
        // findChildren leaves out the object it starts from, so a window that bears the name
        // itself is added by hand, ahead of its children. With a path, the outer object does not
        // count as a match.
        if (slash < 0 && scope->objectName() == leaf)
            found.prepend(scope);
        for (QObject* object : found) {
            auto* w = qobject_cast<QWidget*>(object);
            if ((w && w->isVisible()) || qobject_cast<QAction*>(object))
                return object;
            // Keeps the first hidden match, returned only when no scope holds a shown one.
            if (!hidden)
                hidden = object;
        }
    }
    return hidden;
}

// Sends the refusal itself when it returns null: the caller must then return without a reply of
// its own. A request without a name means the main window.
QWidget* TestDriver::findWidget(const QJsonObject& request)
{
    const QString name = request.value(QStringLiteral("name")).toString(QStringLiteral("@main"));
    auto* w = qobject_cast<QWidget*>(find(name));
    if (!w)
        fail(QStringLiteral("no widget named ") + name);
    return w;
}

QJsonObject TestDriver::describe(QObject* object) const
{
    QJsonObject o;
    // For a class without Q_OBJECT this is the name of its nearest base that has one.
    o[QStringLiteral("class")] = QLatin1String(object->metaObject()->className());
    o[QStringLiteral("name")] = object->objectName();
    readInto(o, object);
    return o;
}

// Reads the program's data directly, not what the widgets show, so a test can compare the two.
QJsonObject TestDriver::state() const
{
    QJsonArray parts;
    for (const auto& entry : bvk::PartsManager::parts()) {
        const bvk::Part3D& part = entry.second;
        QJsonObject p;
        p[QStringLiteral("id")] = part.id;
        p[QStringLiteral("name")] = part.name;
        p[QStringLiteral("parent")] = part.root.id;
        p[QStringLiteral("dim")] = part.dim;
        p[QStringLiteral("tag")] = part.tag;
        p[QStringLiteral("tool")] = part.tool;
        p[QStringLiteral("param")] = part.param;
        p[QStringLiteral("box")] = QJsonArray{part.box.x0, part.box.y0, part.box.z0, part.box.x1, part.box.y1, part.box.z1};
        parts.append(p);
    }
    QJsonObject o;
    o[QStringLiteral("parts")] = parts;
    o[QStringLiteral("layers")] = static_cast<int>(bvk::LayersManager::layers().size());
    o[QStringLiteral("lastLayer")] = bvk::LayersManager::lastLayerIndex();
    o[QStringLiteral("viewMode")] = g_viewMode;
    o[QStringLiteral("operation")] = bvk::currentOperationType;
    o[QStringLiteral("idle")] = programIdle();
    o[QStringLiteral("bufferDir")] = BufferSettings::instance().dir;
    return o;
}

QJsonObject TestDriver::pendingQuestion() const
{
    // Must be called only while a question is pending, as m_pending is read without a check.
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QStringLiteral("question")},
                       {QStringLiteral("question"), requestJson(*m_pending)}};
}

// Picks the way to set by the object's class; others are left alone. Spin boxes and sliders pull a
// value beyond their range to its end. Buttons and actions are switched without a click, so they
// send toggled but not clicked or triggered.
void TestDriver::setValue(QObject* object, const QJsonValue& value)
{
    if (auto* real = qobject_cast<QDoubleSpinBox*>(object))
        real->setValue(value.toDouble());
    else if (auto* number = qobject_cast<QSpinBox*>(object))
        number->setValue(value.toInt());
    else if (auto* slider = qobject_cast<QAbstractSlider*>(object))
        slider->setValue(value.toInt());
    else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        // A string picks the entry by its text, a number by its index. A text that is not in the
        // list gives -1, which clears the choice.
        const int index = value.isString() ? combo->findText(value.toString()) : value.toInt();
        combo->setCurrentIndex(index);
        // Qt sends activated only when the user chooses, not for setCurrentIndex, so it is sent
        // here for the handlers that listen to it.
        emit combo->activated(index);
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        edit->setText(value.toString());
        // setText does not send this either; without it, code that takes the text over at the end
        // of editing would not run.
        emit edit->editingFinished();
    } else if (auto* button = qobject_cast<QAbstractButton*>(object))
        button->setChecked(value.toBool());
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setChecked(value.toBool());
}

void TestDriver::click(QObject* object, const QJsonObject& request)
{
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->trigger();
        return;
    }
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return;
    const QJsonArray at = request.value(QStringLiteral("at")).toArray();
    auto* button = qobject_cast<QAbstractButton*>(w);
    // A button without a position gets a plain click, which does nothing when it is disabled. The
    // "button" key is not read on this path, so a right click on a button needs "at".
    if (button && at.isEmpty()) {
        button->click();
        return;
    }
    // The position is in the widget's own coordinates. Anything but two numbers means the centre:
    // for 200 by 100 about 100, 50.
    const QPoint pos = at.size() == 2 ? QPoint(at[0].toInt(), at[1].toInt()) : w->rect().center();
    const Qt::MouseButton which =
        request.value(QStringLiteral("button")).toString() == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton;
    QTest::mouseClick(w, which, Qt::NoModifier, pos);
}

void TestDriver::pressKey(QWidget* target, const QString& keys)
{
    const QKeySequence sequence = QKeySequence::fromString(keys, QKeySequence::PortableText);
    // A sequence can hold several strokes: "Ctrl+K, Ctrl+C" gives two key clicks, one after the
    // other.
    for (int i = 0; i < sequence.count(); ++i) {
        const int combined = sequence[static_cast<uint>(i)];
        // Key and modifiers share one number, so the mask splits them: "Ctrl+S" becomes the S key
        // and the Ctrl modifier.
        const auto key = static_cast<Qt::Key>(combined & ~int(Qt::KeyboardModifierMask));
        const auto modifiers = Qt::KeyboardModifiers(combined & int(Qt::KeyboardModifierMask));
        QTest::keyClick(target, key, modifiers);
    }
}

void TestDriver::dropFiles(QWidget* target, const QStringList& files)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(file));
    mime.setUrls(urls);
    const QPoint pos = target->rect().center();
    // Enter, move and drop follow in the order of a real drag, as a widget may decide on the enter
    // event whether it takes the drop. sendEvent delivers at once, so the mime data on the stack
    // lives long enough.
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

bool TestDriver::grab(QWidget* target, const QString& file)
{
    // The call pins only the drivers loaded at that moment, so it is repeated here for one that
    // was loaded after the start.
    gf_keepGlDriversLoaded();
    // The widget grab renders the GL views from their frame buffers, so it does not depend on
    // what lies on top of the window.
    return target->grab().save(file, "PNG");
}

// Each branch must lead to one reply, now, through later or at the end of a wait. Where findWidget
// returns null the reply has already gone out.
void TestDriver::handle(const QJsonObject& request)
{
    const QString cmd = request.value(QStringLiteral("cmd")).toString();
    const QString name = request.value(QStringLiteral("name")).toString();
    // Milliseconds; used by the commands that wait: started, idle and question.
    const int timeout = request.value(QStringLiteral("timeout")).toInt(120000);

    if (cmd == QLatin1String("ping")) {
        reply(QJsonObject{{QStringLiteral("pid"), static_cast<qint64>(QCoreApplication::applicationPid())},
                          {QStringLiteral("started"), !m_main.isNull()}});
    } else if (cmd == QLatin1String("started")) {
        // A question the constructor asks holds the window back: reported rather than waited out.
        waitUntil(timeout, [this]() { return m_pending != nullptr || (!m_main.isNull() && m_main->isVisible()); },
                  [this](bool ok) {
                      // Looked at before ok, because a wait that a question ended also counts as
                      // done.
                      if (m_pending)
                          reply(pendingQuestion());
                      else
                          ok ? reply(QJsonObject()) : fail(QStringLiteral("timeout"));
                  });
    } else if (cmd == QLatin1String("find") || cmd == QLatin1String("text")) {
        QObject* object = find(name);
        if (!object)
            fail(QStringLiteral("no object named ") + name);
        else
            reply(describe(object));
    } else if (cmd == QLatin1String("click")) {
        // The object may be deleted between the reply and the action. The pointer is then null and
        // the action is skipped, although the runner has already been told "ok".
        QPointer<QObject> object = find(name);
        if (!object)
            return fail(QStringLiteral("no object named ") + name);
        later([this, object, request]() {
            if (object)
                click(object, request);
        });
    } else if (cmd == QLatin1String("set")) {
        QPointer<QObject> object = find(name);
        if (!object)
            return fail(QStringLiteral("no object named ") + name);
        const QJsonValue value = request.value(QStringLiteral("value"));
        later([this, object, value]() {
            if (object)
                setValue(object, value);
        });
    } else if (cmd == QLatin1String("type") || cmd == QLatin1String("key")) {
        QPointer<QWidget> target = name.isEmpty() ? QApplication::focusWidget() : qobject_cast<QWidget*>(find(name));
        // Keys without a target go to the focus widget when it is shown, else to the main window.
        if (!target || (name.isEmpty() && !target->isVisible()))
            target = m_main;
        // Null only when no main window has been reported or it is gone: a name that finds no
        // widget falls back to the main window as well.
        if (!target)
            return fail(QStringLiteral("no target for keys"));
        const QString text = request.value(cmd == QLatin1String("type") ? QStringLiteral("text") : QStringLiteral("key")).toString();
        const bool typing = cmd == QLatin1String("type");
        later([this, target, text, typing]() {
            if (!target)
                return;
            if (typing)
                QTest::keyClicks(target, text);
            else
                pressKey(target, text);
        });
    } else if (cmd == QLatin1String("drop")) {
        QPointer<QWidget> target = findWidget(request);
        if (!target)
            return;
        QStringList files;
        for (const QJsonValue& file : request.value(QStringLiteral("files")).toArray())
            files.append(file.toString());
        later([this, target, files]() {
            if (target)
                dropFiles(target, files);
        });
    } else if (cmd == QLatin1String("close")) {
        QPointer<QWidget> window = m_main;
        // The reply leaves first, as closing may bring up a question or end the program.
        later([window]() {
            if (window)
                window->close();
        });
    } else if (cmd == QLatin1String("idle")) {
        // Idle only when it stays so for three looks in a row: a job may start right after
        // another has ended.
        auto quiet = std::make_shared<int>(0);
        // With looks idle, busy, idle, idle, idle the count runs 1, 0, 1, 2, 3, and the wait ends
        // at the fifth, after about 250 ms.
        waitUntil(timeout,
                  [this, quiet]() {
                      *quiet = (m_pending == nullptr && programIdle()) ? *quiet + 1 : 0;
                      // A question ends the wait at once, since the count cannot grow while one is
                      // open.
                      return *quiet >= 3 || m_pending != nullptr;
                  },
                  [this](bool ok) {
                      if (m_pending)
                          reply(pendingQuestion());
                      else
                          ok ? reply(QJsonObject()) : fail(QStringLiteral("timeout"));
                  });
    } else if (cmd == QLatin1String("answer")) {
        // Queued before the loop is told to quit, because answerQuestion looks into m_answers when
        // its loop returns. Without "accept" the answer is yes.
        m_answers.push_back(DialogReply{request.value(QStringLiteral("accept")).toBool(true),
                                        request.value(QStringLiteral("value")).toVariant()});
        if (m_pendingLoop)
            m_pendingLoop->quit();
        // quit only marks the loop to end, so this reply is written before the program goes on
        // with the answer.
        reply(QJsonObject());
    } else if (cmd == QLatin1String("question")) {
        waitUntil(timeout, [this]() { return m_pending != nullptr; },
                  [this](bool ok) {
                      // Running out of time is no error here: the reply is "ok" with a null
                      // question, so a runner can test that none comes.
                      ok ? reply(QJsonObject{{QStringLiteral("question"), requestJson(*m_pending)}})
                         : reply(QJsonObject{{QStringLiteral("question"), QJsonValue()}});
                  });
    } else if (cmd == QLatin1String("asked")) {
        reply(QJsonObject{{QStringLiteral("asked"), m_asked}});
        // Each entry is handed out once; the next "asked" starts from an empty list.
        m_asked = QJsonArray();
    } else if (cmd == QLatin1String("grab")) {
        QWidget* target = findWidget(request);
        if (!target)
            return;
        const QString file = request.value(QStringLiteral("file")).toString();
        if (!grab(target, file))
            return fail(QStringLiteral("cannot write ") + file);
        reply(QJsonObject{{QStringLiteral("rect"), rectJson(target)}});
    } else if (cmd == QLatin1String("windows")) {
        QJsonArray windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                windows.append(describe(w));
        // The window Qt counts active (window shortcuts work only in it) and its focus window.
        QWidget* active = QApplication::activeWindow();
        // The name comes from the QWindow, which need not equal the object name of the widget in
        // it.
        const QWindow* focus = QGuiApplication::focusWindow();
        reply(QJsonObject{{QStringLiteral("windows"), windows},
                          {QStringLiteral("active"), active ? describe(active) : QJsonValue()},
                          {QStringLiteral("focusWindow"), focus ? focus->objectName() : QJsonValue()}});
    } else if (cmd == QLatin1String("state")) {
        reply(state());
    } else if (cmd == QLatin1String("scrolled")) {
        // Test-only: where a scroll area shows its content.
        auto* area = qobject_cast<QAbstractScrollArea*>(find(name));
        if (!area)
            return fail(QStringLiteral("no scroll area named ") + name);
        // The numbers are in the scroll bars' own unit, which is pixels for a plain QScrollArea
        // but may be rows for an item view.
        reply(QJsonObject{{QStringLiteral("x"), area->horizontalScrollBar()->value()},
                          {QStringLiteral("y"), area->verticalScrollBar()->value()}});
    } else if (cmd == QLatin1String("chinese")) {
        // Test-only: the texts of every widget that still hold Chinese (English chosen).
        reply(QJsonObject{{QStringLiteral("texts"), gf_chineseTexts()}});
    } else if (cmd == QLatin1String("clipped")) {
        // Test-only: the shown texts their widgets cut off.
        reply(QJsonObject{{QStringLiteral("texts"), gf_clippedTexts()}});
    } else if (cmd == QLatin1String("overlaps")) {
        // Test-only: widgets their layout places side by side that lie over each other.
        reply(QJsonObject{{QStringLiteral("overlaps"), gf_overlappingWidgets()}});
    } else if (cmd == QLatin1String("addParam")) {
        // Test-only: a library set with the defaults the parameter editor gives a new set, under
        // the given name (qualifier included).
        const int type = request.value(QStringLiteral("type")).toInt(-1);
        const QString setName = request.value(QStringLiteral("setName")).toString();
        if (!gf_isLibraryType(type) || setName.isEmpty())
            return fail(QStringLiteral("no library type or no name"));
        // The set stays owned here and is deleted when the branch ends, whether the library takes
        // it or refuses; addParam gets a plain pointer.
        std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
        set->resetDefaults();
        set->checkedName(setName, false);
        if (!bvk::ParamLibManager::instance()->addParam(set.get(), true))
            return fail(QStringLiteral("the library refused ") + setName);
        reply(QJsonObject());
    } else if (cmd == QLatin1String("crash")) {
        // Test-only: a fatal signal for the crash handler.
        later([]() { std::raise(SIGSEGV); });
    } else {
        // Unknown commands are answered too, so that the queue moves on and the runner does not
        // wait for nothing.
        fail(QStringLiteral("unknown command ") + cmd);
    }
}

// Called through the dialog hook in place of a message box. Messages are accepted at once. A
// question takes the oldest queued answer, or waits in its own event loop until one arrives.
DialogReply TestDriver::answerQuestion(const DialogRequest& request)
{
    QJsonObject asked = requestJson(request);
    std::printf("DRIVER ASK %s %d %s\n", askName(request.ask).toUtf8().constData(), request.type,
                request.text.toUtf8().constData());
    std::fflush(stdout);
    DialogReply answer{true, QVariant()};
    if (request.ask != DialogAsk::Message) {
        // Questions wait for the runner's answer, like a modal dialog; messages only inform.
        if (m_answers.empty()) {
            // Events handled in the loop below can raise another question. It becomes the pending
            // one while it lasts, and the outer question is put back afterwards.
            const DialogRequest* outer = m_pending;
            QEventLoop* outerLoop = m_pendingLoop;
            QEventLoop loop;
            m_pending = &request;
            m_pendingLoop = &loop;
            QTimer limit;
            limit.setSingleShot(true);
            connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
            limit.start(kQuestionLimitMs);
            // Requests are still read and handled in here. That works because an action replies
            // before it runs, so m_busy is clear and the "answer" request can get through.
            loop.exec();
            m_pending = outer;
            m_pendingLoop = outerLoop;
        }
        // Still empty means that the time limit, or another end of the loop, came before an
        // answer: the question is refused.
        if (m_answers.empty()) {
            answer.accept = false;
        } else {
            answer = m_answers.front();
            m_answers.pop_front();
        }
    }
    asked[QStringLiteral("accept")] = answer.accept;
    // Recorded once the outcome is known, so a question raised during the wait for another stands
    // before it in the list.
    m_asked.append(asked);
    return answer;
}

// Kept outside the installing function, so that the memory source, a lambda without captures, can
// read it later.
quint64& testMemoryBytes()
{
    static quint64 bytes = 0;
    return bytes;
}

} // namespace

// Has to run before gf_runProgram, which receives the options. There is no application object yet,
// so the settings come from the environment and the driver itself is made later by ensure.
void gf_installTestDriver(ProgramOptions& options)
{
    const QByteArray appDir = qgetenv("LAM_TEST_APP_DIR");
    if (!appDir.isEmpty())
        options.appDir = QString::fromLocal8Bit(appDir);
    // Test-only: the free memory the slicer sees (MB), so that a small job is kept on disk as a
    // large one is.
    bool numeric = false;
    const quint64 memoryMb = qgetenv("LAM_TEST_MEMORY_MB").toULongLong(&numeric);
    // A variable that is unset or not a number leaves the memory source as it is. A value of 256
    // gives 256000000 bytes.
    if (numeric) {
        testMemoryBytes() = memoryMb * 1000 * 1000;
        gf_setAvailableMemorySource([]() -> quint64 { return testMemoryBytes(); });
    }
    // Without a socket path the dialogs stay as they are; the folder and memory settings above
    // work on their own.
    if (qgetenv("LAM_TEST_DRIVER").isEmpty())
        return;
    // Questions may come before the window exists (the refusal of a second start, the recovery
    // offer): the first one brings the driver up.
    gf_setDialogAnswerHook([](const DialogRequest& request) {
        TestDriver* driver = TestDriver::ensure();
        // A question that comes before the application object exists has no driver to wait in and
        // is refused.
        return driver ? driver->answerQuestion(request) : DialogReply{false, QVariant()};
    });
    options.started = [](QMainWindow* window) {
        gf_keepGlDriversLoaded();
        // Creates the driver when no question has done so before, then hands it the window that
        // "@main" and the "started" command rely on.
        if (TestDriver* driver = TestDriver::ensure())
            driver->setMainWindow(window);
    };
}
