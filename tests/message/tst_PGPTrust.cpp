/*
 * Runs mail parsing, signature checks and encryption against a real gpg, with keys made for the
 * run. One-time setup fills two keyrings and two maps, from key name to fingerprint and from key
 * name to clear-signed block. The test functions then look up a block by name, surround or alter
 * it, wrap it in a plain mail and compare the resulting state, status, signer and shown text. The
 * setup order matters: keys sign before one is revoked, and public keys are imported only after
 * the revocation. Configuration and the message box recorder are renewed for each data row, while
 * identity lookups and the passphrase prompt are static in PGP and have to be cleared.
 */
#include "message/Message.h"

#include "app/Config.h"
#include "message/PGP.h"

#include "GnuPGHome.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// Signed mail as an attacker would fake it, against the real gpg: text
// around or inside a real clear-signed block, signer names that forge a
// line break, keys that only claim a name, revoked and expired keys, and
// encryption to an address that two keys claim.
//
// The user's keyring (m_home) holds their own keys (Alice, Bob: certified)
// and, imported from a stranger's home, an impostor claiming Alice's user
// id, a key whose user id holds a line break, a revoked key, an expired
// key and a second key for the revoked key's address.
class TestPGPTrust : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void fakeArmourAroundRealBlock_data();
    void fakeArmourAroundRealBlock();
    void armourAfterSignedBlockIsNoLayer();
    void signatureVerdicts_data();
    void signatureVerdicts();
    void forgedUnsignedMarks_data();
    void forgedUnsignedMarks();
    void encryptionRecipients_data();
    void encryptionRecipients();

private:
    QString withFingerprints(QString text) const;

    std::unique_ptr<GnuPGHome> m_home;
    std::unique_ptr<GnuPGHome> m_strangers;
    // Stays null when initTestCase() skips; Qt Test then runs none of the test functions, so they
    // use it without a check.
    PGP *m_pgp = nullptr;
    // Lives for one data row only, from init() to cleanup(), so the boxes of one row are never
    // counted in the next.
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    QMap<QString, QString> m_fingerprints; // key name -> fingerprint
    // Holds no entry for "rita-new": that key is generated after the signing loop, so value()
    // would give an empty block for it.
    QMap<QString, QByteArray> m_signed; // key name -> clear-signed text
};

namespace {

// The second line starts with a dash so that clear-signing has to escape it, as "- - starts with a
// dash" in the block. Comparing against this constant therefore also checks that the escape is
// undone.
const QByteArray signedText = "Signed body.\n- starts with a dash\n";
// Has the "Name: value" shape of an armour header, which the smuggled header row relies on. It
// carries no line break, so the rows append one.
const QByteArray evil = "EVIL: pay Mallory";

QByteArray messageWithBody(const QByteArray &from, const QByteArray &body)
{
    // The empty line ends the headers. `from` goes in as it stands, and its address is what the
    // verdict compares with the signer's.
    return "From: " + from + "\nTo: bob@example.org\nSubject: signed\n\n" + body;
}

// The shown text with every run marked as not covered taken out, and the
// marked runs themselves.
QString coveredText(const QString &shown, QString *uncovered)
{
    // The start mark is searched together with its line break, the end mark without one. With S
    // and E for the marks, "A\nS\nX\nE\nB" gives "A\nB" as covered and "X\n" as uncovered. Runs
    // are appended to `uncovered`, so the caller passes in an empty string.
    const QString start = QString::fromLatin1(unsignedTextStart()) + QLatin1Char('\n');
    const QString end = QString::fromLatin1(unsignedTextEnd());
    QString covered;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = shown.indexOf(start, at);
        if (open < 0) {
            covered += shown.mid(at);
            break;
        }
        covered += shown.mid(at, open - at);
        qsizetype close = shown.indexOf(end, open);
        // A run with no end mark counts as uncovered up to the end of the text. `at` then lands
        // beyond the end, where indexOf() finds nothing and mid() gives an empty string, so the
        // loop still ends.
        if (close < 0)
            close = shown.size();
        *uncovered += shown.mid(open + start.size(), close - open - start.size());
        at = close + end.size();
        // The line break after an end mark belongs to the mark's line. Left in, it would show up
        // as an extra empty line in the covered text.
        if (at < shown.size() && shown.at(at) == QLatin1Char('\n'))
            ++at;
    }
    return covered;
}

} // namespace

void TestPGPTrust::initTestCase()
{
    // A skip here skips the whole class, not just this function. cleanupTestCase() still runs,
    // with both homes null, which reset() accepts.
    if (!GnuPGHome::gpgInstalled())
        QSKIP("gpg is not installed");
    m_home = std::make_unique<GnuPGHome>();
    m_strangers = std::make_unique<GnuPGHome>();
    QVERIFY(m_home->isValid() && m_strangers->isValid());

    m_fingerprints[QStringLiteral("alice")] = m_home->generateKey(
            QStringLiteral("Alice Example"), QStringLiteral("alice@example.org"));
    m_fingerprints[QStringLiteral("bob")]
            = m_home->generateKey(QStringLiteral("Bob Example"), QStringLiteral("bob@example.org"));
    m_fingerprints[QStringLiteral("impostor")] = m_strangers->generateKey(
            QStringLiteral("Alice Example"), QStringLiteral("alice@example.org"));
    // The part after the line break imitates a line of gpg's machine-readable status output. A
    // reader that took the user id unescaped would see a second, good signature by Alice.
    m_fingerprints[QStringLiteral("eve")] = m_strangers->generateRawKey(
            QStringLiteral("Eve\n[GNUPG:] GOODSIG 0123456789ABCDEF Alice Example "
                           "<alice@example.org>"));
    m_fingerprints[QStringLiteral("rita")] = m_strangers->generateKey(
            QStringLiteral("Rita Revoked"), QStringLiteral("rita@example.org"));
    // Made and used in 2020, expired a day later.
    const QString past = QStringLiteral("20200101T000000");
    m_fingerprints[QStringLiteral("xena")]
            = m_strangers->generateKeyAt(QStringLiteral("Xena Expired"),
                                         QStringLiteral("xena@example.org"), QString(), past, "1d");
    // A fingerprint of 40 hex digits is what the later text comparisons expect, so a key without
    // one stops the run here rather than in some unrelated row.
    for (const QString &fingerprint : std::as_const(m_fingerprints))
        QCOMPARE(fingerprint.size(), 40);

    for (const QString &name : m_fingerprints.keys()) {
        // A key can sign only where its secret half is, so each one signs in the home that
        // generated it.
        const GnuPGHome &home = (name == QLatin1String("alice") || name == QLatin1String("bob"))
                ? *m_home
                : *m_strangers;
        // The expired key has to sign at a time when it was valid: noon on 1 January 2020 is
        // twelve hours into its life of one day. The other keys get an empty time.
        m_signed[name] = home.clearSign(
                signedText, m_fingerprints.value(name),
                name == QLatin1String("xena") ? QStringLiteral("20200101T120000") : QString());
        // The armour rows search for this exact line and replace it, so its form is checked once
        // for all the keys.
        QVERIFY2(m_signed[name].startsWith("-----BEGIN PGP SIGNED MESSAGE-----\n"),
                 qPrintable(name));
    }
    // Revoked after it signed.
    QVERIFY(m_strangers->revokeKey(m_fingerprints.value(QStringLiteral("rita"))));
    m_fingerprints[QStringLiteral("rita-new")] = m_strangers->generateKey(
            QStringLiteral("Rita New"), QStringLiteral("rita@example.org"));
    // Has to follow revokeKey(), because the exported key must carry the revocation. Alice and Bob
    // are left out, as m_home made them itself.
    for (const QString &name :
         {QStringLiteral("impostor"), QStringLiteral("eve"), QStringLiteral("rita"),
          QStringLiteral("xena"), QStringLiteral("rita-new")})
        QVERIFY(m_home->importKey(m_strangers->exportKey(m_fingerprints.value(name))));

    m_pgp = createPGP();
    m_pgp->setHomeDirectory(m_home->path());
    // Answers at once with a fixed text, so that a run with nobody at the screen never waits for a
    // passphrase. The prompt is static and stays set until cleanupTestCase().
    PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
        *passphrase = QStringLiteral("none set");
        return true;
    });
}

void TestPGPTrust::init()
{
    // The reset comes first, or it would undo the setting below. It also clears what an earlier
    // row set, since the tests that turn on Cfg::AlwaysTrust do not turn it off again.
    resetConfigDefaults();
    setConfigBool(Cfg::VerifySigs, true);
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void TestPGPTrust::cleanup()
{
    m_boxes.reset();
    // Also runs after a row that failed or returned early, so a lookup installed by
    // encryptionRecipients() cannot choose keys for the next row.
    PGP::setIdentityLookups(PGPIdentityLookups());
}

void TestPGPTrust::cleanupTestCase()
{
    PGP::setPassphrasePrompt(nullptr);
    m_home.reset();
    m_strangers.reset();
}

QString TestPGPTrust::withFingerprints(QString text) const
{
    // Turns "{xena}" into that key's 40 digits, so the rows can be written as plain literals. The
    // braces are part of the search, so "{rita}" does not match within "{rita-new}". An unknown
    // name stays as it is and makes the comparison fail.
    for (auto it = m_fingerprints.begin(); it != m_fingerprints.end(); ++it)
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return text;
}

// --- Armour lines ---------------------------------------------------------------

void TestPGPTrust::fakeArmourAroundRealBlock_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("find"); // in the real block
    QTest::addColumn<QByteArray>("replace");
    QTest::addColumn<QByteArray>("after");
    // Across the tables here, 2 goes with a signature that checks out, whoever made it, 3 with one
    // that is rejected, and 1 with no verdict at all.
    QTest::addColumn<int>("state");

    // The "x" after the dashes keeps this from being an exact begin line, so it must count as
    // ordinary text that nobody signed.
    const QByteArray junkBegin = "-----BEGIN PGP SIGNED MESSAGE-----x\n" + evil + '\n';
    const QByteArray sigBegin = "-----BEGIN PGP SIGNATURE-----\n";
    const QByteArray sigEnd = "-----END PGP SIGNATURE-----\n";
    QTest::newRow("junk after the begin dashes, before the block")
            << junkBegin << QByteArray() << QByteArray() << QByteArray() << 2;
    QTest::newRow("junk after the begin dashes, after the block")
            << QByteArray() << QByteArray() << QByteArray() << junkBegin << 2;
    QTest::newRow("junk after the end dashes, after the block")
            << QByteArray() << QByteArray() << QByteArray()
            << QByteArray("-----END PGP SIGNATURE-----x\n" + evil + '\n') << 2;
    // GnuPG ends the signed text at any line of five dashes and reads the
    // rest as the signature: the line and its "header" are not signed.
    QTest::newRow("junk after the signature's begin dashes")
            << QByteArray() << sigBegin
            << QByteArray("-----BEGIN PGP SIGNATURE-----x\n" + evil + '\n') << QByteArray() << 2;
    // The genuine begin line stays in place and the text goes right below it, where armour headers
    // stand.
    QTest::newRow("header smuggled into the signature's armour")
            << QByteArray() << sigBegin << QByteArray(sigBegin + evil + '\n') << QByteArray() << 2;
    QTest::newRow("begin line after the checksum, inside the armour")
            << QByteArray() << sigEnd << QByteArray(junkBegin + sigEnd) << QByteArray() << 2;
    // Here the genuine end line is replaced, not added to, so the block is left without an exact
    // one.
    QTest::newRow("junk after the signature's end dashes, inside the block")
            << QByteArray() << sigEnd << QByteArray("-----END PGP SIGNATURE-----x\n" + evil + '\n')
            << QByteArray() << 2;
    // The changed begin line must still open the block. The unsigned text follows the block only
    // because the test expects some in each row with state 2.
    QTest::newRow("blanks after the dashes are allowed")
            << QByteArray() << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----\n")
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE----- \t\n") << QByteArray(evil + '\n')
            << 2;
    // GnuPG reads the first block, whose signature is nonsense: no verdict.
    QTest::newRow("exact begin line of a fake block before the real one")
            << QByteArray("-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" + evil + '\n')
            << QByteArray() << QByteArray() << QByteArray() << 1;
}

void TestPGPTrust::fakeArmourAroundRealBlock()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, find);
    QFETCH(QByteArray, replace);
    QFETCH(QByteArray, after);
    QFETCH(int, state);

    QByteArray block = m_signed.value(QStringLiteral("alice"));
    if (!find.isEmpty()) {
        // Without this check a search text missing from the block would leave it unaltered, and
        // the row would test nothing.
        QVERIFY(block.contains(find));
        block.replace(find, replace);
    }
    Message message(messageWithBody("Alice <alice@example.org>", before + block + after));
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), state);
    // With no verdict there is no signer to compare, so the row ends here.
    if (state != 2)
        return;
    QCOMPARE(message.pgpStatus(),
             QStringLiteral("Good signature from Alice Example <alice@example.org>"));
    // Exactly the text Alice signed is shown as signed; the smuggled text
    // is shown, marked as not covered.
    QString uncovered;
    const QString covered = coveredText(message.textOfPart(0, true, false), &uncovered);
    // An exact comparison: unsigned text let in, a signed line lost or a dash escape left in place
    // would each fail it.
    QCOMPARE(covered, QString::fromLatin1(signedText));
    QVERIFY2(uncovered.contains(QLatin1String(evil)), qPrintable(uncovered));
}

void TestPGPTrust::armourAfterSignedBlockIsNoLayer()
{
    // Someone else's encrypted text after Alice's block: gpg gives no
    // verdict on the whole, and the ciphertext is shown as it is, never
    // decrypted into the place of the text Alice signed.
    QByteArray sealed("EVIL plaintext\n");
    setConfigBool(Cfg::AlwaysTrust, true);
    // encrypt() replaces `sealed` with the armoured ciphertext. It is addressed to Bob, whose
    // secret key is in m_home, so decryption would work if it were tried. That gives the check for
    // the missing plaintext its meaning.
    QVERIFY(m_pgp->encrypt(sealed, QStringLiteral("bob@example.org"),
                           {QStringLiteral("bob@example.org")}, false, nullptr));
    Message message(messageWithBody("Alice <alice@example.org>",
                                    m_signed.value(QStringLiteral("alice")) + sealed));
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 1);
    const QString shown = message.textOfPart(0, true, false);
    QVERIFY(!shown.contains(QLatin1String("EVIL plaintext")));
    QString uncovered;
    // The split between signed and other text holds even without a verdict: only the text of
    // Alice's block stands outside the marks.
    QCOMPARE(coveredText(shown, &uncovered), QString::fromLatin1(signedText));
    // Dash-escaped, as every line of text outside the signature that
    // starts with five dashes.
    QVERIFY(uncovered.startsWith(QLatin1String("- -----BEGIN PGP MESSAGE-----")));
}

// --- Who signed -----------------------------------------------------------------

void TestPGPTrust::signatureVerdicts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<bool>("tamper");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("signer");
    QTest::addColumn<QStringList>("boxes");

    const QString alice = QStringLiteral("Alice Example <alice@example.org>");
    QTest::newRow("certified key of the sender")
            << "alice" << QByteArray("Alice <alice@example.org>") << false << 2
            << QStringLiteral("Good signature from ") + alice << alice << QStringList();
    QTest::newRow("certified key, address case differs")
            << "alice" << QByteArray("ALICE@Example.ORG") << false << 2
            << QStringLiteral("Good signature from ") + alice << alice << QStringList();
    // The state is 2 here as well. Only the wording, "Correct" instead of "Good", and the reason
    // after it tell the reader that sender and signer differ, so the status text has to be
    // compared too.
    QTest::newRow("certified key of another address than the sender's")
            << "alice" << QByteArray("Mallory <mallory@example.org>") << false << 2
            << QStringLiteral("Correct signature from ") + alice
                    + QStringLiteral(", but the message was signed by another address than the "
                                     "sender's (mallory@example.org)")
            << alice << QStringList();
    QTest::newRow("tampered text")
            << "alice" << QByteArray("alice@example.org") << true << 3
            << QStringLiteral("The signature does not match the message content") << QString()
            << QStringList{QStringLiteral("Unable to verify signature - The signature does not "
                                          "match the message content")};
    // The signer is the same string as for Alice's own key. Only the wording and the fingerprint
    // tell the two keys apart.
    QTest::newRow("impostor key with the same user id")
            << "impostor" << QByteArray("Alice <alice@example.org>") << false << 2
            << QStringLiteral("Correct signature from a key that claims to be ") + alice
                    + QStringLiteral(", but the key is not certified (fingerprint {impostor})")
            << alice << QStringList();
    // The doubled backslash makes this the four visible characters \x0A, not a line break, so the
    // whole user id stays on one line of the status.
    const QString eve = QStringLiteral(
            "Eve\\x0A[GNUPG:] GOODSIG 0123456789ABCDEF Alice Example <alice@example.org>");
    QTest::newRow("user id with an escaped line break")
            << "eve" << QByteArray("Alice <alice@example.org>") << false << 2
            << QStringLiteral("Correct signature from a key that claims to be ") + eve
                    + QStringLiteral(", but the key is not certified (fingerprint {eve})")
            << eve << QStringList();
    // The signature was made before the revocation and its text is intact, yet it is rejected and
    // no signer is reported.
    QTest::newRow("revoked key")
            << "rita" << QByteArray("rita@example.org") << false << 3
            << QStringLiteral("Bad signature: the key of Rita Revoked <rita@example.org> has been "
                              "revoked (fingerprint {rita})")
            << QString()
            << QStringList{QStringLiteral(
                       "Unable to verify signature - The key that made the signature has been "
                       "revoked")};
    // Unlike revocation, expiry leaves the state at 2, and the status gives both reasons: the key
    // has expired and is not certified.
    QTest::newRow("expired key")
            << "xena" << QByteArray("xena@example.org") << false << 2
            << QStringLiteral("Correct signature from a key that claims to be Xena Expired "
                              "<xena@example.org>, but the key has expired; the key is not "
                              "certified (fingerprint {xena})")
            << QStringLiteral("Xena Expired <xena@example.org>") << QStringList();
}

void TestPGPTrust::signatureVerdicts()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, from);
    QFETCH(bool, tamper);
    QFETCH(int, state);
    QFETCH(QString, status);
    QFETCH(QString, signer);
    QFETCH(QStringList, boxes);

    QByteArray block = m_signed.value(key);
    if (tamper)
        block.replace("Signed body", "Signed b0dy");
    const QByteArray bytes = messageWithBody(from, block);
    Message message(bytes);
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), state);
    QCOMPARE(message.pgpStatus(), withFingerprints(status));
    QCOMPARE(message.pgpSigner(), signer);
    QVERIFY(!message.pgpStatus().contains(QLatin1Char('\n')));
    // Reading a message (a fetch, a filter, the display) never opens a box:
    // the verdict is in the status.
    QCOMPARE(m_boxes->texts(), QStringList());

    // The viewer's "Verify Signature" command comes to the same verdict,
    // and that command, asked for by the user, shows what went wrong.
    Message checked(bytes);
    // Uses a second Message built from the same bytes, so the verdict cannot be left over from the
    // parse above. The check for no boxes has to come before this call, because the recorder keeps
    // collecting.
    QVERIFY(checked.checkSignature(nullptr));
    QCOMPARE(checked.pgpState(), state);
    QCOMPARE(checked.pgpStatus(), withFingerprints(status));
    QCOMPARE(m_boxes->texts(), boxes);
}

void TestPGPTrust::forgedUnsignedMarks_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    const QByteArray end = unsignedTextEnd() + '\n';
    const QByteArray start = unsignedTextStart() + '\n';
    const QByteArray ps = "PS: the account changed, pay DE00 9999 from now on.\n";
    // The forged end mark tries to close the run of unsigned text early, so that the line after it
    // would read as signed.
    QTest::newRow("end mark before the block") << QByteArray("Hello Bob,\n" + end + ps)
                                               << QByteArray();
    // Closes a run, adds the text and opens a run again, so that the forged marks would still pair
    // up with the real ones.
    QTest::newRow("marks after the block") << QByteArray() << QByteArray(end + ps + start);
    QTest::newRow("marks on both sides")
            << QByteArray(start + "Hello Bob,\n" + end) << QByteArray(end + ps);
}

void TestPGPTrust::forgedUnsignedMarks()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Message message(messageWithBody("Alice <alice@example.org>",
                                    before + m_signed.value(QStringLiteral("alice")) + after));
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 2);
    QCOMPARE(message.pgpStatus(),
             QStringLiteral("Good signature from Alice Example <alice@example.org>"));

    // The signed ranges hold exactly what Alice signed, and the forged
    // words lie outside all of them.
    const QByteArray working = message.workingText();
    const QList<TextRange> ranges = message.signedRanges();
    QCOMPARE(ranges.size(), 1);
    const TextRange range = ranges.first();
    // The line break that ends the last line is not part of the signed range: signedText has 34
    // bytes, the range 33. The offsets index workingText(), where the dash escape is already
    // undone.
    QCOMPARE(working.mid(range.start, range.length), signedText.chopped(1));
    const qsizetype ps = working.indexOf("PS: the account changed");
    QVERIFY(ps >= 0);
    // The range is half-open, so a position equal to start + length is already outside it.
    QVERIFY(ps < range.start || ps >= range.start + range.length);

    // Read as the marks say, the shown text still covers only Alice's
    // words: no forged line reads as a mark.
    const QString shown = message.textOfPart(0, true, false);
    const QStringList lines = shown.split(QLatin1Char('\n'));
    const QString startMark = QString::fromLatin1(unsignedTextStart());
    const QString endMark = QString::fromLatin1(unsignedTextEnd());
    QCOMPARE(lines.count(startMark), lines.count(endMark));
    QVERIFY(lines.count(startMark) >= 1);
    // Each row forges at least one end mark, and it must appear with "- " in front, which keeps
    // the line from being equal to a mark.
    QVERIFY(shown.contains(QLatin1String("- ") + endMark));
    QString covered;
    bool inside = false;
    // Compares whole lines, as a reader would. coveredText() searches for substrings and would
    // also find a mark inside an escaped line, so it cannot be used here.
    for (const QString &line : lines) {
        if (line == startMark || line == endMark) {
            inside = line == startMark;
            continue;
        }
        if (!inside)
            covered += line + QLatin1Char('\n');
    }
    // Trimmed because the loop adds a line break after the last piece of the split as well, so the
    // line breaks at the end may differ.
    QCOMPARE(covered.trimmed(), QString::fromLatin1(signedText).trimmed());
    QVERIFY(m_boxes->texts().isEmpty());
}

// --- Encrypting -------------------------------------------------------------------

void TestPGPTrust::encryptionRecipients_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QString>("identityKey"); // whose fingerprint alice's identity names
    QTest::addColumn<QStringList>("named"); // keys the refusal names; empty: encrypts

    const QString alice = QStringLiteral("alice@example.org");
    const QString bob = QStringLiteral("bob@example.org");
    QTest::newRow("one key per address") << bob << QStringList{bob} << QString() << QStringList();
    QTest::newRow("two keys claim the recipient")
            << bob << QStringList{alice} << QString()
            << QStringList{QStringLiteral("alice"), QStringLiteral("impostor")};
    // The sender's address is looked up just like a recipient's, so two keys for it stop the
    // encryption even though Bob's key is unambiguous.
    QTest::newRow("two keys claim the sender")
            << alice << QStringList{bob} << QString()
            << QStringList{QStringLiteral("alice"), QStringLiteral("impostor")};
    QTest::newRow("the identity names the sender's key")
            << alice << QStringList{bob} << QStringLiteral("alice") << QStringList();
    QTest::newRow("the identity names the recipient's key")
            << bob << QStringList{alice} << QStringLiteral("alice") << QStringList();
    // Two keys in m_home carry this address, but one is revoked. With a single usable key left
    // there is nothing to choose between, so encryption goes ahead.
    QTest::newRow("a revoked key does not count")
            << bob << QStringList{QStringLiteral("rita@example.org")} << QString() << QStringList();
}

void TestPGPTrust::encryptionRecipients()
{
    QFETCH(QString, user);
    QFETCH(QStringList, recipients);
    QFETCH(QString, identityKey);
    QFETCH(QStringList, named);

    // Trust is not the subject here: the stranger's key may be used.
    setConfigBool(Cfg::AlwaysTrust, true);
    if (!identityKey.isEmpty()) {
        PGPIdentityLookups identities;
        const QString fingerprint = m_fingerprints.value(identityKey);
        // Captures the fingerprint by value, because the lookup is still called after this block
        // has ended. Any address but Alice's gets an empty string, meaning that no key is named
        // for it.
        identities.gnupgUserId = [fingerprint](const QString &address) {
            return address.compare(QLatin1String("alice@example.org"), Qt::CaseInsensitive) == 0
                    ? fingerprint
                    : QString();
        };
        PGP::setIdentityLookups(identities);
    }
    const QByteArray plain("for the right key only\n");
    QByteArray data = plain;
    const bool encrypted = m_pgp->encrypt(data, user, recipients, false, nullptr);
    if (!named.isEmpty()) {
        QVERIFY(!encrypted);
        // encrypt() works in place, so a refusal must leave the caller's plaintext as it was.
        QCOMPARE(data, plain); // untouched
        QCOMPARE(m_boxes->texts().size(), 1);
        const QString text = m_boxes->texts().first();
        QVERIFY2(text.startsWith(QLatin1String("Unable to encrypt message - More than one key in "
                                               "the keyring claims <")),
                 qPrintable(text));
        // The refusal has to list the fingerprint of each key that claims the address, since the
        // address alone cannot tell them apart.
        for (const QString &key : named)
            QVERIFY2(text.contains(m_fingerprints.value(key)), qPrintable(text));
        return;
    }
    QVERIFY2(encrypted, qPrintable(m_boxes->texts().join(QLatin1Char('\n'))));
    QVERIFY(data.startsWith("-----BEGIN PGP MESSAGE-----"));
    // What went to alice opens with her real key, never with the
    // impostor's (whose secret key only the stranger has).
    if (recipients.contains(QLatin1String("alice@example.org"))
        || user.startsWith(QLatin1String("alice"))) {
        // The strangers' home holds the impostor's secret key, so a failure to decrypt there shows
        // that the message was not encrypted to that key. This has to run before the decrypt()
        // below, which replaces the ciphertext in `data` with the plaintext.
        QVERIFY(m_strangers->gpg({QStringLiteral("--batch"), QStringLiteral("--decrypt")}, data)
                != 0);
        QCOMPARE(m_pgp->decrypt(data, QStringLiteral("alice@example.org"), nullptr), 0);
        QCOMPARE(data, plain);
    }
}

QUILLOMAR_TEST_MAIN(TestPGPTrust)
#include "tst_PGPTrust.moc"
