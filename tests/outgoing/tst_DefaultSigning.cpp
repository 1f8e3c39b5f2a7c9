/*
 * Checks how a new message gets its signing, encryption and archiving defaults, and how the send
 * preferences stored with its recipients' contacts change them. initTestCase registers groups,
 * lists and contacts that the tables refer to by name or address, and the tests turn those names
 * into pointers with groupNamed. Expected states are written as bit sets and taken apart again
 * with masks, so one integer describes a whole set of options. Tests that depend on GnuPG call
 * useGpg first, which replaces the shared PGP driver by one that points at a fake script or at a
 * missing program. Preferences go through two steps: recipientPreferences collects them from the
 * address fields, then applyRecipientPreferences merges them into the window's state.
 */
#include "accounts/MailingList.h"
#include "contacts/Contact.h"
#include "app/Config.h"
#include "outgoing/DefaultSigning.h"
#include "message/PGP.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Compose modes of the windows these defaults are made for.
enum {
    // These numbers are cast to ComposeMode unchanged, so each has to equal the value of its mode
    // there. The rows wrap them in int() because the column type must match exactly.
    NewMail = 1,
    NewPosting = 6,
    Reply = 7,
    Followup = 9,
    Resend = 13,
    ListPost = 18,
    ListReply = 19,
    Supersede = 22,
};

// Send options as bits, so a table row holds a whole state.
constexpr int Receipt = 1;
// Combined with the other two by or: Sign | Encrypt is 6, and all three together are 7.
constexpr int Sign = 2;
constexpr int Encrypt = 4;
// The options EncryptByDefault, SignPrivateByDefault and SignPublicByDefault
// as bits.
constexpr int EncryptOption = 1;
// Has the same value as Sign above but belongs to another set. Option bits go into the "options"
// column, send bits into "expected", and mixing them would compile without complaint.
constexpr int SignPrivateOption = 2;
constexpr int SignPublicOption = 4;

// Finds a registered group by its exact name. An empty name quietly gives null, which the tables
// use for "no group"; an unknown name gives null too but prints a warning, so a misspelling in a
// row can be noticed.
Group *groupNamed(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (Group *group : Group::registry()) {
        if (group->name() == name)
            return group;
    }
    qWarning("no group %s", qPrintable(name));
    return nullptr;
}

} // namespace

// The sign, encrypt and archiving defaults of a new message, and the
// recipients' own send preferences, with a working GnuPG and without one.
class TestDefaultSigning : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());

        // Only "gpg --version" is asked of the program here: a script that
        // answers it stands for a working GnuPG, whether one is installed
        // or not.
        m_fakeGpg = TestEnvironment::base() + u"/fakegpg"_s;
        // The script ignores its arguments and succeeds with the same version line whatever it is
        // asked, so it can answer the version query but do no real signing or encrypting.
        QVERIFY(writeFileBytes(m_fakeGpg, "#!/bin/sh\necho 'gpg (GnuPG) 2.2.40'\nexit 0\n"));
        // A freshly written file is normally not executable, and without the execute bits the fake
        // would look like a missing GnuPG.
        QVERIFY(::chmod(QFile::encodeName(m_fakeGpg).constData(), 0755) == 0);

        // Signing and plain groups come in pairs for newsgroups, folders and lists, so a row can
        // show that the flag, and not the kind of group, makes the difference.
        auto *signedGroup = new Group(u"alpha.signed"_s, Group::NewsgroupType, nullptr);
        signedGroup->setFlag(Group::SignWhenPosting, true);
        new Group(u"alpha.plain"_s, Group::NewsgroupType, nullptr);
        auto *signedFolder = new Group(u"Signed folder"_s, Group::FolderType, nullptr);
        signedFolder->setFlag(Group::SignWhenPosting, true);
        new Group(u"Plain folder"_s, Group::FolderType, nullptr);

        auto *signedList = new Group(u"Dev list"_s, Group::MailingListType, nullptr);
        signedList->setFlag(Group::SignWhenPosting, true);
        new MailingList(0, u"Dev"_s, u"dev@example.org"_s, {}, {}, signedList, 0, 0, {});
        auto *plainList = new Group(u"Chat list"_s, Group::MailingListType, nullptr);
        new MailingList(0, u"Chat"_s, u"chat@example.org"_s, {}, {}, plainList, 0, 0, {});

        auto *closed = new Group(u"alpha.closed"_s, Group::NewsgroupType, nullptr);
        closed->setFlag(Group::NoArchiving, true);

        // Starts from an empty address book, so that the contacts below are the only ones a lookup
        // can find.
        Contact::clearAll();
        // Ann is the reference contact: Bo differs from her in flags and character set, Ed in the
        // character set alone, and Fay only in how it is spelled.
        addContactWith(u"ann@example.org"_s, Contact::OverrideDefaults | Contact::SignFlag
                               | Contact::EncryptFlag, u"iso-8859-2"_s);
        addContactWith(u"bo@example.org"_s, Contact::OverrideDefaults | Contact::SignFlag, {});
        // Cy has every send flag but lacks OverrideDefaults, so none of them, nor the character
        // set, may have an effect.
        addContactWith(u"cy@example.org"_s,
                       Contact::SignFlag | Contact::EncryptFlag | Contact::ReceiptFlag,
                       u"utf-8"_s);
        // The one overriding contact that wants a receipt and neither signing nor encryption.
        addContactWith(u"di@example.org"_s, Contact::OverrideDefaults | Contact::ReceiptFlag,
                       {});
        addContactWith(u"ed@example.org"_s, Contact::OverrideDefaults | Contact::SignFlag
                               | Contact::EncryptFlag, u"utf-8"_s);
        addContactWith(u"fay@example.org"_s, Contact::OverrideDefaults | Contact::SignFlag
                               | Contact::EncryptFlag, u"ISO-8859-2"_s);
        // The name is one the character set table does not know, which must be treated like having
        // none.
        addContactWith(u"gus@example.org"_s, Contact::OverrideDefaults | Contact::SignFlag
                               | Contact::EncryptFlag, u"klingon"_s);
    }

    // Runs before each row as well, so options set by one row do not carry over. It does not touch
    // the PGP driver, which is why tests that need a certain one call useGpg themselves.
    void init() { resetConfigDefaults(); }

    void cleanupTestCase()
    {
        // Removes the driver the last useGpg call left behind; deleting a null pointer would do no
        // harm.
        delete PGP::instance();
        Contact::clearAll();
    }

    // --- Defaults of a new window ------------------------------------------------------

    void defaultsFollowOptionsAndGroups_data()
    {
        // Groups can come from four places: the recipients, the newsgroups text, the given list
        // and the window's own group. Many rows below settle which of them wins.
        QTest::addColumn<bool>("gpg");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("newsgroups");
        QTest::addColumn<QString>("windowGroup");
        QTest::addColumn<QStringList>("groupList");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("expected");

        // As numbers these are 7, 3 and 4, so privateOnly and publicOnly share no bit and together
        // make up all.
        const int all = EncryptOption | SignPrivateOption | SignPublicOption;
        const int privateOnly = EncryptOption | SignPrivateOption;
        const int publicOnly = SignPublicOption;
        const QStringList none;

        QTest::newRow("no GnuPG: new mail neither signed nor encrypted")
                << false << int(NewMail) << u"bo@example.org"_s << QString() << QString()
                << QString() << none << all << 0;
        // All options are off and the group alone asks for signing, which shows that the missing
        // program overrides the group's flag as well.
        QTest::newRow("no GnuPG: a signing newsgroup does not sign")
                << false << int(NewPosting) << QString() << QString() << u"alpha.signed"_s
                << QString() << none << 0 << 0;
        QTest::newRow("new mail takes the private options")
                << true << int(NewMail) << u"bo@example.org"_s << QString() << QString()
                << QString() << none << privateOnly << (Sign | Encrypt);
        QTest::newRow("new mail ignores the public option")
                << true << int(NewMail) << u"bo@example.org"_s << QString() << QString()
                << QString() << none << publicOnly << 0;
        QTest::newRow("a reply takes the private options")
                << true << int(Reply) << u"bo@example.org"_s << QString() << QString()
                << QString() << none << privateOnly << (Sign | Encrypt);
        // Encryption is left out of the options here, so signing and encrypting are seen to be
        // decided separately.
        QTest::newRow("a resend takes the private options")
                << true << int(Resend) << u"bo@example.org"_s << QString() << QString()
                << QString() << none << SignPrivateOption << int(Sign);
        QTest::newRow("a reply to a list's author takes the private options")
                << true << int(ListReply) << u"bo@example.org"_s << QString() << QString()
                << QString() << none << privateOnly << (Sign | Encrypt);
        // EncryptByDefault is on in this row, yet the expected value holds only Sign.
        QTest::newRow("a post to a list takes the public option and never encrypts")
                << true << int(ListPost) << u"chat@example.org"_s << QString() << QString()
                << QString() << none << all << int(Sign);
        QTest::newRow("a post to a list without the public option")
                << true << int(ListPost) << u"chat@example.org"_s << QString() << QString()
                << QString() << none << privateOnly << 0;
        // The signing group stands second, after a comma and a blank, so the names must be trimmed
        // and the search must not stop at the first group.
        QTest::newRow("a posting to a signing newsgroup is signed")
                << true << int(NewPosting) << QString() << QString()
                << u"alpha.plain, alpha.signed"_s << QString() << none << 0 << int(Sign);
        QTest::newRow("a followup to a plain newsgroup")
                << true << int(Followup) << QString() << QString() << u"alpha.plain"_s
                << QString() << none << privateOnly << 0;
        QTest::newRow("a supersede takes the public option")
                << true << int(Supersede) << QString() << QString() << u"alpha.plain"_s
                << QString() << none << publicOnly << int(Sign);
        QTest::newRow("an unknown newsgroup falls back to the window's group")
                << true << int(NewPosting) << QString() << QString() << u"alpha.unknown"_s
                << u"Signed folder"_s << none << 0 << int(Sign);
        // Counterpart of the row above: once a newsgroup is known, its missing flag is the answer
        // and the signing folder behind the window is not asked.
        QTest::newRow("a known newsgroup leaves the window's group out")
                << true << int(NewPosting) << QString() << QString() << u"alpha.plain"_s
                << u"Signed folder"_s << none << 0 << 0;
        QTest::newRow("the mail copy of a posting goes to a signing list")
                << true << int(NewPosting) << QString() << u"Dev <dev@example.org>"_s
                << u"alpha.plain"_s << QString() << none << 0 << int(Sign);
        QTest::newRow("mail to a signing list, its address in capitals")
                << true << int(NewMail) << u"bo@example.org, Dev <DEV@Example.org>"_s
                << QString() << QString() << QString() << none << 0 << int(Sign);
        // The two results have different sources: Encrypt comes from the option and Sign from the
        // list's flag, as SignPrivateByDefault is off.
        QTest::newRow("mail to a signing list in Cc")
                << true << int(NewMail) << u"bo@example.org"_s << u"dev@example.org"_s
                << QString() << QString() << none << EncryptOption << (Sign | Encrypt);
        // Splitting at every comma would cut the quoted name in two and could lose the address
        // after it.
        QTest::newRow("a quoted comma in a name hides no list")
                << true << int(NewMail) << u"\"Dev, the list\" <dev@example.org>"_s
                << QString() << QString() << QString() << none << 0 << int(Sign);
        QTest::newRow("a plain list leaves the window's group out")
                << true << int(NewMail) << u"chat@example.org"_s << QString() << QString()
                << u"Signed folder"_s << none << 0 << 0;
        // One signing folder is enough even when it comes after a plain one.
        QTest::newRow("without list recipients the given groups count")
                << true << int(NewMail) << u"bo@example.org"_s << QString() << QString()
                << QString() << QStringList{u"Plain folder"_s, u"Signed folder"_s} << 0
                << int(Sign);
        // The given list holds a plain folder only, and that ends the search: the signing folder
        // of the window does not count.
        QTest::newRow("the given groups come before the window's group")
                << true << int(NewMail) << u"bo@example.org"_s << QString() << QString()
                << u"Signed folder"_s << QStringList{u"Plain folder"_s} << 0 << 0;
        QTest::newRow("without anything else the window's group counts")
                << true << int(NewMail) << u"bo@example.org"_s << QString() << QString()
                << u"Signed folder"_s << none << 0 << int(Sign);
    }

    void defaultsFollowOptionsAndGroups()
    {
        QFETCH(bool, gpg);
        QFETCH(int, mode);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, newsgroups);
        QFETCH(QString, windowGroup);
        QFETCH(QStringList, groupList);
        QFETCH(int, options);
        QFETCH(int, expected);
        // The driver has to be in place before defaultSignEncrypt is called, since the result
        // depends on whether GnuPG works.
        useGpg(gpg);
        // Each mask leaves zero or the bit itself, which turns into false or true. Options of 3
        // switch on encryption and private signing and leave public signing off.
        setConfigBool(Cfg::EncryptByDefault, options & EncryptOption);
        setConfigBool(Cfg::SignPrivateByDefault, options & SignPrivateOption);
        setConfigBool(Cfg::SignPublicByDefault, options & SignPublicOption);

        QList<Group *> groups;
        for (const QString &name : std::as_const(groupList))
            groups.append(groupNamed(name));
        SignEncryptInput input;
        input.mode = ComposeMode(mode);
        input.to = to;
        input.cc = cc;
        input.newsgroups = newsgroups;
        input.sourceGroup = groupNamed(windowGroup);
        // A null pointer says that no list was given. The local list outlives the call below, so
        // its address stays valid for as long as it is used here.
        input.groups = groupList.isEmpty() ? nullptr : &groups;

        // Taken right before the call, so that a group registered during the lookup, for instance
        // for alpha.unknown, would show up in the count afterwards.
        const int registered = Group::registry().size();
        const SignEncrypt result = defaultSignEncrypt(input);
        QCOMPARE(result.sign, bool(expected & Sign));
        QCOMPARE(result.encrypt, bool(expected & Encrypt));
        // Looking the newsgroups up subscribes to none.
        QCOMPARE(Group::registry().size(), registered);
    }

    void archivingForbidden_data()
    {
        // A separate column tells a missing list from an empty one, since both have no names to
        // show.
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("listGiven");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("forbidden");

        QTest::newRow("neither given") << QString() << false << QStringList() << false;
        QTest::newRow("an empty list") << QString() << true << QStringList() << false;
        QTest::newRow("the group forbids")
                << u"alpha.closed"_s << false << QStringList() << true;
        // Neither the group nor the first list entry forbids anything; the last entry alone
        // decides, so the whole list has to be looked through.
        QTest::newRow("a group of the list forbids")
                << u"alpha.plain"_s << true
                << QStringList{u"alpha.signed"_s, u"alpha.closed"_s} << true;
        QTest::newRow("the list without the group")
                << QString() << true << QStringList{u"alpha.closed"_s} << true;
        QTest::newRow("all allow")
                << u"alpha.plain"_s << true << QStringList{u"alpha.signed"_s} << false;
    }

    void archivingForbidden()
    {
        QFETCH(QString, group);
        QFETCH(bool, listGiven);
        QFETCH(QStringList, list);
        QFETCH(bool, forbidden);
        QList<Group *> groups;
        for (const QString &name : std::as_const(list))
            groups.append(groupNamed(name));
        // The leading colons are needed: inside the class the plain name means this test slot,
        // which hides the function under test.
        QCOMPARE(::archivingForbidden(groupNamed(group), listGiven ? &groups : nullptr),
                 forbidden);
    }

    // --- The recipients' preferences ---------------------------------------------------

    void recipientPreferencesFollowTheContacts_data()
    {
        // Each string is one address field and may hold several addresses. Their order matters,
        // because later contacts win for the flags and earlier ones for the character set.
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("bits");
        // Holds the IANA MIB number of the character set: 5 for ISO-8859-2, 106 for UTF-8, and 0
        // when no usable one was found.
        QTest::addColumn<int>("charsetMib");
        QTest::addColumn<bool>("conflict");

        QTest::newRow("nobody in the address book")
                << QStringList{u"zed@example.org"_s} << false << 0 << 0 << false;
        QTest::newRow("a contact that does not override the options")
                << QStringList{u"Cy <cy@example.org>"_s} << false << 0 << 0 << false;
        // The empty fields add nothing and cause no conflict.
        QTest::newRow("one contact, by name and in capitals")
                << QStringList{u"Ann <ANN@example.org>"_s, QString(), QString()} << true
                << (Sign | Encrypt) << 5 << false;
        // The flags come from Bo, who signs only, while the 5 still comes from Ann because Bo has
        // no character set to offer.
        QTest::newRow("the later of two differing contacts wins")
                << QStringList{u"ann@example.org, bo@example.org"_s} << true << int(Sign) << 5
                << true;
        // The same two contacts in reverse order: now Ann is the later one, so Encrypt is back,
        // and the empty field between them does no harm.
        QTest::newRow("across the fields, in field order")
                << QStringList{u"bo@example.org"_s, QString(), u"ann@example.org"_s} << true
                << (Sign | Encrypt) << 5 << true;
        // Bo's flags replace Di's instead of being added to them: the receipt is gone from the
        // result and only Sign remains.
        QTest::newRow("the receipt bit differs")
                << QStringList{u"di@example.org"_s, u"bo@example.org"_s} << true << int(Sign)
                << 0 << true;
        // Ann and Fay agree in their flags, and their two spellings lead to the same number, so
        // nothing conflicts.
        QTest::newRow("one character set in two spellings")
                << QStringList{u"ann@example.org"_s, u"fay@example.org"_s} << true
                << (Sign | Encrypt) << 5 << false;
        // The flags are equal, so the character sets alone cause the conflict: 5 from Ann is kept
        // and 106 from Ed is dropped.
        QTest::newRow("the first character set wins")
                << QStringList{u"ann@example.org"_s, u"ed@example.org"_s} << true
                << (Sign | Encrypt) << 5 << true;
        // Gus comes first but his unknown name does not take the place of the first character set,
        // so Ed's 106 is used and there is no conflict.
        QTest::newRow("a character set the table lacks is none")
                << QStringList{u"gus@example.org, ed@example.org"_s} << true << (Sign | Encrypt)
                << 106 << false;
        QTest::newRow("only a character set the table lacks")
                << QStringList{u"gus@example.org"_s} << true << (Sign | Encrypt) << 0 << false;
        // Cy's receipt flag and UTF-8 both differ from Ann's, but without the override they
        // neither change the result nor count as a conflict.
        QTest::newRow("contacts without the override count for nothing")
                << QStringList{u"ann@example.org, cy@example.org"_s} << true << (Sign | Encrypt)
                << 5 << false;
    }

    void recipientPreferencesFollowTheContacts()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, found);
        QFETCH(int, bits);
        QFETCH(int, charsetMib);
        QFETCH(bool, conflict);
        const RecipientPreferences result = recipientPreferences(fields);
        QCOMPARE(result.found, found);
        QCOMPARE(result.requestReceipt, bool(bits & Receipt));
        QCOMPARE(result.sign, bool(bits & Sign));
        QCOMPARE(result.encrypt, bool(bits & Encrypt));
        QCOMPARE(result.charsetMib, charsetMib);
        QCOMPARE(result.conflict, conflict);
    }

    void preferencesYieldToTheUser_data()
    {
        QTest::addColumn<bool>("gpg");
        QTest::addColumn<QStringList>("fields");
        // "before", "setByUser" and "after" are bit sets of the send options. A bit in "setByUser"
        // marks an option as the user's own choice, whether it is on or off.
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("setByUser");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("charsetMib");
        QTest::addColumn<bool>("tellUser");

        const QStringList ann{u"ann@example.org"_s};
        QTest::newRow("nobody who overrides: nothing changes")
                << true << QStringList{u"cy@example.org"_s} << (Sign | Receipt) << 0
                << (Sign | Receipt) << 106 << false;
        // Ann's flags lack the receipt, so the one that was on is switched off: taking over
        // preferences clears options as well as setting them.
        QTest::newRow("the contact's options are taken")
                << true << ann << int(Receipt) << 0 << (Sign | Encrypt) << 5 << false;
        // The Sign bit is missing from "before" but present in "setByUser", which is how a row
        // says "switched off by hand". Encrypt is still open and follows Ann.
        QTest::newRow("signing the user switched off stays off")
                << true << ann << 0 << int(Sign) << int(Encrypt) << 5 << false;
        QTest::newRow("a receipt the user asked for stays")
                << true << ann << int(Receipt) << int(Receipt) << (Receipt | Sign | Encrypt) << 5
                << false;
        // Di wants neither signing nor encryption, yet both stay on. Without GnuPG these two are
        // left as they were instead of being cleared.
        QTest::newRow("no GnuPG: only the receipt follows the contact")
                << false << QStringList{u"di@example.org"_s} << (Sign | Encrypt) << 0
                << (Receipt | Sign | Encrypt) << 106 << false;
        // Ann's wish for no receipt is followed and her character set is taken; only signing and
        // encryption depend on the program.
        QTest::newRow("no GnuPG: a signing contact signs nothing")
                << false << ann << int(Receipt) << 0 << 0 << 5 << false;
        QTest::newRow("without a character set the window's stays")
                << true << QStringList{u"bo@example.org"_s} << 0 << 0 << int(Sign) << 106
                << false;
        QTest::newRow("differing contacts: the later wins and the user is told")
                << true << QStringList{u"ann@example.org, bo@example.org"_s} << 0 << 0
                << int(Sign) << 5 << true;
    }

    void preferencesYieldToTheUser()
    {
        QFETCH(bool, gpg);
        QFETCH(QStringList, fields);
        QFETCH(int, before);
        QFETCH(int, setByUser);
        QFETCH(int, after);
        QFETCH(int, charsetMib);
        QFETCH(bool, tellUser);
        // Comes before the preferences are applied, since applying them treats signing and
        // encryption differently without GnuPG.
        useGpg(gpg);
        SendOptionState state;
        state.requestReceipt = before & Receipt;
        state.sign = before & Sign;
        state.encrypt = before & Encrypt;
        state.receiptSetByUser = setByUser & Receipt;
        state.signSetByUser = setByUser & Sign;
        state.encryptSetByUser = setByUser & Encrypt;
        // Starts at UTF-8, so a row expecting 106 shows that the window's character set was kept
        // and a row expecting 5 that the contact's was taken.
        state.charsetMib = 106;

        // Changes the state in place; the returned value says whether the user has to be told of a
        // conflict.
        const bool tell = applyRecipientPreferences(recipientPreferences(fields), state);
        QCOMPARE(tell, tellUser);
        QCOMPARE(state.requestReceipt, bool(after & Receipt));
        QCOMPARE(state.sign, bool(after & Sign));
        QCOMPARE(state.encrypt, bool(after & Encrypt));
        QCOMPARE(state.charsetMib, charsetMib);
        // What the user set stays theirs; what was set here stays open to
        // the next change of recipients.
        QCOMPARE(state.receiptSetByUser, bool(setByUser & Receipt));
        QCOMPARE(state.signSetByUser, bool(setByUser & Sign));
        QCOMPARE(state.encryptSetByUser, bool(setByUser & Encrypt));
    }

    // The conflict is told again whenever the addresses change while it
    // stands, and the user's own choice outlives every change.
    void aConflictIsToldOnEveryChange()
    {
        useGpg(true);
        // One state lives through all edits below, as it would in an open window, so each step
        // starts from what the last one left.
        SendOptionState state;
        state.signSetByUser = true; // switched off by hand
        // Ann alone turns encryption on, then Bo joins as the later contact and turns it off with
        // a conflict. Zed is in no address book, so the conflict stands and is told again; Bo
        // alone ends it.
        const QStringList edits[] = {
            {u"ann@example.org"_s},
            {u"ann@example.org, bo@example.org"_s},
            {u"ann@example.org, bo@example.org"_s, u"zed@example.org"_s},
            {u"bo@example.org"_s},
        };
        QList<bool> told;
        QList<bool> encrypted;
        for (const QStringList &fields : edits) {
            told.append(applyRecipientPreferences(recipientPreferences(fields), state));
            encrypted.append(state.encrypt);
            // Checked inside the loop because both Ann and Bo ask for signing, so every edit is an
            // attempt to undo the user's choice.
            QVERIFY(!state.sign);
        }
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        QCOMPARE(told, (QList<bool>{false, true, true, false}));
        QCOMPARE(encrypted, (QList<bool>{true, false, false, false}));
        QCOMPARE(recipientConflictText(),
                 u"Your recipients have differing send option preferences.\n"
                 u"Only one set of preferences has been respected."_s);
    }

private:
    // A fresh driver each time: a driver tests its program once and keeps
    // the answer.
    void useGpg(bool available)
    {
        // The old driver goes first, then createPGP supplies the new one, and its program is set
        // before anything can ask whether GnuPG works. For "not available" the path names a file
        // that this test does not create.
        delete PGP::instance();
        PGP *pgp = createPGP();
        pgp->setProgram(available ? m_fakeGpg : TestEnvironment::base() + u"/no/gpg"_s);
    }

    // The contact gets an address and no name, so the lookups in the tables can match by address
    // alone.
    static void addContactWith(const QString &address, int flags, const QString &charset)
    {
        Contact *contact = addContact(QString(), address, QString());
        contact->setFlags(flags);
        contact->setCharset(charset);
    }

    // Filled in by initTestCase, so useGpg(true) works only after that has run.
    QString m_fakeGpg;
};

// As the test class with Q_OBJECT is declared in this .cpp file, the generated .moc file has to be
// included after it.
QUILLOMAR_TEST_MAIN(TestDefaultSigning)
#include "tst_DefaultSigning.moc"
