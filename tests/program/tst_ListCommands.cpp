// "Create Mailing List from Message..." as the running program offers it:
// the main window of the program's own wiring, a message selected in the
// list, the command chosen, the list editor's OK clicked.

#include "accounts/MailingList.h"
#include "app/Config.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "folders/GroupViewerItem.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "program/Tovrel.h"
#include "settings/ListEditor.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQTabWidget.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Scans the application's top-level widgets afresh on each call, so QTRY_COMPARE can poll it while
// an editor opens or closes. Hidden editors are left out: one that has closed but is not yet
// deleted no longer counts.
QList<ListEditor *> openListEditors()
{
    QList<ListEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ListEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// Finds the button by its role, not its label, so the text on it does not matter. The result is
// null when the editor has no button box or the box has no accept button.
QPushButton *okButton(ListEditor *editor)
{
    QDialogButtonBox *box = editor->findChild<QDialogButtonBox *>();
    for (QAbstractButton *button : box ? box->buttons() : QList<QAbstractButton *>()) {
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

// Both messages get the same Mailing-List and List-Post headers and differ only in sender and
// subject, which makes the second a message of the same list.
QByteArray listMessage(const QByteArray &sender, const QByteArray &subject)
{
    return "From: " + sender + "\nTo: dev@lists.example.test\n"
           "Mailing-List: contact dev+owner@lists.example.test; run by mlmmj\n"
           "List-Post: <mailto:dev@lists.example.test>\nSubject: " + subject + "\n\nText\n";
}

} // namespace

class TestListCommands : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // Becomes null by itself when the window is destroyed, so cleanup() can delete it even if a
    // test stopped before creating one.
    QPointer<MainWindow> m_window;

    // Selects the article in the main window's list and chooses the command.
    bool deriveListFrom(int article)
    {
        GroupViewer *list = MainWindow::pageList(m_window->tabWidget()->currentWidget());
        if (!list || list->rowsOf(Group::inbox(), article).isEmpty())
            return false;
        // On the second call the first article may still be selected; the command must see one
        // message only.
        list->list()->clearSelection();
        list->rowsOf(Group::inbox(), article).constFirst()->setSelected(true);
        list->list()->setFocus();
        // Focus can arrive late through the event loop, and only in an active window, which is why
        // the test waits for activation first.
        if (!QTest::qWaitFor([list] { return list->list()->hasFocus(); }))
            return false;
        m_window->updateActions();
        QAction *command = m_window->action(u"DeriveList"_s);
        if (!command || !command->isEnabled())
            return false;
        // trigger() does nothing on a disabled action, hence the check above. The editor is not
        // awaited here; the caller polls for it.
        command->trigger();
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installMainWindowTools();
    }

    void cleanup()
    {
        // A failed check leaves the test function early, perhaps with an editor still open. The
        // loop runs over a returned copy, so deleting editors does not disturb it.
        for (ListEditor *editor : openListEditors())
            delete editor;
        delete m_window.data();
        MailingList::deleteAll();
    }

    // A second message of a list already set up opens that list's editor:
    // OK makes no second list and no second folder.
    void secondMessageOpensTheExistingList()
    {
        QVERIFY(startFreshStore());
        const int first = Group::inbox()->storeMessage(Message(listMessage("ann@example.org", "one")));
        const int second
                = Group::inbox()->storeMessage(Message(listMessage("bob@example.org", "two")));
        QVERIFY(first > 0 && second > 0);
        m_window = new MainWindow;
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QVERIFY(m_window->showGroup(Group::inbox(), GroupViewer::AllMode));

        QVERIFY(deriveListFrom(first));
        QTRY_COMPARE(openListEditors().size(), 1);
        QPushButton *ok = okButton(openListEditors().first());
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(openListEditors().size(), 0);
        QCOMPARE(MailingList::all().size(), 1);
        const MailingList *list = MailingList::all().first();
        // Counted after the first OK, so a folder made by that step is already included and any
        // increase comes from the second.
        const int groupCount = int(Group::registry().size());

        QVERIFY(deriveListFrom(second));
        QTRY_COMPARE(openListEditors().size(), 1);
        ListEditor *editor = openListEditors().first();
        QCOMPARE(editor->listId(), list->id());
        // The earlier pointer belonged to the first editor, so the button is looked up again.
        ok = okButton(editor);
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QTRY_COMPARE(openListEditors().size(), 0);
        QCOMPARE(MailingList::all().size(), 1);
        QCOMPARE(int(Group::registry().size()), groupCount);
    }
};

QUILLOMAR_TEST_MAIN(TestListCommands)
#include "tst_ListCommands.moc"
