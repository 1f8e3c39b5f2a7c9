/*
 * Runs store operations on a fresh folder and compares the calls they cause, written as strings,
 * with the expected lists. A recording observer is subscribed by being constructed and
 * unsubscribed by being destroyed, so the place where a test creates it decides which calls it
 * sees: setup goes before it, the operation under test after it. Boxes take a second path, to a
 * message box recorder shared by the tests, to a presenter one test installs in its place, or to
 * the queue of pending warnings while an unattended scope is open.
 */
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "store/Group.h"
#include "store/StoreObserver.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QTest>

#include <memory>

// What the windows used to get by calling into them from the store (status
// line, progress, new-mail announcements, repaints and removals of rows, new
// groups) now reaches them through the store's observer, and the store's
// boxes through the presenter core owns: with recorders in both places a
// test sees every call, and nothing needs a window.

namespace {

// One line per call, in order, so a test compares the whole conversation.
class RecordingObserver : public StoreObserver
{
public:
    // Each entry starts with its kind and a blank, which callsStartingWith() relies on.
    QStringList calls;

    void statusChanged(const QString &text, bool temporary, bool permanent) override
    {
        // The two flags are written without a blank between them, so a temporary, not permanent
        // status ends in "10".
        calls.append(QStringLiteral("status %1 %2%3")
                             .arg(text)
                             .arg(temporary ? 1 : 0)
                             .arg(permanent ? 1 : 0));
    }
    void progressChanged(int value) override
    {
        calls.append(QStringLiteral("progress %1").arg(value));
    }
    void messageArrived(Group *group, int article, const QString &from,
                        const QString &subject) override
    {
        // Sender and subject are filled in by one arg() call, so a place marker such as %4 inside
        // the sender is not replaced by the subject.
        calls.append(QStringLiteral("arrived %1:%2 %3 / %4")
                             .arg(group->name())
                             .arg(article)
                             .arg(from, subject));
    }
    void articleChanged(Group *group, int article) override
    {
        calls.append(QStringLiteral("changed %1:%2").arg(group->name()).arg(article));
    }
    void articleRemoved(Group *group, int article) override
    {
        calls.append(QStringLiteral("removed %1:%2").arg(group->name()).arg(article));
    }
    void groupCreated(Group *group) override
    {
        calls.append(QStringLiteral("created %1").arg(group->name()));
    }

    QStringList callsStartingWith(const QString &kind) const
    {
        QStringList matching;
        for (const QString &call : calls) {
            // The added blank makes the whole kind match, not just the start of a longer word.
            if (call.startsWith(kind + QLatin1Char(' ')))
                matching.append(call);
        }
        return matching;
    }
};

// The number goes into both the subject and the Message-ID, so no two messages of a run are alike.
QByteArray message(int number)
{
    return "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: note "
            + QByteArray::number(number)
            + "\nDate: Tue, 4 Jun 2024 08:00:00 +0000\nMessage-ID: <" + QByteArray::number(number)
            + "@observer.example>\n\nHello.\n";
}

} // namespace

// The box recorder is held by pointer because one test has to destroy it and make a new one; every
// other test, and init(), expects it to exist.
class TestStoreObserver : public QObject
{
    Q_OBJECT

    std::unique_ptr<MessageBoxRecorder> m_recorder = std::make_unique<MessageBoxRecorder>();
    Group *m_folder = nullptr;
    // Not reset by init(), so numbering runs on through all tests. The arrival test expects "note
    // 1" and therefore has to make the first store() call of the run; a storing test or row placed
    // before it would break it.
    int m_next = 0;

    // Returns the article number; the first message made is number 1 because the counter is raised
    // before use.
    int store(bool read)
    {
        return m_folder->storeRawMessage(message(++m_next), false, nullptr, 0, 0, {.read = read});
    }

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void init()
    {
        m_recorder->clear();
        QVERIFY(startFreshStore());
        // Created before any test's observer exists, so "created Notes" is in no recorded list.
        m_folder = new Group(QStringLiteral("Notes"), Group::FolderType, nullptr);
    }

    void newGroupsAreAnnounced()
    {
        RecordingObserver observer;
        auto *group = new Group(QStringLiteral("Later"), Group::FolderType, nullptr);
        // Comparing the whole list also proves that creating a group makes no other call.
        QCOMPARE(observer.calls, QStringList{QStringLiteral("created Later")});
        QVERIFY(group->id() != 0);
    }

    void storingTellsStatusAndArrival_data()
    {
        // An arrival is expected only when the folder announces and the message is unread; the
        // status line is expected in all three rows.
        QTest::addColumn<bool>("announces");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("arrival");
        QTest::newRow("unread, folder announces") << true << false << true;
        QTest::newRow("read, folder announces") << true << true << false;
        QTest::newRow("unread, folder quiet") << false << false << false;
    }

    void storingTellsStatusAndArrival()
    {
        QFETCH(bool, announces);
        QFETCH(bool, read);
        QFETCH(bool, arrival);
        // Set before the observer exists, so only calls made by storing are recorded.
        m_folder->setFlag(Group::AnnounceArrivals, announces);

        RecordingObserver observer;
        const int article = store(read);
        QVERIFY(article > 0);

        // The folder is fresh for each row, so the text ends in ":1" every time; "10" is the flag
        // pair.
        const QString status = QStringLiteral("status Stored %1:1 10")
                                       .arg(m_folder->displayName(true, false));
        QCOMPARE(observer.callsStartingWith(QStringLiteral("status")), QStringList{status});
        const QStringList arrivals = observer.callsStartingWith(QStringLiteral("arrived"));
        if (arrival) {
            QCOMPARE(arrivals,
                     QStringList{QStringLiteral("arrived Notes:%1 Ann <ann@example.org> / note 1")
                                         .arg(article)});
        } else {
            QVERIFY(arrivals.isEmpty());
        }
        QVERIFY(m_recorder->texts().isEmpty());
    }

    void flagChangesRepaintTheRows()
    {
        const int article = store(false);
        RecordingObserver observer;
        const QString changed = QStringLiteral("changed Notes:%1").arg(article);

        QVERIFY(m_folder->setRead(article, true));
        QVERIFY(m_folder->setFlagged(article, true));
        // Two changes give two equal entries: one call for each, not merged.
        QCOMPARE(observer.calls, (QStringList{changed, changed}));

        // Already so: nothing to repaint.
        observer.calls.clear();
        QVERIFY(m_folder->setRead(article, true));
        QVERIFY(m_folder->setFlagged(article, true));
        QVERIFY(observer.calls.isEmpty());

        QVERIFY(m_folder->setMarkedDeleted(article, true));
        QCOMPARE(observer.calls, QStringList{changed});
    }

    void deletionRemovesTheRows()
    {
        const int kept = store(false);
        const int gone = store(false);
        RecordingObserver observer;
        QVERIFY(m_folder->deleteMessage(gone, false, false, true));
        // Only containment is checked, as deleting may make other calls too.
        QVERIFY(observer.calls.contains(QStringLiteral("removed Notes:%1").arg(gone)));
        for (const QString &call : std::as_const(observer.calls))
            QVERIFY2(!call.endsWith(QStringLiteral(":%1").arg(kept)), qPrintable(call));
    }

    void everySubscriberIsTold()
    {
        RecordingObserver first;
        auto second = std::make_unique<RecordingObserver>();
        const int article = store(true);
        QCOMPARE(first.calls, second->calls);
        // Guards against two empty lists passing as equal.
        QVERIFY(!first.calls.isEmpty());

        // One that unsubscribes hears no more.
        second.reset();
        first.calls.clear();
        // The message was stored as read, so this is a real change; setting it to read again would
        // cause no call.
        QVERIFY(m_folder->setRead(article, false));
        QCOMPARE(first.calls, QStringList{QStringLiteral("changed Notes:%1").arg(article)});
    }

    // Without a handler the store's boxes and questions reach the installed
    // presenter, parent and all; the windows' presenter is one such.
    void storeBoxesReachTheInstalledPresenter()
    {
        struct RecordingPresenter : BoxPresenter
        {
            QStringList calls;
            void showMessageBox(BoxIcon kind, const QString &title, const QString &text,
                                const QString &informativeText, QWidget *parent) override
            {
                calls.append(QStringLiteral("box %1 %2 %3%4 %5")
                                     .arg(int(kind))
                                     .arg(title, text, informativeText)
                                     .arg(parent ? 1 : 0));
            }
            int ask3(QWidget *, const QString &text, const QString &button1,
                     const QString &button2, const QString &button3, const QString &,
                     bool *checked, int defaultButton) override
            {
                calls.append(QStringLiteral("ask %1 [%2|%3|%4] %5")
                                     .arg(text, button1, button2, button3)
                                     .arg(defaultButton));
                if (checked)
                    *checked = true;
                // Differs from the default button 3 passed below, so the answer can only come from
                // this presenter.
                return 2;
            }
        } presenter;

        const int article = store(false);
        QVERIFY(m_folder->setLocked(article, true));
        // The recorder must be gone for boxes to reach the presenter installed next.
        m_recorder.reset();
        BoxPresenter::install(&presenter);
        // No check macro may stand between here and the restoring of the recorder: a failing one
        // returns at once, leaving a pointer to a dead local presenter installed and no recorder
        // for init() to clear.
        const bool refused = !m_folder->checkNotLocked(article);
        bool checked = false;
        const int answer = askQuestion3(nullptr, QStringLiteral("Move?"), QStringLiteral("&Yes"),
                                        QString(), QStringLiteral("&Cancel"),
                                        QStringLiteral("Always"), &checked, 3);
        BoxPresenter::install(nullptr);
        m_recorder = std::make_unique<MessageBoxRecorder>();

        QVERIFY(refused);
        QCOMPARE(answer, 2);
        QVERIFY(checked);
        // The empty second button shows as "||", and the final 0 of the box entry means it had no
        // parent.
        QCOMPARE(presenter.calls,
                 (QStringList{QStringLiteral("box %1 Quillomar This operation may not be "
                                             "performed on a locked message 0")
                                      .arg(int(BoxIcon::Information)),
                              QStringLiteral("ask Move? [&Yes||&Cancel] 3")}));
    }

    // While a timer step or socket slot runs, no box opens: the store's
    // warning is reported into the queue the one-second timer shows.
    void unattendedWorkReportsInsteadOfShowing()
    {
        // The queue outlives a single test, so it is emptied before and after use.
        pendingWarnings.clear();
        const int article = store(false);
        QVERIFY(m_folder->setLocked(article, true));
        {
            // Lasts until the closing brace; the call after the block runs attended again.
            UnattendedScope scope;
            QVERIFY(!m_folder->checkNotLocked(article));
        }
        QVERIFY(m_recorder->texts().isEmpty());
        QCOMPARE(pendingWarnings,
                 QStringList{QStringLiteral(
                         "This operation may not be performed on a locked message")});
        pendingWarnings.clear();

        // Outside the scope the box shows again.
        QVERIFY(!m_folder->checkNotLocked(article));
        // Exactly one box: the refusal inside the scope added none.
        QCOMPARE(m_recorder->texts().size(), 1);
    }
};

QUILLOMAR_TEST_MAIN(TestStoreObserver)
#include "tst_StoreObserver.moc"
