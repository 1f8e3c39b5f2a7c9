/*
 * Builds signed and encrypted messages with keys made for the run, parses them and checks what is
 * left once the PGP layers are off. initTestCase makes the keys and installs the static PGP hooks,
 * then init gives each test default settings with signature checks on, its lookups and a fresh box
 * recorder, so a test may change the settings freely. In the checks a pgpState of 0 stands for no
 * signature, 1 for one not verified, 2 for a good and 3 for a bad one.
 */
#include "message/Message.h"

#include "app/Config.h"
#include "message/MessageLookups.h"
#include "message/MessageStructure.h"
#include "message/PGP.h"

#include "GnuPGHome.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QTest>

// PGP/MIME and inline PGP messages going through the parts processing
// with the real gpg: each layer is verified or decrypted and taken off.
class TestMessagePgp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void multipartSigned();
    void multipartSignedTampered();
    void inlineSigned();
    void multipartEncrypted();
    void inlineEncryptedAndSigned();
    void decryptionFailureKeepsText();
    void checkSignatureOnStoredBytes();

private:
    QByteArray multipartSignedMessage(const QByteArray &inner);

    // Owns the key directory m_pgp is pointed at, so it has to outlive the last gpg call.
    std::unique_ptr<GnuPGHome> m_home;
    PGP *m_pgp = nullptr;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    // Users the passphrase prompt was called for, in order. init() empties it, so a test can
    // compare the whole list.
    QStringList m_asked;
};

namespace {
// Stands in for the identity that owns bob's address.
Identity *const bobIdentity = reinterpret_cast<Identity *>(quintptr(0x10));
} // namespace

void TestMessagePgp::initTestCase()
{
    if (!GnuPGHome::gpgInstalled())
        QSKIP("gpg is not installed");
    m_home = std::make_unique<GnuPGHome>();
    QVERIFY(m_home->isValid());
    // An empty result means the key was not made. Alice's key is made without a passphrase
    // argument, Bob's with the one the prompt below hands out.
    QVERIFY(!m_home->generateKey(QStringLiteral("Alice Example"),
                                 QStringLiteral("alice@example.org"))
                     .isEmpty());
    QVERIFY(!m_home->generateKey(QStringLiteral("Bob Example"), QStringLiteral("bob@example.org"),
                                 QStringLiteral("bob secret"))
                     .isEmpty());
    m_pgp = createPGP();
    m_pgp->setHomeDirectory(m_home->path());
    // The hook is static yet captures this, so cleanupTestCase() has to take it out again before
    // the fixture goes.
    PGP::setPassphrasePrompt([this](const QString &user, QWidget *, QString *passphrase) {
        m_asked.append(user);
        *passphrase = user == QLatin1String("bob@example.org") ? QStringLiteral("bob secret")
                                                               : QStringLiteral("any");
        return true;
    });
    PGPIdentityLookups identities;
    // The fake identity is compared by address and nothing behind it is read, as no real object is
    // there.
    identities.emailAddress = [](const Identity *identity) {
        return identity == bobIdentity ? QStringLiteral("bob@example.org") : QString();
    };
    PGP::setIdentityLookups(identities);
}

void TestMessagePgp::init()
{
    // Defaults come first: they wipe a VerifySigs value changed by the test before, then the check
    // is switched on.
    resetConfigDefaults();
    setConfigBool(Cfg::VerifySigs, true);
    MessageLookups lookups;
    lookups.identityInAddressList = [](const QString &list) -> Identity * {
        return list.contains(QLatin1String("bob@example.org")) ? bobIdentity : nullptr;
    };
    setMessageLookups(lookups);
    m_asked.clear();
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

void TestMessagePgp::cleanup()
{
    m_boxes.reset();
    setMessageLookups(MessageLookups());
}

void TestMessagePgp::cleanupTestCase()
{
    PGP::setPassphrasePrompt(nullptr);
    PGP::setIdentityLookups(PGPIdentityLookups());
    m_home.reset();
}

// Returns a multipart/signed message with Alice's detached signature, or nothing if signing fails,
// which the callers notice when their checks on the parsed message fail. The LF added before the
// second delimiter belongs to the delimiter under MIME rules, so the signed part is exactly inner,
// its own last LF included.
QByteArray TestMessagePgp::multipartSignedMessage(const QByteArray &inner)
{
    // A copy is signed, so the message below uses inner untouched whatever detachSign() does to
    // its argument.
    QByteArray signedPart = inner;
    QByteArray signature;
    if (!m_pgp->detachSign(signedPart, signature, QStringLiteral("alice@example.org"), nullptr))
        return QByteArray();
    // The message keeps LF line ends; the signature covers the CRLF form.
    return "From: Alice <alice@example.org>\nTo: bob@example.org\nSubject: signed\n"
           "MIME-Version: 1.0\n"
           "Content-Type: multipart/signed; boundary=\"SIG\";\n"
           " protocol=\"application/pgp-signature\"; micalg=pgp-sha512\n\n"
           "--SIG\n"
            + inner + "\n--SIG\nContent-Type: application/pgp-signature\n\n" + signature
            + "\n--SIG--\n";
}

void TestMessagePgp::multipartSigned()
{
    const QByteArray inner = "Content-Type: multipart/mixed; boundary=\"IN\"\n\n"
                             "--IN\nContent-Type: text/plain\n\nHello Bob.\n"
                             "--IN\nContent-Type: application/octet-stream; name=\"a.bin\"\n\n"
                             "data\n--IN--\n";
    Message message(multipartSignedMessage(inner));
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 2);
    QCOMPARE(message.pgpSigner(), QStringLiteral("Alice Example <alice@example.org>"));
    QCOMPARE(message.pgpStatus(),
             QStringLiteral("Good signature from Alice Example <alice@example.org>"));
    QCOMPARE(message.partCount(), 2);
    QCOMPARE(message.textOfPart(0, true, false), QStringLiteral("Hello Bob."));
    QCOMPARE(message.partName(2), QStringLiteral("a.bin"));
    QCOMPARE(message.header("Subject", false, true, true), QStringLiteral("signed"));
    QVERIFY(m_boxes->texts().isEmpty());
    // The signature covers the whole signed part, as the working text
    // holds it.
    QCOMPARE(message.signedRanges().size(), 1);
    const TextRange range = message.signedRanges().first();
    QCOMPARE(message.workingText().mid(range.start, range.length), inner);
}

void TestMessagePgp::multipartSignedTampered()
{
    QByteArray bytes = multipartSignedMessage("Content-Type: text/plain\n\nPay 10 EUR.\n");
    // The space in the pattern keeps it from matching inside the base64 signature, so just the
    // signed text changes.
    bytes.replace("Pay 10", "Pay 99");
    Message message(bytes);
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 3);
    QVERIFY(message.pgpSigner().isEmpty());
    QCOMPARE(message.pgpStatus(),
             QStringLiteral("The signature does not match the message content"));
    QCOMPARE(message.textOfPart(0, true, false), QStringLiteral("Pay 99 EUR.\n"));
    // Reading a message never opens a box, not even for a bad signature.
    QVERIFY(m_boxes->texts().isEmpty());

    // Without VerifySigs the layer still goes, unverified.
    setConfigBool(Cfg::VerifySigs, false);
    // The same altered bytes give 1 and not 3, as a switched-off check can't tell good from bad.
    Message unverified(bytes);
    QVERIFY(unverified.parse(true, true));
    QCOMPARE(unverified.pgpState(), 1);
}

void TestMessagePgp::inlineSigned()
{
    // The second line needs dash escaping: clear signing writes it as "- - starts with a dash",
    // and the shown text must have lost the extra dash and blank.
    QByteArray text("Signed body.\n- starts with a dash\n");
    QVERIFY(m_pgp->clearSign(text, QStringLiteral("alice@example.org"), nullptr));
    const QByteArray bytes = "From: alice@example.org\nSubject: inline\n\n" + text
            + "\n-- \nList footer added later\n";
    Message message(bytes);
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 2);
    QCOMPARE(message.pgpSigner(), QStringLiteral("Alice Example <alice@example.org>"));
    const QString shown = message.textOfPart(0, true, false);
    QVERIFY(shown.startsWith(QLatin1String("Signed body.\n- starts with a dash\n")));
    // The footer is outside the signature and shown as such.
    const qsizetype mark
            = shown.indexOf(QLatin1String("----- Text not covered by the signature -----"));
    QVERIFY(mark > 0);
    QVERIFY(shown.indexOf(QLatin1String("List footer")) > mark);
    QCOMPARE(message.rawData(), bytes);

    QByteArray tampered = bytes;
    tampered.replace("Signed body", "Signed b0dy");
    Message bad(tampered);
    QVERIFY(bad.parse(true, true));
    QCOMPARE(bad.pgpState(), 3);
}

void TestMessagePgp::multipartEncrypted()
{
    QByteArray inner = "Content-Type: text/plain; charset=utf-8\n\nSecret for Bob \xe2\x82\xac\n";
    // encrypt() puts the encrypted text in place of inner. The false asks for no signature;
    // inlineEncryptedAndSigned passes true.
    QVERIFY(m_pgp->encrypt(inner, QStringLiteral("alice@example.org"),
                           {QStringLiteral("bob@example.org")}, false, nullptr));
    const QByteArray bytes = "From: alice@example.org\nTo: Bob <bob@example.org>\nSubject: sealed\n"
                             "MIME-Version: 1.0\n"
                             "Content-Type: multipart/encrypted; boundary=\"E\";\n"
                             " protocol=\"application/pgp-encrypted\"\n\n"
                             "--E\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n"
                             "--E\nContent-Type: application/octet-stream\n\n"
            + inner + "\n--E--\n";
    Message message(bytes);
    QVERIFY(message.parse(true, true));
    QCOMPARE(m_asked, QStringList{QStringLiteral("bob@example.org")});
    QCOMPARE(message.partCount(), 1);
    // The bytes e2 82 ac become the euro sign only by the charset in the decrypted header, since
    // the outer one names none.
    QCOMPARE(message.textOfPart(0, true, false), QStringLiteral("Secret for Bob \u20ac\n"));
    QCOMPARE(message.header("Subject", false, true, true), QStringLiteral("sealed"));
    QCOMPARE(message.rawData(), bytes);
}

void TestMessagePgp::inlineEncryptedAndSigned()
{
    QByteArray body("Inline secret, signed.\n");
    QVERIFY(m_pgp->encrypt(body, QStringLiteral("alice@example.org"),
                           {QStringLiteral("bob@example.org")}, true, nullptr));
    Message message("From: alice@example.org\nTo: bob@example.org\nSubject: both\n\n" + body);
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.textOfPart(0, true, false), QStringLiteral("Inline secret, signed.\n"));
    // One parse takes both layers off, and the signature found inside sets state and signer.
    QCOMPARE(message.pgpState(), 2);
    QCOMPARE(message.pgpSigner(), QStringLiteral("Alice Example <alice@example.org>"));
    QCOMPARE(message.pgpStatus(),
             QStringLiteral("Good signature from Alice Example <alice@example.org>"));
}

void TestMessagePgp::decryptionFailureKeepsText()
{
    const QByteArray bytes = "From: x@example.org\nTo: bob@example.org\n\n"
                             "-----BEGIN PGP MESSAGE-----\n\nbm9uc2Vuc2U=\n"
                             "-----END PGP MESSAGE-----\n";
    Message message(bytes);
    // The armour lines make the parse try a decryption, which fails: it returns false, leaves the
    // working text as the full original and reports in exactly one box. A bad signature leaves the
    // result true and opens none.
    QVERIFY(!message.parse(true, true));
    QCOMPARE(message.workingText(), bytes);
    QCOMPARE(m_boxes->texts().size(), 1);
    QVERIFY(m_boxes->texts().first().startsWith(QLatin1String("Unable to decrypt message - ")));
}

void TestMessagePgp::checkSignatureOnStoredBytes()
{
    setConfigBool(Cfg::VerifySigs, false);
    Message message(multipartSignedMessage("Content-Type: text/plain\n\nCheck me.\n"));
    QVERIFY(message.parse(true, true));
    QCOMPARE(message.pgpState(), 1);
    // Works after the parse has taken the layer off, so the message must have kept the signature
    // and the exact signed bytes.
    QVERIFY(message.checkSignature(nullptr));
    QCOMPARE(message.pgpState(), 2);
    QCOMPARE(message.pgpSigner(), QStringLiteral("Alice Example <alice@example.org>"));

    Message plain("From: a\n\nnot signed\n");
    // True does not mean that a signature was found: this message has none and was not even
    // parsed, and the state stays 0. The verdict is in pgpState().
    QVERIFY(plain.checkSignature(nullptr));
    QCOMPARE(plain.pgpState(), 0);
}

QUILLOMAR_TEST_MAIN(TestMessagePgp)
#include "tst_MessagePgp.moc"
