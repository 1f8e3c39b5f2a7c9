// "Request Message Fetch": the news account it starts on, the Message-IDs
// it shows, what "Fetch" and "Cancel" give back, and the web look-up: only
// with a service the user set, http(s) only, each Message-ID one whole
// percent-encoded query value whatever characters it holds.

#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ShellUtils.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/accounts/AccountFetchIDDialog.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MessageIdLookup.h"
#include "widgets/ChooserFields.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

Account *makeAccount(int type, const QString &name)
{
    AccountSettings settings;
    settings.name = name;
    settings.type = type;
    settings.host = name;
    settings.port = 119;
    return new Account(settings);
}

} // namespace

class TestAccountFetchIDDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        installAccountDialogs();
        setUrlOpener([this](const QUrl &url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        QVERIFY(startFreshStore());
        setConfigString(Cfg::MessageIdLookupAddress, QString());
        m_opened.clear();
    }

    void cleanup()
    {
        dropPendingModalActions();
        Account::clearAll();
    }

    void cleanupTestCase() { setUrlOpener(nullptr); }

    // The chooser starts on the last news account of the list, in the
    // list's own order; "Fetch" gives back the one shown, also after the
    // user picked another; "Cancel" gives none.
    void chosenAccount_data()
    {
        QTest::addColumn<QString>("pick"); // empty: as it starts
        QTest::addColumn<bool>("fetch");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("as it starts") << QString() << true << u"news-z"_s;
        QTest::newRow("another picked") << u"news-a"_s << true << u"news-a"_s;
        QTest::newRow("cancelled") << QString() << false << QString();
    }

    void chosenAccount()
    {
        QFETCH(QString, pick);
        QFETCH(bool, fetch);
        QFETCH(QString, expected);
        makeAccount(Account::Nntp, u"news-m"_s);
        makeAccount(Account::Pop3, u"pop"_s);
        Account *a = makeAccount(Account::Nntp, u"news-a"_s);
        makeAccount(Account::Nntp, u"news-z"_s);
        makeAccount(Account::Smtp, u"smtp"_s);
        whenModal([&](QWidget *window) {
            auto *dialog = qobject_cast<AccountFetchIDDialog *>(window);
            if (!dialog)
                return;
            QCOMPARE(dialog->windowTitle(), u"Request Message Fetch"_s);
            QCOMPARE(dialog->accountField()->nameDisplay()->text(), u"news-z"_s);
            QCOMPARE(dialog->idField()->text(), u"<one@example.org>, <two@example.org>"_s);
            QVERIFY(dialog->idField()->isReadOnly());
            // Only news accounts are offered.
            if (!pick.isEmpty())
                dialog->accountField()->choose(a->id());
            if (fetch)
                dialog->fetchButton()->click();
            else
                dialog->reject();
        });
        Account *chosen = AccountFetchIDDialog::getAccount(
                {u"<one@example.org>"_s, u"<two@example.org>"_s});
        QCOMPARE(chosen ? chosen->name() : QString(), expected);
    }

    // What the account code does with the answer: the Message-IDs queued
    // on the chosen account and the user told; nothing without an account.
    void fetchByIdQueues()
    {
        MessageBoxRecorder boxes;
        Account::fetchMessagesByID({u"<one@example.org>"_s}, nullptr);
        QCOMPARE(boxes.texts(),
                 QStringList{u"There are no news accounts set up to retrieve messages"_s});
        boxes.clear();
        Account *news = makeAccount(Account::Nntp, u"news"_s);
        whenModal([](QWidget *window) {
            if (auto *dialog = qobject_cast<AccountFetchIDDialog *>(window)) {
                QVERIFY(keepPicture(dialog, u"fetch-by-message-id"_s));
                dialog->fetchButton()->click();
            }
        });
        Account::fetchMessagesByID({u"<one@example.org>"_s, u"<two@example.org>"_s}, nullptr);
        QCOMPARE(news->readFetchIDs(false),
                 (QStringList{u"<one@example.org>"_s, u"<two@example.org>"_s}));
        QCOMPARE(boxes.texts(),
                 QStringList{u"The message(s) will be retrieved on the account's next fetch"_s});
    }

    void lookUpButtonNeedsAService_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("key"); // the query item the Message-ID goes into
        QTest::newRow("none set") << QString() << false << QString();
        QTest::newRow("https") << u"https://lookup.example/find?id="_s << true << u"id"_s;
        QTest::newRow("http, no query") << u"http://lookup.example/find"_s << true << u"q"_s;
        QTest::newRow("ftp") << u"ftp://lookup.example/find?id="_s << false << QString();
        QTest::newRow("a local file") << u"file:///usr/bin/xterm"_s << false << QString();
        QTest::newRow("script") << u"javascript:alert(1)"_s << false << QString();
        QTest::newRow("no host") << u"https:///find?id="_s << false << QString();
    }

    // Without a service of the user's choosing no Message-ID leaves the
    // machine: the button is hidden and nothing is opened.
    void lookUpButtonNeedsAService()
    {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        QFETCH(QString, key);
        setConfigString(Cfg::MessageIdLookupAddress, address);
        makeAccount(Account::Nntp, u"news"_s);
        AccountFetchIDDialog dialog({u"<a@example.org>"_s, u"<b@example.org>"_s}, nullptr);
        QCOMPARE(dialog.webLookupButton()->isVisibleTo(&dialog), shown);
        QCOMPARE(dialog.webLookupButton()->text(), u"Look up on the &web"_s);
        dialog.slotWebLookup();
        QCOMPARE(m_opened.size(), shown ? 2 : 0);
        // One page per Message-ID, in order.
        for (int i = 0; i < m_opened.size(); ++i)
            QCOMPARE(QUrlQuery(m_opened.at(i)).queryItemValue(key, QUrl::FullyDecoded),
                     i == 0 ? u"a@example.org"_s : u"b@example.org"_s);
    }

    void lookUpAddress_data()
    {
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << u"<abc@example.org>"_s << u"abc@example.org"_s;
        QTest::newRow("ampersand") << u"<a&b=c@example.org>"_s << u"a&b=c@example.org"_s;
        QTest::newRow("hash") << u"<a#frag@example.org>"_s << u"a#frag@example.org"_s;
        QTest::newRow("percent") << u"<100%25@example.org>"_s << u"100%25@example.org"_s;
        QTest::newRow("plus") << u"<a+b@example.org>"_s << u"a+b@example.org"_s;
        QTest::newRow("question mark") << u"<why?@example.org>"_s << u"why?@example.org"_s;
        QTest::newRow("equals") << u"<x=y@example.org>"_s << u"x=y@example.org"_s;
        QTest::newRow("blank and slash") << u"<a b/c@example.org>"_s << u"a b/c@example.org"_s;
        QTest::newRow("no brackets") << u"bare@example.org"_s << u"bare@example.org"_s;
        QTest::newRow("one bracket only") << u"<half@example.org"_s << u"<half@example.org"_s;
    }

    // The whole Message-ID is one query value: it reads back exactly, the
    // address's own items stay, and nothing of it shows unencoded.
    void lookUpAddress()
    {
        QFETCH(QString, messageId);
        QFETCH(QString, value);
        setConfigString(Cfg::MessageIdLookupAddress, u"https://lookup.example/find?lang=en&id="_s);
        const QUrl url = messageIdLookupUrl(messageId);
        QVERIFY(url.isValid());
        QCOMPARE(url.host(), u"lookup.example"_s);
        QCOMPARE(url.fragment(), QString());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue(u"lang"_s), u"en"_s);
        QCOMPARE(query.queryItemValue(u"id"_s, QUrl::FullyDecoded), value);
        const QString encoded = url.toString(QUrl::FullyEncoded);
        const QString encodedValue = encoded.mid(encoded.indexOf(u"&id="_s) + 4);
        for (const QChar c : u"&#+?= /<>"_s)
            QVERIFY2(!encodedValue.contains(c), qPrintable(encoded));

        m_opened.clear();
        QVERIFY(openMessageIdLookup(messageId));
        QCOMPARE(m_opened, QList<QUrl>{url});
    }

    void lookUpWithoutServiceOpensNothing()
    {
        QCOMPARE(messageIdLookupUrl(u"<abc@example.org>"_s), QUrl());
        QVERIFY(!openMessageIdLookup(u"<abc@example.org>"_s));
        QVERIFY(m_opened.isEmpty());
    }

private:
    QList<QUrl> m_opened;
};

QUILLOMAR_TEST_MAIN(TestAccountFetchIDDialog)
#include "tst_AccountFetchIDDialog.moc"
