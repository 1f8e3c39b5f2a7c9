/*
 * Checks the list of viewed articles and the window that shows it. The two tests share one folder
 * and the static history: the first leaves articles 6 to 105 behind, and the second derives its
 * row counts from exactly that. It therefore relies on Qt Test running the slots in the order they
 * are declared.
 */
#include "folders/HistoryViewer.h"

#include "app/Config.h"
#include "program/WindowStoreObserver.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "message/Message.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestHistoryViewer : public QObject
{
    Q_OBJECT

private:
    MessageBoxRecorder m_boxes;
    WindowStoreObserver m_observer;
    Group *m_group = nullptr;

private slots:
    void initTestCase();
    void keepsTheLastHundredOnce();
    void windowListsAndClears();
};

void TestHistoryViewer::initTestCase()
{
    QVERIFY(loadConfig(false));
    QVERIFY(startFreshStore());
    m_group = new Group(u"Folder"_s, Group::FolderType, nullptr);
    // In a fresh store the articles are numbered from 1, so the numbers used later are known.
    // Stopping at 102 leaves 103 to 105 without a message.
    for (int i = 1; i <= 102; ++i) {
        const QByteArray text = "From: a@example.org\nSubject: message " + QByteArray::number(i)
                + "\nMessage-ID: <h" + QByteArray::number(i) + "@example.org>\n\nBody\n";
        QCOMPARE(m_group->storeMessage(Message(text)), i);
    }
}

void TestHistoryViewer::keepsTheLastHundredOnce()
{
    HistoryViewer::addToHistory(m_group, 5);
    HistoryViewer::addToHistory(m_group, 6);
    HistoryViewer::addToHistory(m_group, 5);
    HistoryViewer::addToHistory(m_group, 5);
    QCOMPARE(HistoryViewer::history().size(), 2);
    // A repeat neither adds an entry nor moves the old one: 5, 6, 5, 5 leaves 5, 6.
    QCOMPARE(HistoryViewer::history().first().articleNumber, 5);
    for (int i = 7; i <= 105; ++i)
        HistoryViewer::addToHistory(m_group, i);
    // Two entries plus the 99 numbers from 7 to 105 make 101, one over the limit, so the oldest,
    // 5, drops out.
    QCOMPARE(HistoryViewer::history().size(), 100);
    QCOMPARE(HistoryViewer::history().first().articleNumber, 6);
    QCOMPARE(HistoryViewer::history().last().articleNumber, 105);
}

void TestHistoryViewer::windowListsAndClears()
{
    HistoryViewer::showHistory(nullptr);
    QPointer<HistoryViewer> window = HistoryViewer::instance();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), u"Viewed Message History"_s);
    // Articles 103 to 105 were never stored: they stay in the history but
    // have no row.
    QCOMPARE(window->list()->messageCount(), 97);
    QVERIFY(m_group->deleteMessage(50, false, false, true));
    // The open window loses the row at once, while the history keeps its entry for the deleted
    // article.
    QCOMPARE(window->list()->messageCount(), 96);
    QCOMPARE(HistoryViewer::history().size(), 100);
    HistoryViewer::showHistory(nullptr);
    QCOMPARE(HistoryViewer::instance(), window.data());

    const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
    QPushButton *clearButton = nullptr;
    for (QPushButton *button : buttons) {
        if (button->text() == u"C&lear History"_s)
            clearButton = button;
    }
    QVERIFY(clearButton);
    clearButton->click();
    QCOMPARE(window->list()->messageCount(), 0);
    QVERIFY(HistoryViewer::history().isEmpty());
    HistoryViewer::addToHistory(m_group, 1);
    QCOMPARE(window->list()->messageCount(), 1);
    HistoryViewer::addToHistory(m_group, 1);
    QCOMPARE(window->list()->messageCount(), 1);
    window->close();
    // Deletion may need the event loop to run after close(), so the guarded pointer is polled
    // until it turns null.
    QTRY_VERIFY(!window);
    QCOMPARE(HistoryViewer::instance(), nullptr);
}

QUILLOMAR_TEST_MAIN(TestHistoryViewer)
#include "tst_HistoryViewer.moc"
