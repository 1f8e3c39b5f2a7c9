// Sending a composed message: the filed copy, the posting and the mail
// pieces in the outbox, each bound to its account with its envelope; all
// or nothing when a build fails; what a send changes beside the outbox;
// and the whole way through the real SMTP engine to a real exim.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "contacts/Contact.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "outgoing/OutboxEntry.h"
#include "outgoing/OutgoingAttachment.h"
#include "outgoing/OutgoingMessage.h"
#include "message/Charsets.h"
#include "message/HeaderRemoval.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "protocols/TSocket.h"
#include "protocols/nntp/NNTPFetcher.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/InnServer.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "../message/GnuPGHome.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTest>

#include <algorithm>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray headerBlock(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\n\n") + 1);
}

// The value of a header as written (first occurrence, unfolded).
QByteArray rawHeader(const QByteArray &bytes, const QByteArray &name)
{
    const QByteArray block = headerBlock(bytes);
    const QByteArray line = name + ": ";
    const qsizetype at = block.startsWith(line) ? 0 : block.indexOf(QByteArray('\n' + line));
    if (at < 0)
        return QByteArray();
    const qsizetype start = block.indexOf(": ", at) + 2;
    QByteArray value;
    qsizetype end = start;
    for (;;) {
        const qsizetype lineEnd = block.indexOf('\n', end);
        value += block.mid(end, lineEnd - end);
        end = lineEnd + 1;
        if (end >= block.size() || (block[end] != ' ' && block[end] != '\t'))
            break;
    }
    return value;
}

QStringList addresses(int count, const QString &prefix)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(u"%1%2@example.net"_s.arg(prefix).arg(i));
    return list;
}

// The live messages of a group in article order, each with the id of the
// account it is bound to (0 for none).
struct Stored
{
    QByteArray text;
    int account = 0;
};

QList<Stored> storedMessages(Group *group)
{
    QList<Stored> list;
    if (!group)
        return list;
    QList<int> articles = group->allArticles();
    std::sort(articles.begin(), articles.end());
    for (const int article : std::as_const(articles)) {
        if (!group->isDeleted(article, true))
            list.append({group->messageData(article, true), group->messageAccountId(article)});
    }
    return list;
}

OutgoingMessage mailTo(const QString &to)
{
    OutgoingMessage message;
    message.mode = ComposeMode::SendMail;
    message.fromText = u"Me Myself <me@example.org>"_s;
    message.to = to;
    message.subject = u"Plans"_s;
    message.bodyText = u"Let us meet.\n"_s;
    message.charsetMib = charsetMib(u"iso-8859-1"_s);
    message.fileInGroup = Group::sentMail();
    return message;
}

} // namespace

class TestOutgoingSend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0, {},
                     {}, 0);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        Account::clearAll();
        setConfigBool(Cfg::AutoSend, false);
        setConfigBool(Cfg::RequireAllNewsgroups, false);
        setConfigInt(Cfg::MaxSMTPRecipients, 100);
        pendingWarnings.clear();
        m_smtp = makeAccount(u"smtp"_s, Account::Smtp, 25);
        m_nntp = makeAccount(u"nntp"_s, Account::Nntp, 119);
    }

    void cleanup()
    {
        setMessageBoxHandler(nullptr);
        m_senders.clear();
        m_fetchers.clear();
        Account::clearAll();
    }

    // 250 recipients with at most 100 a piece: three pieces of 100, 100
    // and 50 addresses, one Message-ID, the envelope sender from From, each
    // bound to the mail account; one filed copy; the draft goes.
    void recipientsInPieces()
    {
        const QStringList all = addresses(250, u"r"_s);
        OutgoingMessage message = mailTo(all.mid(0, 120).join(u", "_s));
        message.cc = all.mid(120, 80).join(u", "_s);
        message.bcc = all.mid(200).join(u",\n"_s);
        QVERIFY(message.saveDraft(true) > 0);
        QVERIFY(message.send());
        QCOMPARE(message.draftArticle, 0);
        QCOMPARE(liveMessageTexts(Group::drafts()).size(), 0);

        const QList<Stored> queued = storedMessages(Group::outbox());
        QCOMPARE(queued.size(), 3);
        QStringList seen;
        QByteArray messageId;
        for (int i = 0; i < 3; ++i) {
            const QByteArray &text = queued[i].text;
            QCOMPARE(queued[i].account, m_smtp->id());
            const QStringList piece
                    = QString::fromLatin1(rawHeader(text, "X-TOVREL-RCPT-TO")).split(u", "_s);
            QCOMPARE(piece.size(), i < 2 ? 100 : 50);
            seen += piece;
            QCOMPARE(rawHeader(text, "X-TOVREL-MAIL-FROM"), "me@example.org");
            if (i == 0)
                messageId = rawHeader(text, "Message-ID");
            QCOMPARE(rawHeader(text, "Message-ID"), messageId);
            QVERIFY(!messageId.isEmpty());
        }
        QCOMPARE(seen, all);
        const QList<QByteArray> filed = liveMessageTexts(Group::sentMail());
        QCOMPARE(filed.size(), 1);
        QCOMPARE(rawHeader(filed.first(), "Message-ID"), messageId);
        QVERIFY(!filed.first().contains("X-TOVREL-"));
    }

    // The recipient limit: pieces of at most that many addresses; 0 (and
    // anything below 1 a hand-edited file holds) is no limit at all.
    void recipientLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("two at a time") << 2 << QList<int>{2, 2, 1};
        QTest::newRow("one at a time") << 1 << QList<int>{1, 1, 1, 1, 1};
        QTest::newRow("more than there are") << 1000 << QList<int>{5};
        QTest::newRow("no limit") << 0 << QList<int>{5};
        QTest::newRow("negative") << -3 << QList<int>{5};
    }
    void recipientLimit()
    {
        QFETCH(int, limit);
        QFETCH(QList<int>, pieces);
        setConfigInt(Cfg::MaxSMTPRecipients, limit);
        OutgoingMessage message = mailTo(addresses(5, u"q"_s).join(u", "_s));
        QVERIFY(message.send());
        QList<int> sizes;
        for (const QByteArray &text : liveMessageTexts(Group::outbox()))
            sizes.append(int(rawHeader(text, "X-TOVREL-RCPT-TO").split(',').size()));
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        QCOMPARE(sizes, pieces);
    }

    // What is filed is what was sent: every piece is the filed copy byte
    // for byte (one Date, one boundary) behind its envelope lines, with and
    // without an attachment, whether the mail goes out in one piece (the
    // piece and the copy then share one buffer) or in several, and when
    // the user typed a header of the envelope's kind (which gives way to
    // the envelope's own); the charset question is asked once, not once
    // for each piece.
    void sentAndFiledAreOneMessage_data()
    {
        QTest::addColumn<bool>("withAttachment");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("typedHeader");
        QTest::addColumn<QList<QStringList>>("pieces");
        const QStringList both{u"a@example.net"_s, u"b@example.net"_s};
        const QList<QStringList> one{both};
        const QList<QStringList> two{{both.first()}, {both.last()}};
        QTest::newRow("text only, one piece") << false << 0 << QString() << one;
        QTest::newRow("attachment, one piece") << true << 0 << QString() << one;
        QTest::newRow("text only, a piece each") << false << 1 << QString() << two;
        QTest::newRow("attachment, a piece each") << true << 1 << QString() << two;
        QTest::newRow("typed envelope header, one piece")
                << true << 0 << u"X-TOVREL-RCPT-TO: evil@example.com"_s << one;
    }

    void sentAndFiledAreOneMessage()
    {
        QFETCH(bool, withAttachment);
        QFETCH(int, limit);
        QFETCH(QString, typedHeader);
        QFETCH(QList<QStringList>, pieces);
        setConfigInt(Cfg::MaxSMTPRecipients, limit);
        OutgoingMessage message = mailTo(u"a@example.net, b@example.net"_s);
        const OutgoingAttachment attachment(u"data.bin"_s, u"application/octet-stream"_s, {},
                                            QByteArray(5000, '\x01'));
        if (withAttachment)
            message.attachments.append(&attachment);
        message.bodyText = u"Price: 5 €\n"_s;
        if (!typedHeader.isEmpty()) {
            message.headerEditing = true;
            message.headerText = u"From: Me Myself <me@example.org>\n"
                                 u"To: a@example.net, b@example.net\nSubject: Plans\n"_s
                    + typedHeader + u'\n';
        }
        {
            MessageBoxRecorder boxes;
            boxes.queueAnswer(3);
            QVERIFY(message.send());
            QCOMPARE(boxes.requests().size(), 1);
        }

        const QList<QByteArray> filed = liveMessageTexts(Group::sentMail());
        QCOMPARE(filed.size(), 1);
        QCOMPARE(filed.first().contains("Content-Type: multipart/mixed"), withAttachment);
        // The typed line is in the message itself; only the pieces lose it.
        QCOMPARE(filed.first().contains("X-TOVREL-RCPT-TO"), !typedHeader.isEmpty());
        const QList<Stored> queued = storedMessages(Group::outbox());
        QCOMPARE(queued.size(), pieces.size());
        for (qsizetype i = 0; i < queued.size(); ++i) {
            const QByteArray expected = OutboxEntry::withEnvelope(
                    filed.first(), {u"me@example.org"_s, pieces.at(i)});
            QVERIFY(!expected.isEmpty());
            QCOMPARE(queued.at(i).text, expected);
            QVERIFY(!queued.at(i).text.contains("evil@"));
        }
    }

    // The envelope comes from the parsed address lists: a comma inside a
    // quoted or encoded display name splits nothing.
    void recipientsFromParsedLists_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QByteArray>("envelope");
        QTest::newRow("quoted comma")
                << u"\"Doe, John\" <john@example.net>, ann@example.net"_s << QString()
                << QByteArray("john@example.net, ann@example.net");
        QTest::newRow("encoded comma")
                << u"=?utf-8?q?Smith=2C_Ann?= <ann@example.net>"_s << u"bo@example.net"_s
                << QByteArray("ann@example.net, bo@example.net");
        QTest::newRow("non-ASCII name with a comma")
                << u"\"Müller, Jörg\" <joerg@example.net>"_s << QString()
                << QByteArray("joerg@example.net");
        QTest::newRow("a group") << u"Team: a@example.net, b@example.net;"_s << QString()
                                 << QByteArray("a@example.net, b@example.net");
    }
    void recipientsFromParsedLists()
    {
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QByteArray, envelope);
        OutgoingMessage message = mailTo(to);
        message.cc = cc;
        QVERIFY(message.send());
        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(rawHeader(queued.first(), "X-TOVREL-RCPT-TO"), envelope);
    }

    // A build abandoned in the middle of a send leaves nothing stored, so
    // the next Send files and queues everything exactly once.
    void sendIsAllOrNothing()
    {
        setConfigInt(Cfg::MaxSMTPRecipients, 2);
        OutgoingMessage message = mailTo(addresses(5, u"p"_s).join(u", "_s));
        // Rich text: each piece is built for itself (plain mail reuses the
        // filed copy and asks once).
        message.richText = true;
        message.bodyText = u"Price: 5 €\n"_s;
        {
            MessageBoxRecorder boxes;
            // The filed copy and the first piece go on in Latin-1; at the
            // second piece the user goes to pick a charset.
            boxes.queueAnswer(3);
            boxes.queueAnswer(3);
            boxes.queueAnswer(2);
            QVERIFY(!message.send());
            QCOMPARE(boxes.requests().size(), 3);
        }
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), 0);
        {
            MessageBoxRecorder boxes;
            for (int i = 0; i < 4; ++i)
                boxes.queueAnswer(3);
            QVERIFY(message.send());
        }
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 3);
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), 1);
    }

    // A copy that cannot be filed (here: an IMAP folder whose account is
    // gone) undoes the pieces already queued and says so; the next Send,
    // filing where it can, queues each piece once.
    void failedFilingUndoesTheQueue()
    {
        Group *remote
                = Group::findOrCreate(u"Remote"_s, Group::ImapFolderType, nullptr, true, false);
        QVERIFY(remote && remote->isImap());
        OutgoingMessage message = mailTo(u"bo@example.net, cy@example.net"_s);
        message.fileInGroup = remote;
        MessageBoxRecorder boxes;
        QVERIFY(!message.send());
        QCOMPARE(boxes.texts(), QStringList{u"Unable to file copy of message"_s});
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
        message.fileInGroup = Group::sentMail();
        QVERIFY(message.send());
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 1);
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), 1);
    }

    // A posting goes to the news account; with Cc it also goes by mail to
    // the Cc recipients, marked as posted and mailed.
    void postingAndItsMailCopy_data()
    {
        QTest::addColumn<QString>("cc");
        QTest::addColumn<int>("pieces");
        QTest::newRow("posting only") << QString() << 1;
        QTest::newRow("posted and mailed") << u"Cy <cy@example.net>"_s << 2;
    }
    void postingAndItsMailCopy()
    {
        QFETCH(QString, cc);
        QFETCH(int, pieces);
        OutgoingMessage message = mailTo(QString());
        message.mode = ComposeMode::PostNews;
        message.newsgroups = u"test.outgoing"_s;
        message.cc = cc;
        message.fileInGroup = Group::sentNews();
        QVERIFY(message.send());
        const QList<Stored> queued = storedMessages(Group::outbox());
        QCOMPARE(queued.size(), pieces);
        const Stored &posting = queued.first();
        QCOMPARE(posting.account, m_nntp->id());
        QVERIFY(posting.text.startsWith("Path: not-for-mail\n"));
        QVERIFY(!posting.text.contains("X-TOVREL-"));
        QVERIFY(headerBlock(posting.text).contains("\nLines: "));
        if (pieces == 2) {
            const Stored &copy = queued[1];
            QCOMPARE(copy.account, m_smtp->id());
            QCOMPARE(rawHeader(copy.text, "X-TOVREL-RCPT-TO"), "cy@example.net");
            QCOMPARE(rawHeader(copy.text, "X-TOVREL-MAIL-FROM"), "me@example.org");
            QVERIFY(!headerBlock(copy.text).contains("Lines:"));
            QVERIFY(copy.text.contains("\n\n[Posted and mailed]\n\nLet us meet.\n"));
        }
        QCOMPARE(liveMessageTexts(Group::sentNews()).size(), 1);
    }

    // A window that sends at once opens no box: without a mail account its
    // pieces wait in the outbox bound to none, and the reason waits among
    // the queued warnings.
    void sendNowWithoutMailAccount()
    {
        Account::clearAll();
        m_smtp = m_nntp = nullptr;
        MessageBoxRecorder boxes;
        OutgoingMessage message = mailTo(u"bo@example.net"_s);
        message.sendNow = true;
        message.bodyText = u"Прогноз\n"_s;
        QVERIFY(message.send());
        QVERIFY(boxes.noneAsked());
        const QList<Stored> queued = storedMessages(Group::outbox());
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().account, 0);
        QVERIFY2(queued.first().text.contains("charset=utf-8"), queued.first().text.constData());
        QVERIFY(pendingWarnings.join(u'\n').contains(u"no suitable mail account"_s));
    }

    // Without the outbox, or without a mail account, a send stops before
    // storing anything and says why.
    void stopsWithoutOutboxOrAccount()
    {
        MessageBoxRecorder boxes;
        OutgoingMessage message = mailTo(u"bo@example.net"_s);
        Account::clearAll();
        QVERIFY(!message.send());
        QCOMPARE(boxes.texts(),
                 QStringList{
                         u"There is no suitable mail account set up for sending this message"_s});
        QCOMPARE(liveMessageTexts(Group::sentMail()).size(), 0);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
    }

    // After a reply the answered message is marked replied and unflagged.
    void replyMarksTheSource()
    {
        Group *inbox = Group::inbox();
        QVERIFY(inbox);
        Message source("From: bo@example.net\nSubject: Q\nMessage-ID: <q@example.net>\n\nQ?\n"_ba,
                       inbox, 0);
        const int article = inbox->storeMessage(source, 0);
        QVERIFY(article > 0);
        QVERIFY(inbox->setFlagged(article, true));
        OutgoingMessage message = mailTo(u"bo@example.net"_s);
        message.mode = ComposeMode::ReplyByMail;
        message.sourceGroup = inbox;
        message.sourceArticle = article;
        QVERIFY(message.send());
        QVERIFY(inbox->isReplied(article));
        QVERIFY(!inbox->isFlagged(article));
    }

    // An encrypted mail with two Bcc recipients goes as three pieces with
    // Message-IDs of their own, each encrypted for its own recipients
    // only; the filed copy is encrypted too, to every recipient and to the
    // sender, and shows no plain text.
    void encryptedMailAndItsFiledCopy()
    {
        if (!GnuPGHome::gpgInstalled())
            QSKIP("gpg is not installed");
        GnuPGHome home;
        QVERIFY(home.isValid());
        const QStringList people{u"me@example.org"_s, u"bo@example.net"_s, u"cy@example.net"_s,
                                 u"di@example.net"_s};
        QMap<QString, QByteArray> keyIds;
        for (const QString &address : people) {
            QVERIFY(!home.generateKey(address.section(u'@', 0, 0), address).isEmpty());
            QByteArray listing;
            QCOMPARE(home.gpg({u"--batch"_s, u"--with-colons"_s, u"--list-keys"_s, address}, {},
                              &listing),
                     0);
            for (const QByteArray &line : listing.split('\n')) {
                if (line.startsWith("sub:"))
                    keyIds.insert(address, line.split(':').value(4));
            }
            QVERIFY(!keyIds.value(address).isEmpty());
        }
        // The key ids a ciphertext is encrypted to, by address.
        const auto encryptedTo = [&](const QByteArray &text) {
            const qsizetype begin = text.indexOf("-----BEGIN PGP MESSAGE-----");
            const qsizetype end = text.indexOf("-----END PGP MESSAGE-----");
            QStringList found;
            QByteArray packets;
            if (begin < 0 || end < begin
                || home.gpg({u"--batch"_s, u"--list-only"_s, u"--list-packets"_s},
                            text.mid(begin, end + 25 - begin), &packets)
                        != 0)
                return found;
            for (auto it = keyIds.cbegin(); it != keyIds.cend(); ++it) {
                if (packets.contains(QByteArray("keyid " + it.value())))
                    found.append(it.key());
            }
            found.sort();
            return found;
        };

        PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
        QVERIFY(pgp);
        pgp->setProgram(u"gpg"_s);
        pgp->setHomeDirectory(home.path());
        pgp->setTimeout(60000);
        setConfigBool(Cfg::AlwaysTrust, true);

        OutgoingMessage message = mailTo(u"Bo <bo@example.net>"_s);
        message.bcc = u"cy@example.net, Di <di@example.net>"_s;
        message.encrypt = true;
        message.bodyText = u"The secret plan.\n"_s;
        QVERIFY(message.send());

        const QList<Stored> queued = storedMessages(Group::outbox());
        QCOMPARE(queued.size(), 3);
        const QList<QStringList> expected{{u"bo@example.net"_s, u"me@example.org"_s},
                                          {u"cy@example.net"_s, u"me@example.org"_s},
                                          {u"di@example.net"_s, u"me@example.org"_s}};
        QSet<QByteArray> ids;
        for (int i = 0; i < 3; ++i) {
            const QByteArray &text = queued[i].text;
            QVERIFY(!text.contains("secret plan"));
            QCOMPARE(encryptedTo(text), expected[i]);
            ids.insert(rawHeader(text, "Message-ID"));
        }
        QCOMPARE(ids.size(), 3);

        const QList<QByteArray> filed = liveMessageTexts(Group::sentMail());
        QCOMPARE(filed.size(), 1);
        QVERIFY(!filed.first().contains("secret plan"));
        QVERIFY(!filed.first().contains("X-TOVREL-"));
        QVERIFY(filed.first().contains("Content-Type: multipart/encrypted"));
        QStringList everyone = people;
        everyone.sort();
        QCOMPARE(encryptedTo(filed.first()), everyone);
        QVERIFY(ids.contains(rawHeader(filed.first(), "Message-ID")));
        pgp->setHomeDirectory(QString());
    }

    // After a reply, AutoAddAddresses adds the recipients the address book
    // does not know as automatic entries, with the display name a quoted
    // comma does not cut, and never the user's own addresses.
    void replyAddsRecipients()
    {
        Contact::clearAll();
        QVERIFY(addContact(u"Known"_s, u"known@example.net"_s, QString()));
        setConfigBool(Cfg::AutoAddAddresses, true);
        OutgoingMessage message
                = mailTo(u"\"Doe, Jane\" <jane@example.net>, Known <known@example.net>"_s);
        message.mode = ComposeMode::ReplyToAll;
        message.cc = u"Me Myself <me@example.org>"_s;
        message.bcc = u"ed@example.net"_s;
        const bool sent = message.send();
        setConfigBool(Cfg::AutoAddAddresses, false);
        QVERIFY(sent);
        QStringList book;
        for (const Contact *contact : Contact::all())
            book.append(contact->address()
                        + (contact->isAutomatic() ? u" (automatic)"_s : QString()));
        book.sort();
        QCOMPARE(book,
                 QStringList({u"ed@example.net (automatic)"_s, u"jane@example.net (automatic)"_s,
                              u"known@example.net"_s}));
        const Contact *jane = findContactByAddress(u"jane@example.net"_s);
        QVERIFY(jane);
        QCOMPARE(jane->displayName(false), u"Doe, Jane"_s);

        // A new mail adds nobody.
        Contact::clearAll();
        setConfigBool(Cfg::AutoAddAddresses, true);
        OutgoingMessage fresh = mailTo(u"zed@example.net"_s);
        QVERIFY(fresh.send());
        setConfigBool(Cfg::AutoAddAddresses, false);
        QCOMPARE(Contact::all().size(), 0);
    }

    // Through the real SMTP engine: 250 recipients in three pieces reach
    // their own maildirs once each, without Bcc or private headers, with
    // the bytes the composer built.
    void throughExim()
    {
        EximServer exim;
        exim.addUser(u"me"_s, u"exim-secret"_s);
        QVERIFY2(exim.start(), qPrintable(exim.errorString()));
        TSocket::addTrustedCertificates(exim.certificates().caCertificates());
        const QStringList all = addresses(250, u"x"_s);
        for (const QString &address : all)
            QVERIFY(exim.addMailbox(address));

        Account::clearAll();
        AccountSettings settings;
        settings.name = u"exim"_s;
        settings.type = Account::Smtp;
        settings.host = u"localhost"_s;
        settings.port = exim.openPort();
        Account *account = new Account(settings);

        OutgoingMessage message = mailTo(all.mid(0, 200).join(u", "_s));
        message.bcc = all.mid(200).join(u", "_s);
        message.bodyText = u"Grüße an alle\n.a line with a leading dot\n"_s;
        QVERIFY(message.send());
        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        QCOMPARE(queued.size(), 3);

        m_senders.push_back(std::make_unique<SMTPSender>(account, Group::outbox()));
        SMTPSender *sender = m_senders.back().get();
        FetcherRecorder recorder(sender);
        QMetaObject::invokeMethod(sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        QVERIFY(recorder.waitForEnd(120000));
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));

        QSet<QByteArray> expected;
        for (const QByteArray &text : queued) {
            QByteArray out = removeHeader(text, u"bcc"_s, false);
            out = removeHeader(out, u"x-tovrel-mail-from"_s, false);
            out = removeHeader(out, u"x-tovrel-rcpt-to"_s, false);
            expected.insert(out);
        }
        for (const QString &address : all) {
            QVERIFY2(exim.waitForMessages(address, 1), qPrintable(address));
            const QList<QByteArray> got = exim.messages(address);
            QCOMPARE(got.size(), 1);
            const QByteArray text = removeHeader(got.first(), u"Received"_s, false);
            QVERIFY2(expected.contains(text), text.left(400).constData());
            QVERIFY(!text.contains("X-Tovrel-") && !text.contains("X-TOVREL-"));
            QVERIFY(!headerBlock(text).contains("Bcc:"));
        }
        QCOMPARE(exim.messages(u"other"_s).size(), 0);
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
    }

    // A posted-and-mailed article reaches the real INN through the news
    // engine with its Path and Lines and without quoted-printable, and its
    // mail copy reaches the Cc recipient through exim.
    void postingThroughInnAndExim()
    {
        InnServer inn;
        inn.addGroup(u"test.outgoing"_s, u"Outgoing tests"_s);
        QVERIFY2(inn.start(), qPrintable(inn.errorString()));
        EximServer exim;
        QVERIFY2(exim.start(), qPrintable(exim.errorString()));
        QVERIFY(exim.addMailbox(u"cy@example.net"_s));
        TSocket::addTrustedCertificates(inn.certificates().caCertificates());
        TSocket::addTrustedCertificates(exim.certificates().caCertificates());

        Account::clearAll();
        Account *news = makeAccount(u"inn"_s, Account::Nntp, inn.port());
        Account *mail = makeAccount(u"exim"_s, Account::Smtp, exim.openPort());
        QVERIFY(Group::findOrCreate(u"test.outgoing"_s, Group::NewsgroupType, news, true, false));
        setConfigBool(Cfg::ForceQP, true);

        OutgoingMessage message = mailTo(QString());
        message.mode = ComposeMode::PostNews;
        message.newsgroups = u"test.outgoing"_s;
        message.cc = u"Cy <cy@example.net>"_s;
        message.fileInGroup = Group::sentNews();
        message.bodyText = u"Grüße aus Köln\nzweite Zeile\n"_s;
        const bool sent = message.send();
        setConfigBool(Cfg::ForceQP, false);
        QVERIFY(sent);

        m_fetchers.push_back(std::make_unique<NNTPFetcher>(news, Group::outbox(), false));
        NNTPFetcher *poster = m_fetchers.back().get();
        FetcherRecorder posted(poster);
        QMetaObject::invokeMethod(poster, &NNTPFetcher::startTransfer, Qt::QueuedConnection);
        QVERIFY(posted.waitForEnd(60000));
        QVERIFY2(posted.completed(), qPrintable(posted.fatalText()));

        m_senders.push_back(std::make_unique<SMTPSender>(mail, Group::outbox()));
        SMTPSender *sender = m_senders.back().get();
        FetcherRecorder mailed(sender);
        QMetaObject::invokeMethod(sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        QVERIFY(mailed.waitForEnd(60000));
        QVERIFY2(mailed.completed(), qPrintable(mailed.fatalText()));

        const QList<QByteArray> articles = inn.articles(u"test.outgoing"_s);
        QCOMPARE(articles.size(), 1);
        const QByteArray article = articles.first();
        const QByteArray headers = headerBlock(article);
        QVERIFY2(headers.startsWith("Path: ") || headers.contains("\nPath: "), headers.constData());
        QVERIFY2(headers.contains("\nLines: 4\n"), article.constData());
        QVERIFY(!article.contains("quoted-printable"));
        QVERIFY(article.contains("[Posted and mailed]"));
        QVERIFY(!article.contains("X-Tovrel-") && !article.contains("X-TOVREL-"));

        QVERIFY2(exim.waitForMessages(u"cy@example.net"_s, 1),
                 exim.mainLog().right(2000).constData());
        const QByteArray copy = exim.messages(u"cy@example.net"_s).first();
        QVERIFY(copy.contains("[Posted and mailed]"));
        QVERIFY(!headerBlock(copy).contains("\nLines:"));
        QCOMPARE(rawHeader(copy, "Message-ID"), rawHeader(article, "Message-ID"));
        QCOMPARE(liveMessageTexts(Group::outbox()).size(), 0);
    }

private:
    Account *makeAccount(const QString &name, int type, quint16 port)
    {
        AccountSettings settings;
        settings.name = name;
        settings.type = type;
        settings.host = u"localhost"_s;
        settings.port = port;
        return new Account(settings);
    }

    Account *m_smtp = nullptr;
    Account *m_nntp = nullptr;
    std::vector<std::unique_ptr<SMTPSender>> m_senders;
    std::vector<std::unique_ptr<NNTPFetcher>> m_fetchers;
};

QUILLOMAR_TEST_MAIN(TestOutgoingSend)
#include "tst_OutgoingSend.moc"
