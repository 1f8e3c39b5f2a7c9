#include "app/Config.h"
#include "filters/JunkAddress.h"
#include "filterui/JunkManager.h"
#include "support/ConfigFiles.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every address row of a tree as "folder/address" (own addresses: "/address").
QStringList rowsOf(const QTreeWidget *tree)
{
    QStringList rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *top = tree->topLevelItem(i);
        if (top->childCount() == 0 && tree->rootIsDecorated() == false) {
            rows.append(u"/"_s + top->text(0));
            continue;
        }
        for (int j = 0; j < top->childCount(); ++j)
            rows.append(top->text(0) + u"/"_s + top->child(j)->text(0));
    }
    rows.sort();
    return rows;
}

QPushButton *buttonIn(QWidget *page, const QString &text)
{
    for (QPushButton *button : page->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QTreeWidgetItem *rowNamed(QTreeWidget *tree, const QString &address)
{
    const QList<QTreeWidgetItem *> found
            = tree->findItems(address, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// The junk window: the address lists shown by kind, changed through the
// window and kept in "Senders"; the settings written by OK.
class TestJunkManager : public QObject
{
    Q_OBJECT

    QStringList m_typed; // what the address prompt answers, in order

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        JunkManager::addressPrompt() = [this](QWidget *, const QString &, const QString &) {
            return m_typed.isEmpty() ? QString() : m_typed.takeFirst();
        };
    }

    void init()
    {
        clearJunkAddresses();
        QFile::remove(configFile(u"Senders"_s));
        m_typed.clear();
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    void cleanup() { delete JunkManager::instance(); }

    // Entries made anywhere, before or while the window is open, show
    // under their kind; a removed entry's row goes.
    void entriesShowByKind()
    {
        QVERIFY(JunkAddress::create(u"hand@example.org"_s, false, true, false));
        QVERIFY(JunkAddress::create(u"*@lists.example"_s, false, true, true));
        QVERIFY(JunkAddress::create(u"spam@example.org"_s, false, false, false));
        QVERIFY(JunkAddress::create(u"me@example.net"_s, true, true, false));
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        QVERIFY(window);
        QCOMPARE(rowsOf(window->sendersTree()),
                 (QStringList{u"Automatically added senders/*@lists.example"_s,
                              u"Blocked senders/spam@example.org"_s,
                              u"Manually entered senders/hand@example.org"_s}));
        QCOMPARE(rowsOf(window->ownTree()), QStringList{u"/me@example.net"_s});

        // Sent mail approves a recipient while the window is open.
        addAutomaticSender(u"friend@example.com"_s);
        QVERIFY(rowNamed(window->sendersTree(), u"friend@example.com"_s));
        clearJunkAddresses();
        QVERIFY(rowsOf(window->sendersTree()).isEmpty());
        QVERIFY(rowsOf(window->ownTree()).isEmpty());
        // Opening again shows the same window.
        showJunkManager(nullptr);
        QCOMPARE(JunkManager::instance(), window);
    }

    // Added, edited and removed through the window, the lists reach
    // "Senders" and come back from it as they were.
    void listsRoundTripThroughTheFile()
    {
        MessageBoxRecorder boxes;
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        QWidget *senders = window->pages()->widget(3);
        QWidget *basic = window->pages()->widget(1);
        m_typed = {u"ann@example.org"_s, u"bob@example.org"_s, u"old@example.org"_s};
        buttonIn(senders, u"&Add"_s)->click();
        buttonIn(senders, u"&Add"_s)->click();
        buttonIn(basic, u"&Add"_s)->click();
        // A cancelled prompt adds nothing.
        buttonIn(senders, u"&Add"_s)->click();

        // Editing keeps the kind: the own address stays an own address.
        m_typed = {u"me@example.net"_s};
        window->ownTree()->setCurrentItem(rowNamed(window->ownTree(), u"old@example.org"_s));
        buttonIn(basic, u"&Edit"_s)->click();

        // Removing asks; "&Remove" removes.
        boxes.queueAnswer(1);
        window->sendersTree()->setCurrentItem(
                rowNamed(window->sendersTree(), u"bob@example.org"_s));
        buttonIn(senders, u"&Remove"_s)->click();
        QCOMPARE(boxes.texts(), QStringList{
                u"Please confirm that you wish to remove the address 'bob@example.org'."_s});

        QVERIFY(isApprovedSender(u"ann@example.org"_s));
        QVERIFY(!isApprovedSender(u"bob@example.org"_s));
        QVERIFY(isOwnAddress(u"me@example.net"_s));
        QVERIFY(!isOwnAddress(u"old@example.org"_s));
        QVERIFY(saveSenders());
        delete window;

        clearJunkAddresses();
        QVERIFY(loadSenders(false));
        showJunkManager(nullptr);
        window = JunkManager::instance();
        QCOMPARE(rowsOf(window->sendersTree()),
                 QStringList{u"Manually entered senders/ann@example.org"_s});
        QCOMPARE(rowsOf(window->ownTree()), QStringList{u"/me@example.net"_s});
    }

    // "&Don't Remove" keeps the entry; "Don't ask me this again" stops the
    // questions for the rest and for later.
    void removingAsksUnlessTurnedOff()
    {
        for (const char *address : {"a@example.org", "b@example.org", "c@example.org"})
            QVERIFY(JunkAddress::create(QString::fromLatin1(address), false, true, false));
        MessageBoxRecorder boxes;
        boxes.queueAnswer(3, true);
        showJunkManager(nullptr);
        JunkManager *window = JunkManager::instance();
        window->sendersTree()->expandAll();
        for (const char *address : {"a@example.org", "b@example.org", "c@example.org"})
            rowNamed(window->sendersTree(), QString::fromLatin1(address))->setSelected(true);
        buttonIn(window->pages()->widget(3), u"&Remove"_s)->click();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(isApprovedSender(u"a@example.org"_s));
        QVERIFY(!isApprovedSender(u"b@example.org"_s));
        QVERIFY(!isApprovedSender(u"c@example.org"_s));
        QVERIFY(configInt(Cfg::DisabledConfirmations) & 0x200);
    }

    // OK writes the switches and thresholds; Cancel leaves them.
    void okWritesTheSettings()
    {
        setConfigBool(Cfg::BayesEnabled, false);
        setConfigInt(Cfg::BayesThreshold, 50);
        for (const bool ok : {false, true}) {
            showJunkManager(nullptr);
            JunkManager *window = JunkManager::instance();
            for (QCheckBox *box : window->findChildren<QCheckBox *>()) {
                if (box->text() == u"Enable &adaptive (Bayesian) filtering"_s)
                    box->setChecked(true);
            }
            window->findChildren<QSpinBox *>().first()->setValue(80);
            if (ok)
                window->accept();
            else
                window->reject();
            QCOMPARE(configBool(Cfg::BayesEnabled), ok);
            QCOMPARE(configInt(Cfg::BayesThreshold), ok ? 80 : 50);
            delete window;
        }
    }
};

QUILLOMAR_TEST_MAIN(TestJunkManager)
#include "tst_JunkManager.moc"
