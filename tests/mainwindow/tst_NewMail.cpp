/*
 * Drives the new-mail notice directly: a message is stored in the inbox, its article number goes
 * to announce(), and the pop-up's visibility, rows and armed state are checked. setActiveFetches()
 * marks a stretch of transfers, and its drop to zero lets a closed notice show again. The store is
 * set up once and shared, so messages from earlier tests stay in the inbox, while settings are
 * reset before each test. The last tests cover the choice of sound and the tray icons and menu.
 */
#include "mainwindow/NewMail.h"

#include "app/Config.h"
#include "mainwindow/MainWindow.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQPopupMenu.h"

#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

class TestNewMail : public QObject
{
    Q_OBJECT

    int storeUnread(const char *subject)
    {
        Group *inbox = Group::inbox();
        const QByteArray text = QByteArray("From: a@example.org\nSubject: ") + subject
                + "\nMessage-ID: <" + subject + "@new.example>\n\nbody\n";
        if (!Group::storeIncomingMessage(inbox, text, false, nullptr, 0, 0))
            return 0;
        // Takes the message just stored to be the highest-numbered one, so nothing else may be
        // stored in between.
        return inbox->highestArticle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
    }

    void init()
    {
        // Keeps a setting changed by one test, such as announcements switched off, from reaching
        // the next.
        resetConfigDefaults();
        setConfigBool(Cfg::ChimeNewMail, false);
    }

    // Ten arrivals in one transfer: one pop-up listing ten rows; after the
    // user closes it nothing shows until the transfers have ended.
    void oneAnnouncementPerStretchOfTransfers()
    {
        NewMail notice;
        notice.setActiveFetches(1);
        for (int i = 0; i < 10; ++i) {
            const QByteArray subject = "ten" + QByteArray::number(i);
            const int article = storeUnread(subject.constData());
            QVERIFY(article);
            notice.announce(Group::inbox(), article, u"a@example.org"_s, QString::fromLatin1(subject));
        }
        QVERIFY(notice.isVisible());
        QCOMPARE(notice.messageList()->topLevelItemCount(), 10);
        QCOMPARE(notice.arrivals().size(), 10);
        // Closing empties the list and mutes the notice for the rest of the stretch, so "eleven"
        // below shows nothing.
        notice.reject();
        QVERIFY(!notice.isVisible());
        QCOMPARE(notice.messageList()->topLevelItemCount(), 0);
        notice.announce(Group::inbox(), storeUnread("eleven"), u"a"_s, u"eleven"_s);
        QVERIFY(!notice.isVisible());
        notice.setActiveFetches(0);
        QVERIFY(notice.isArmed());
        notice.announce(Group::inbox(), storeUnread("twelve"), u"a"_s, u"twelve"_s);
        QVERIFY(notice.isVisible());
        // Only "twelve" is listed: the arrival muted before it is not caught up on.
        QCOMPARE(notice.messageList()->topLevelItemCount(), 1);
    }

    // A fetch of many messages brings the notice to the front once per
    // stretch of transfers, not once per message.
    void raisedOncePerStretchOfTransfers()
    {
        // Static because a Qt message handler is a plain function pointer, so the lambda cannot
        // capture a local counter.
        static int raises = 0;
        raises = 0;
        const QtMessageHandler previous = qInstallMessageHandler(
                [](QtMsgType, const QMessageLogContext &, const QString &text) {
                    // Counts raises by the warning Qt logs when the platform plugin cannot raise
                    // windows. The test needs such a platform, as elsewhere the count would stay
                    // at zero.
                    if (text.contains(QLatin1String("raise()")))
                        ++raises;
                });
        NewMail notice;
        notice.setActiveFetches(1);
        for (int i = 0; i < 20; ++i) {
            const QByteArray subject = "many" + QByteArray::number(i);
            notice.announce(Group::inbox(), storeUnread(subject.constData()), u"a"_s,
                            QString::fromLatin1(subject));
        }
        const int firstStretch = raises;
        // The next stretch finds the notice still open: one raise more.
        notice.setActiveFetches(0);
        for (int i = 0; i < 20; ++i) {
            const QByteArray subject = "more" + QByteArray::number(i);
            notice.announce(Group::inbox(), storeUnread(subject.constData()), u"a"_s,
                            QString::fromLatin1(subject));
        }
        // Restored before the checks, since a failing one returns early and would leave the
        // counting handler installed.
        qInstallMessageHandler(previous);
        QVERIFY(notice.isVisible());
        QCOMPARE(notice.messageList()->topLevelItemCount(), 40);
        // The first showing may or may not log a raise, so the second stretch is measured against
        // this count: exactly one more for its 20 messages.
        QVERIFY2(firstStretch <= 1, qPrintable(QString::number(firstStretch)));
        QCOMPARE(raises, firstStretch + 1);
    }

    // A long fetch: the first rows show at once, later ones join in
    // batches, in order; closing the notice drops those still held.
    void longFetchesListEveryArrivalInOrder()
    {
        NewMail notice;
        notice.setActiveFetches(1);
        for (int i = 0; i < 250; ++i) {
            const QByteArray subject = "long" + QByteArray::number(i);
            notice.announce(Group::inbox(), storeUnread(subject.constData()), u"a"_s,
                            QString::fromLatin1(subject));
        }
        QCOMPARE(notice.arrivals().size(), 250);
        // No event loop has run yet, so these rows were added by announce() itself; the rest
        // arrive during the wait below, though arrivals() already holds all 250.
        QVERIFY(notice.messageList()->topLevelItemCount() >= 100);
        QTRY_COMPARE(notice.messageList()->topLevelItemCount(), 250);
        // Rows 99 and 100 straddle the first hundred, where a batch joined out of order would
        // show.
        for (int i : {0, 99, 100, 249})
            QCOMPARE(notice.messageList()->topLevelItem(i)->text(1), u"long%1"_s.arg(i));

        notice.announce(Group::inbox(), storeUnread("held"), u"a"_s, u"held"_s);
        notice.reject();
        // Gives a batch still pending at the close time to turn up; the list has to stay empty.
        QTest::qWait(400);
        QCOMPARE(notice.messageList()->topLevelItemCount(), 0);
    }

    void aReadMessageIsNotAnnounced()
    {
        NewMail notice;
        const int article = storeUnread("read");
        QVERIFY(Group::inbox()->setRead(article, true));
        notice.announce(Group::inbox(), article, u"a"_s, u"read"_s);
        QVERIFY(!notice.isVisible());
        // A skipped message does not use up the announcement, so the next unread one can still pop
        // up.
        QVERIFY(notice.isArmed());
    }

    // With announcements off an arrival shows nothing but still disarms the notice, unlike a
    // message already read.
    void withoutAnnouncementsStillDisarmed()
    {
        setConfigBool(Cfg::AnnounceNewArrivals, false);
        NewMail notice;
        notice.announce(Group::inbox(), storeUnread("quiet"), u"a"_s, u"quiet"_s);
        QVERIFY(!notice.isVisible());
        QVERIFY(!notice.isArmed());
    }

    // Arrivals never take the focus from what the user is typing in.
    void theNoticeDoesNotStealTheFocus()
    {
        NewMail notice;
        QVERIFY(notice.testAttribute(Qt::WA_ShowWithoutActivating));
    }

    void soundPrefersTheGroupsOwn()
    {
        setConfigString(Cfg::NewMailSample, u"/sounds/default.wav"_s);
        QCOMPARE(NewMail::arrivalSound(Group::inbox(), u"a"_s), u"/sounds/default.wav"_s);
        Group::inbox()->setArrivalSound(u"/sounds/inbox.wav"_s);
        QCOMPARE(NewMail::arrivalSound(Group::inbox(), u"a"_s), u"/sounds/inbox.wav"_s);
        // init() resets the settings only, so the sound set on the shared inbox is cleared here.
        Group::inbox()->setArrivalSound(QString());
    }

    void trayIconsFollowTheFolders()
    {
        setConfigBool(Cfg::UseSystemTray, false);
        NewMail notice;
        QVERIFY(!notice.unreadIcon());
        notice.slotGroupUpdated(nullptr, 0);
        // Compared with the live counts because earlier tests leave unread mail behind. The wanted
        // flags are kept up to date even while no icon exists.
        QCOMPARE(notice.unreadIconWanted(), Group::inbox()->unreadCount() != 0);
        QCOMPARE(notice.outboxIconWanted(), Group::outbox()->messageCount() != 0);
        // Creates the icons on request although the setting is off.
        notice.setTrayIconsShown(true);
        QVERIFY(notice.unreadIcon());
        QVERIFY(notice.outboxIcon());
        notice.setTrayIconsShown(false);
        QVERIFY(!notice.unreadIcon());
    }

    // "&Open" finds the primary window when chosen, also one made after
    // the icons.
    void trayOpenFindsThePrimaryWindow()
    {
        // Set before the notice is built, because the menu is expected right after construction.
        setConfigBool(Cfg::UseSystemTray, true);
        NewMail notice;
        QVERIFY(notice.trayMenu());
        mainWindow = new MainWindow;
        mainWindow->hide();
        // Relies on "&Open" being the first entry of the menu. The window was hidden just before,
        // so its being visible afterwards is the command's doing.
        notice.trayMenu()->actions().first()->trigger();
        QVERIFY(mainWindow->isVisible());
        delete mainWindow.data();
        notice.trayMenu()->actions().first()->trigger(); // no window: nothing
    }
};

QUILLOMAR_TEST_MAIN(TestNewMail)
#include "tst_NewMail.moc"
