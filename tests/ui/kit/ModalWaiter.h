#pragma once

// Acts on a modal dialog as soon as it is open: the tests' stand-in for the user at a dialog
// that runs its own event loop (file, font, colour dialogs, message boxes).

#include "KitTestApp.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>

namespace kit_test {

// Polls every 10 ms for the active modal widget of type Dialog and hands it to act once. A
// dialog that does not show within patienceMs fails the test, and whatever modal dialog is
// open then is rejected, so that the test ends instead of hanging.
template <typename Dialog>
void whenModal(std::function<void(Dialog*)> act, int patienceMs = 30000)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, patienceMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        } else if (clock->elapsed() > patienceMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal " << Dialog::staticMetaObject.className();
            if (auto* other = qobject_cast<QDialog*>(modal))
                other->reject();
        }
    });
    timer->start(10);
}

// While alive, closes every modal dialog that opens and counts them: for the calls that must
// not ask anything.
class ModalCloser {
public:
    ModalCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++m_closed;
                dialog->reject();
            }
        });
        m_timer.start(10);
    }
    int closed() const { return m_closed; }

private:
    QTimer m_timer;
    int m_closed = 0;
};

} // namespace kit_test
