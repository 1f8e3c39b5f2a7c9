/*
 * Lets a test act on modal windows and pop-up menus, whose own event loops block the code that
 * opens them. Each request starts a timer that polls for the window from inside that loop, then
 * stops and runs the action once. Requests must therefore be made before the window is opened.
 */
#include "support/ModalActions.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {
const int SafetyMs = 5000;

// Owns the polls still waiting for a box.
QObject *pendingActions()
{
    static QObject owner;
    return &owner;
}
} // namespace

void whenModal(std::function<void(QWidget *)> action)
{
    auto *poll = new QTimer(pendingActions());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, action] {
        QWidget *box = QApplication::activeModalWidget();
        if (box && box->isVisible()) {
            // Stopped before the action runs, because an action that spins the event loop would
            // otherwise let the poll fire again.
            poll->stop();
            poll->deleteLater();
            // The guard turns null if the box is deleted before the safety timer fires.
            QPointer<QWidget> guard(box);
            QTimer::singleShot(SafetyMs, [guard] {
                if (guard && guard->isVisible()) {
                    qWarning("modal box left open; closing it");
                    if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
                        dialog->reject();
                    else
                        guard->close();
                }
            });
            action(box);
        } else if (started->elapsed() > SafetyMs) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(5);
}

void dropPendingModalActions()
{
    // Removes only polls; safety timers for boxes already found do not belong to this owner and
    // keep running.
    qDeleteAll(pendingActions()->children());
}

void whenPopupShown(std::function<void(QMenu *)> action)
{
    auto *poll = new QTimer(pendingActions());
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, action] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (started->elapsed() > SafetyMs) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        action(menu);
    });
    poll->start(5);
}

void whenPopup(const QString &entry, QStringList *seen)
{
    // The whole menu is walked even after a match, so seen gets each entry except separators. The
    // first entry with equal text wins, and seen must outlive the wait.
    whenPopupShown([entry, seen](QMenu *menu) {
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            if (seen)
                seen->append(action->text()
                             + (action->isChecked() ? QStringLiteral(" [x]") : QString()));
            if (!chosen && !entry.isEmpty() && action->text() == entry)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
}
