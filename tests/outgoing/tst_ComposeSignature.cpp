/*
 * Checks which signature and tagline an outgoing message gets, and how its signature block,
 * Reply-To and filing folder react when the identity changes. initTestCase builds the identities,
 * lists and groups once, and the tests share them through the pointers and the hash in the unnamed
 * namespace, so a test that altered them would affect those after it. The table test calls
 * chooseSignature directly, while the others run setUp, identityChanged or signatureChosen on a
 * fresh OutgoingMessage and compare its fields. Where both are used, setUp has to come before
 * identityChanged, since it lays down the signature block that the change then replaces.
 */
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "outgoing/OutgoingMessage.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

Identity *me = nullptr;   // "plain" by default, also "formal"; one tagline
Identity *solo = nullptr; // one signature, a default name without a file
// Has a Reply-To address and a sent folder of its own, so a switch to it shows in more than the
// signature.
Identity *work = nullptr;
Group *workSent = nullptr;
// Keyed by the short names the tables use, which can differ from the group's own name: "quiet"
// stands for alpha.quiet.
QHash<QString, Group *> groups;

// Ties a mailing list address to a folder that carries the signature settings. Zero flags, an
// empty signature name or a null owner leave that setting untouched, so one helper covers lists
// with and without an identity behind them.
Group *addList(const QString &name, const QString &address, quint32 flags,
               const QString &signatureName, Identity *owner)
{
    auto *folder = new Group(name, Group::MailingListType, nullptr);
    if (flags)
        folder->setFlag(flags, true);
    if (!signatureName.isEmpty())
        folder->setSignatureName(signatureName);
    if (owner)
        folder->setIdentityId(owner->id());
    // The pointer is not kept, but the object is needed: it connects the address to the folder,
    // and the tests below reach the folder's settings through addresses in To and Cc.
    new MailingList(0, name, address, {}, {}, folder, 0, 0, {});
    groups.insert(name, folder);
    return folder;
}

// Names are split at commas without trimming, so "plain,tagged" must hold no blank. An empty
// string gives an empty list, and a misspelled name puts a null pointer in it.
QList<Group *> groupsNamed(const QString &names)
{
    QList<Group *> found;
    for (const QString &name : names.split(u',', Qt::SkipEmptyParts))
        found << groups.value(name);
    return found;
}

} // namespace

class TestComposeSignature : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        // The tests call setUp without naming an identity and expect Me's signature. Me is both
        // created first and flagged Primary; keep that when adding identities.
        me = new Identity(u"Me"_s, u"me@example.org"_s, {}, u"plain"_s, {}, Identity::Primary,
                          0, 0, {}, {}, 0);
        QVERIFY(me->writeSignature(u"plain"_s, u"Me sig\n"_s));
        // Written without a final newline on purpose of the table: the rows expect "Formally\n",
        // so a missing line end has to be supplied when the signature is read or chosen.
        QVERIFY(me->writeSignature(u"formal"_s, u"Formally"_s));
        QVERIFY(me->writeTaglines(u"Tag line\n"_s));
        // The default name "missing" never gets a file; the one signature written is "solo".
        // Solo's default is therefore no signature, while a random pick has a single possible
        // result.
        solo = new Identity(u"Solo"_s, u"solo@example.org"_s, {}, u"missing"_s, {}, 0, 0, 0, {},
                            {}, 0);
        QVERIFY(solo->writeSignature(u"solo"_s, u"Solo sig\n"_s));
        // Has to exist before the identity, whose constructor is given its id.
        workSent = new Group(u"Work sent"_s, Group::FolderType, nullptr);
        work = new Identity(u"Work"_s, u"work@example.com"_s, {}, u"w"_s, u"desk@example.com"_s,
                            0, workSent->id(), workSent->id(), {}, {}, 0);
        QVERIFY(work->writeSignature(u"w"_s, u"Work sig\n"_s));

        auto *quiet = new Group(u"alpha.quiet"_s, Group::NewsgroupType, nullptr);
        quiet->setFlag(Group::NoSignature, true);
        groups.insert(u"quiet"_s, quiet);
        groups.insert(u"news"_s, new Group(u"alpha.one"_s, Group::NewsgroupType, nullptr));
        addList(u"random"_s, u"rnd@example.org"_s, Group::RandomSignature, {}, nullptr);
        addList(u"formalMe"_s, u"formal@example.org"_s, 0, u"formal"_s, me);
        addList(u"formalSolo"_s, u"formal-solo@example.org"_s, 0, u"formal"_s, solo);
        addList(u"nosig"_s, u"nosig@example.org"_s, Group::NoSignature, {}, nullptr);
        addList(u"unowned"_s, u"unowned@example.org"_s, 0, u"formal"_s, nullptr);
        // Forbids a signature but belongs to Work. For Me it must not count when reached by
        // address, yet it does count when it is a selected folder.
        addList(u"workOnly"_s, u"work-list@example.org"_s, Group::NoSignature, {}, work);
        auto *tagged = new Group(u"Tagged"_s, Group::FolderType, nullptr);
        tagged->setFlag(Group::AppendTagline, true);
        groups.insert(u"tagged"_s, tagged);
        groups.insert(u"plain"_s, new Group(u"Plain"_s, Group::FolderType, nullptr));
    }

    // Runs before every test function and table row, so the option switched on in
    // filingFollowsTheIdentity does not leak into the next one.
    void init() { setConfigBool(Cfg::FileInSameFolder, false); }

    // The message's targets and the window's folders against the
    // signature and the tagline flag that result.
    void chooseSignature_data()
    {
        // "solo" selects that identity and other text selects Me; mode is the number cast to
        // ComposeMode.
        QTest::addColumn<QString>("identity");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("newsgroups");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("tagline");

        QTest::newRow("no targets: the identity's default")
                << u"me"_s << 1 << u"bo@example.org"_s << QString() << QString() << QString()
                << u"Me sig\n"_s << false;
        // One group with the flag is enough, although alpha.one in the same list has no objection
        // to a signature.
        QTest::newRow("newsgroup set to no signature")
                << u"me"_s << 9 << QString() << QString() << u"alpha.quiet, alpha.one"_s
                << QString() << QString() << false;
        QTest::newRow("mail ignores the newsgroups text")
                << u"me"_s << 1 << u"bo@example.org"_s << QString() << u"alpha.quiet"_s
                << QString() << u"Me sig\n"_s << false;
        // The address is in capitals and follows a display name, so the lookup has to isolate it
        // and ignore case.
        QTest::newRow("named signature of the list")
                << u"me"_s << 1 << u"Team <FORMAL@example.org>"_s << QString() << QString()
                << QString() << u"Formally\n"_s << false;
        QTest::newRow("a posting's mail copy to a list counts")
                << u"me"_s << 6 << QString() << u"formal@example.org"_s << u"alpha.one"_s
                << QString() << u"Formally\n"_s << false;
        // Solo has no signature called "formal" and no default file, so "Solo sig" can come only
        // from the random pick that the Cc list asks for.
        QTest::newRow("random wins over named")
                << u"solo"_s << 1 << u"formal-solo@example.org"_s << u"rnd@example.org"_s
                << QString() << QString() << u"Solo sig\n"_s << false;
        QTest::newRow("no signature wins over named")
                << u"me"_s << 1 << u"formal@example.org, nosig@example.org"_s << QString()
                << QString() << QString() << QString() << false;
        // The same list is named twice: as a recipient it is passed over because it belongs to
        // Work, then as selected folder its flag leaves the signature empty.
        QTest::newRow("a list of another identity does not count: selected folders decide")
                << u"me"_s << 1 << u"work-list@example.org"_s << QString() << QString()
                << u"workOnly"_s << QString() << false;
        QTest::newRow("a list of another identity, no folders: the default")
                << u"me"_s << 1 << u"work-list@example.org"_s << QString() << QString()
                << QString() << u"Me sig\n"_s << false;
        // One tagged folder among the two suffices, and the signature itself is still Me's
        // default.
        QTest::newRow("selected folder asking for a tagline")
                << u"me"_s << 1 << QString() << QString() << QString() << u"plain,tagged"_s
                << u"Me sig\n"_s << true;
        QTest::newRow("a list's name without an identity behind it is not used")
                << u"me"_s << 1 << u"unowned@example.org"_s << u"x@example.org"_s << QString()
                << QString() << u"Me sig\n"_s << false;
    }

    void chooseSignature()
    {
        QFETCH(QString, identity);
        QFETCH(int, mode);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, newsgroups);
        QFETCH(QString, selected);
        QFETCH(QString, signature);
        QFETCH(bool, tagline);

        Identity *chosen = identity == u"solo" ? solo : me;
        OutgoingMessage message;
        message.mode = ComposeMode(mode);
        message.to = to;
        message.cc = cc;
        message.newsgroups = newsgroups;
        // Held in a local because its address is passed on. With nothing selected a null pointer
        // is passed instead of an empty list.
        const QList<Group *> folders = groupsNamed(selected);
        bool appendTagline = false;
        QCOMPARE(message.chooseSignature(chosen, nullptr, selected.isEmpty() ? nullptr : &folders,
                                         &appendTagline),
                 signature);
        QCOMPARE(appendTagline, tagline);
    }

    // A tagline asked for by a folder appears even for an identity that
    // does not append taglines, after the signature.
    void setUpAppendsTheTagline()
    {
        OutgoingMessage message;
        const QList<Group *> folders = groupsNamed(u"tagged"_s);
        // No identity is named, so Me's signature is used, and the selected folder alone brings in
        // the tagline.
        message.setUp(nullptr, QString(), &folders, QString(), QString());
        QCOMPARE(message.bodyText, u"\n-- \nMe sig\nTag line\n"_s);
    }

    // Switching identities replaces the signature block alone and leaves
    // the message unmodified; Reply-To follows the identity.
    void identityChangeReplacesTheSignature()
    {
        OutgoingMessage message;
        message.setUp(nullptr, QString(), nullptr, QString(), QString());
        // The body begins with a newline, so text put in front ends up on the line above the
        // separator, with no blank line between.
        message.bodyText.prepend(u"Hello"_s);
        QCOMPARE(message.bodyText, u"Hello\n-- \nMe sig\n"_s);
        message.identityChanged(work);
        QCOMPARE(message.bodyText, u"Hello\n-- \nWork sig\n"_s);
        QCOMPARE(message.replyTo, u"desk@example.com"_s);
        QCOMPARE(message.identity, work);
        // The folder follows because init has switched FileInSameFolder off.
        QCOMPARE(message.fileInGroup, workSent);
        QVERIFY(!message.modified);

        // A null identity is ignored: Work stays in place.
        message.identityChanged(nullptr);
        QCOMPARE(message.identity, work);
        message.identityChanged(solo); // no default signature: the block goes
        QCOMPARE(message.bodyText, u"Hello\n"_s);
        // Here a blank line does appear: the body "Hello\n" already ends its line, and the
        // appended block brings its own leading newline.
        message.identityChanged(me); // nothing to replace: appended
        QCOMPARE(message.bodyText, u"Hello\n\n-- \nMe sig\n"_s);
    }

    // In a newsgroup that wants no signature, no identity brings one.
    void noSignatureGroupStaysUnsigned()
    {
        OutgoingMessage message;
        message.mode = ComposeMode::Followup;
        const Message article("From: ann@example.org\nNewsgroups: alpha.quiet\n"
                              "Subject: q\nMessage-ID: <q@example.org>\n\nWhy?\n");
        message.sourceGroup = groups.value(u"quiet"_s);
        message.setUp(&article, QString(), nullptr, QString(), QString());
        QCOMPARE(message.mode, ComposeMode::Followup);
        QVERIFY(!message.bodyText.contains(u"-- \n"_s));
        // Compared as a whole, because Work does have a default signature that an unguarded switch
        // would append.
        const QString before = message.bodyText;
        message.identityChanged(work);
        QCOMPARE(message.bodyText, before);
    }

    void filingFollowsTheIdentity_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<QString>("filedIn");
        QTest::newRow("FileInSameFolder on: the source folder stays") << true << u"Plain"_s;
        QTest::newRow("FileInSameFolder off: the new identity's folder") << false
                                                                         << u"Work sent"_s;
    }

    void filingFollowsTheIdentity()
    {
        QFETCH(bool, sameFolder);
        QFETCH(QString, filedIn);
        // Set before setUp, so that both the first choice of folder and the later identity change
        // see the same value.
        setConfigBool(Cfg::FileInSameFolder, sameFolder);
        OutgoingMessage message;
        message.mode = ComposeMode::ReplyByMail;
        message.sourceGroup = groups.value(u"plain"_s);
        const Message mail("From: ann@example.org\nTo: me@example.org\nSubject: s\n\nx\n");
        message.setUp(&mail, QString(), nullptr, QString(), QString());
        message.identityChanged(work);
        // Stops the test on a null folder before the next line reads its name.
        QVERIFY(message.fileInGroup);
        QCOMPARE(message.fileInGroup->name(), filedIn);
    }

    // A signature picked from the menu is one of the From text's identity,
    // whatever the folders say.
    void signatureChosenFromTheMenu()
    {
        OutgoingMessage message;
        message.fromText = u"Me <ME@example.org>"_s;
        // This list forbids signatures, which would leave the message unsigned if the choice went
        // through chooseSignature's folder rules.
        message.to = u"nosig@example.org"_s;
        message.bodyText = u"Text\n\n-- \nold\n"_s;
        QCOMPARE(message.fromIdentity(), me);
        QVERIFY(message.signatureChosen(u"formal"_s));
        QCOMPARE(message.bodyText, u"Text\n\n-- \nFormally\n"_s);

        // An address that belongs to no identity offers no signatures: the call reports false and
        // the earlier block stays as it was.
        message.fromText = u"Stranger <who@example.net>"_s;
        QVERIFY(!message.fromIdentity());
        QVERIFY(!message.signatureChosen(u"formal"_s));
        QCOMPARE(message.bodyText, u"Text\n\n-- \nFormally\n"_s);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file; it must
// keep the name of this source file.
QUILLOMAR_TEST_MAIN(TestComposeSignature)
#include "tst_ComposeSignature.moc"
