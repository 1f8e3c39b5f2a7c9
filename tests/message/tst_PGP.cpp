/*
 * Drives one shared PGP object, and a few local ones, through status parsing, process handling,
 * passphrase caching and complete signing and encryption runs. Table-driven tests feed canned
 * status text straight to the parsers, while useFake() points the object at a script that records
 * what it was given, and that record is read back after the run. The real-gpg tests use two homes,
 * so a key known in one is foreign in the other. init() puts the shared state back before a test,
 * and cleanup() demands an empty temporary directory after it. Passphrase questions and message
 * boxes are caught in memory, so nothing waits for a user.
 */
#include "message/PGP.h"

#include "app/Config.h"
#include "app/LogFile.h"

#include "GnuPGHome.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

// The GnuPG driver and its operations: against the real gpg in a throwaway
// home for the OpenPGP results, and against a small stand-in script where
// the exact command line, the file modes and the passphrase's way matter.
class TestPGP : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these four by name: the TestCase pair once around the whole run, init() and
    // cleanup() around a test function, and around a single row when it has a _data() table.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Status lines and result codes.
    void statusResult_data();
    void statusResult();
    void signatureInfo_data();
    void signatureInfo();
    void signatureStatus_data();
    void signatureStatus();
    void micalgName_data();
    void micalgName();
    void errorTexts();

    // Running a program.
    void programThatCannotStart();
    void runThatHangsIsKilled();
    void secondRunWhileOneIsGoingIsRefused();
    void passphraseGoesToStdinOnly();
    void temporaryFilesArePrivateAndRemoved();
    void signingUsesTheIdentitysKey();
    void temporaryDirectoryFailure();
    void encryptionCommandLine();
    void zeroExitWithoutGoodSignatureIsNoVerdict();
    void keyListing();

    // The passphrase cache.
    void passphraseCache();
    void keyServerIsOneArgument_data();
    void keyServerIsOneArgument();
    void cancelledPassphrase();

    // Real gpg.
    void realDetachedSignature();
    void realClearSignature();
    void realEncryptDecrypt();
    void realSignedEncryption();
    void realWrongPassphrase();
    void realVerifyWithoutPublicKey();
    void realKeyring();

private:
    // Takes effect on the next run. An empty status writes no status file, so one set earlier in
    // the same test stays in force; init() removes it between tests.
    void useFake(int exitCode, const QByteArray &status = QByteArray());
    QStringList recordedArguments() const;
    QByteArray recorded(const char *name) const;
    void requireGpg();

    PGP *m_pgp = nullptr;
    // Stays null when gpg is not installed. init() and requireGpg() go by that, and the tests with
    // the script need no home.
    std::unique_ptr<GnuPGHome> m_home;
    std::unique_ptr<GnuPGHome> m_otherHome;
    QString m_aliceFpr;
    QString m_bobFpr;
    QString m_carolFpr;
    QString m_temporaryBase;
    QString m_fake;
    // Directory where the script leaves args, stdin, modes and leak, and where it looks for a
    // status file to print. Files of an earlier run stay there until the script overwrites them or
    // a test removes them.
    QString m_record;
    QMap<QString, QString> m_answers; // user -> passphrase; missing: cancel
    // The users the prompt was called for, in order, cancelled questions included. An entry
    // missing here shows that a passphrase came from the cache or was not needed.
    QStringList m_asked;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
};

// Runs once before the tests. A failed QVERIFY or QCOMPARE here makes Qt Test skip the test
// functions, so they can rely on the script and the fingerprints.
void TestPGP::initTestCase()
{
    m_pgp = createPGP();
    QVERIFY(m_pgp);
    // The prompt is set on the class, not on m_pgp, so the local PGP objects in later tests ask
    // through it too. It captures this, which is why cleanupTestCase() takes it away again.
    PGP::setPassphrasePrompt([this](const QString &user, QWidget *, QString *passphrase) {
        // Noted before the answer is looked up, so a cancelled question is counted like an
        // answered one.
        m_asked.append(user);
        if (!m_answers.contains(user))
            return false;
        *passphrase = m_answers.value(user);
        return true;
    });

    m_temporaryBase = TestEnvironment::base() + QStringLiteral("/gt");
    m_record = TestEnvironment::base() + QStringLiteral("/rec");
    QVERIFY(QDir().mkpath(m_temporaryBase));
    QVERIFY(QDir().mkpath(m_record));
    m_fake = TestEnvironment::base() + QStringLiteral("/fakegpg");
    // The script takes its last argument for the input file. It stores the arguments one per line,
    // all of standard input, and the octal modes of the input's directory, the input and the
    // --output file. It then searches that directory for the text it got on standard input and
    // writes found or none. The output has CRLF line ends to show which operations convert them.
    // Its line on standard error names BADSIG behind a status prefix, and the good runs below fail
    // if the driver counts that.
    QVERIFY(writeFileBytes(m_fake, R"(#!/bin/sh
rec="$FAKE_RECORD"
: > "$rec/args"
for a in "$@"; do printf '%s\n' "$a" >> "$rec/args"; done
cat > "$rec/stdin"
last=""; out=""; prev=""
for a in "$@"; do
  if [ "$prev" = "--output" ]; then out="$a"; fi
  prev="$a"; last="$a"
done
dir=$(dirname "$last")
stat -c %a "$dir" > "$rec/modes"
stat -c %a "$last" >> "$rec/modes"
if [ -n "$out" ]; then printf 'OUT\r\nPUT\r\n' > "$out"; stat -c %a "$out" >> "$rec/modes"; fi
pass=$(cat "$rec/stdin")
if [ -n "$pass" ] && grep -rqF "$pass" "$dir"; then echo found > "$rec/leak"; else echo none > "$rec/leak"; fi
[ -f "$rec/status" ] && cat "$rec/status"
echo "gpg: [GNUPG:] BADSIG said on stderr" >&2
exit ${FAKE_EXIT:-0}
)"));
    // The script is started directly as a program, so it needs the execute bit.
    QVERIFY(::chmod(QFile::encodeName(m_fake).constData(), 0755) == 0);
    // The driver's child processes inherit this variable, and through it the script finds its
    // record directory.
    qputenv("FAKE_RECORD", QFile::encodeName(m_record));

    if (!GnuPGHome::gpgInstalled())
        return;
    m_home = std::make_unique<GnuPGHome>();
    m_otherHome = std::make_unique<GnuPGHome>();
    QVERIFY(m_home->isValid() && m_otherHome->isValid());
    m_aliceFpr = m_home->generateKey(QStringLiteral("Alice Example"),
                                     QStringLiteral("alice@example.org"));
    // Bob's key gets a passphrase of its own, the one init() puts into the answers, so a wrong
    // answer for him has to fail.
    m_bobFpr = m_home->generateKey(QStringLiteral("Bob Example"), QStringLiteral("bob@example.org"),
                                   QStringLiteral("bob secret"));
    m_carolFpr = m_otherHome->generateKey(QStringLiteral("Carol Example"),
                                          QStringLiteral("carol@example.org"));
    // A version 4 OpenPGP fingerprint is 160 bits, which makes 40 hexadecimal digits. Later tests
    // compare against these strings.
    QCOMPARE(m_aliceFpr.size(), 40);
    QCOMPARE(m_bobFpr.size(), 40);
    QCOMPARE(m_carolFpr.size(), 40);
}

// The same PGP object serves nearly every test, and tests change its program, timeout and
// temporary base. All of it is set again here, so the order of the tests does not matter.
void TestPGP::init()
{
    resetConfigDefaults();
    m_pgp->setProgram(QStringLiteral("gpg"));
    m_pgp->setHomeDirectory(m_home ? m_home->path() : QString());
    m_pgp->setTemporaryBase(m_temporaryBase);
    m_pgp->setTimeout(60000);
    m_answers.clear();
    m_answers.insert(QStringLiteral("alice@example.org"), QStringLiteral("anything"));
    m_answers.insert(QStringLiteral("bob@example.org"), QStringLiteral("bob secret"));
    m_asked.clear();
    // Without this a status text from an earlier test would be printed by a script run that asked
    // for none. FAKE_EXIT goes for the same reason; the script then falls back to exit code 0.
    QFile::remove(m_record + QStringLiteral("/status"));
    qunsetenv("FAKE_EXIT");
    m_boxes = std::make_unique<MessageBoxRecorder>();
}

// Qt Test calls this after a failed test as well, so files left behind are reported whichever way
// the test ended.
void TestPGP::cleanup()
{
    m_boxes.reset();
    // passphraseCache() installs a clock that refers to one of its local variables. That variable
    // is gone by now, so the clock is taken away before the cache is touched.
    PGP::setClock(nullptr);
    // A passphrase still cached here would answer the next test's question silently, and its
    // expectations about m_asked would no longer hold.
    for (const QString &user : {QStringLiteral("alice@example.org"),
                                QStringLiteral("bob@example.org"), QStringLiteral("u")})
        m_pgp->forgetPassphrase(user);
    // Every operation removes its files, whichever way it ended.
    QVERIFY2(QDir(m_temporaryBase).isEmpty(),
             qPrintable(QDir(m_temporaryBase)
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                                .join(QLatin1Char(' '))));
}

void TestPGP::cleanupTestCase()
{
    PGP::setPassphrasePrompt(nullptr);
    m_home.reset();
    m_otherHome.reset();
}

void TestPGP::requireGpg()
{
    if (!m_home)
        QSKIP("gpg is not installed");
}

void TestPGP::useFake(int exitCode, const QByteArray &status)
{
    m_pgp->setProgram(m_fake);
    // Passed through the environment because the command line belongs to the driver and is itself
    // under test.
    qputenv("FAKE_EXIT", QByteArray::number(exitCode));
    if (!status.isEmpty())
        QVERIFY(writeFileBytes(m_record + QStringLiteral("/status"), status));
}

// Arguments of the latest script run, in order. Empty arguments are dropped by the split, so
// positions count the non-empty ones.
QStringList TestPGP::recordedArguments() const
{
    return QString::fromUtf8(recorded("args")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray TestPGP::recorded(const char *name) const
{
    return readFileBytes(m_record + QLatin1Char('/') + QLatin1String(name));
}

// --- Status lines -------------------------------------------------------------

void TestPGP::statusResult_data()
{
    // The numbers are the driver's result codes: 3 no secret key, 4 wrong passphrase, 5 recipient
    // without usable key, 6 bad signature, 7 no public key, and 0 when no status line reports a
    // failure.
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("result");
    QTest::newRow("nothing") << QString() << 0;
    // BAD_PASSPHRASE alone would give 4, but the later NO_SECKEY gives 3. The next row goes from 5
    // to 7. Together they show that the position in the output decides, not the lowest or highest
    // code.
    QTest::newRow("last match wins")
            << QStringLiteral("[GNUPG:] BAD_PASSPHRASE 1234\n[GNUPG:] NO_SECKEY 1234\n") << 3;
    QTest::newRow("each keyword") << QStringLiteral("[GNUPG:] INV_RECP 0 x\n[GNUPG:] NO_PUBKEY 1\n")
                                  << 7;
    QTest::newRow("bad signature") << QStringLiteral("[GNUPG:] BADSIG 12 Someone\n") << 6;
    QTest::newRow("recipient") << QStringLiteral("[GNUPG:] INV_RECP 0 <x@y>\n") << 5;
    // Loopback mode reports a wrong passphrase only through the error code.
    QTest::newRow("loopback bad passphrase")
            << QStringLiteral("[GNUPG:] ERROR pkdecrypt_failed 67108875\n"
                              "[GNUPG:] DECRYPTION_FAILED\n")
            << 4;
    // Same keyword and operation as in the next row, different number: 67108875 gives 4 and
    // 67108881 gives 0. The error code has to be read, not just the word FAILURE.
    QTest::newRow("failed signing") << QStringLiteral("[GNUPG:] FAILURE sign 67108875\n") << 4;
    QTest::newRow("other error code") << QStringLiteral("[GNUPG:] FAILURE sign 67108881\n") << 0;
    // Only GnuPG's status lines count, never its messages or a text it
    // quotes from a signed message.
    QTest::newRow("message text") << QStringLiteral("gpg: BADSIG\nBADSIG BADSIG\n") << 0;
    // A status line has to begin with the prefix. Here it stands after "x ", so NO_SECKEY does not
    // count and the result stays 0.
    QTest::newRow("keyword must follow the prefix")
            << QStringLiteral("x [GNUPG:] NO_SECKEY 1\n") << 0;
}

void TestPGP::statusResult()
{
    QFETCH(QString, output);
    QFETCH(int, result);
    QCOMPARE(m_pgp->statusResult(output), result);
}

// The result is the micalg value a PGP/MIME signature must announce. It comes from the third value
// after SIG_CREATED, the OpenPGP hash number: in "D 22 8 00" the 22 is the key algorithm and the 8
// means SHA-256.
void TestPGP::micalgName_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    QTest::newRow("sha256") << QStringLiteral("[GNUPG:] KEY_CONSIDERED FP 2\n"
                                              "[GNUPG:] SIG_CREATED D 22 8 00 1700000000 FP\n")
                            << QStringLiteral("pgp-sha256");
    QTest::newRow("sha512") << QStringLiteral("[GNUPG:] SIG_CREATED D 1 10 00 1 FP\n")
                            << QStringLiteral("pgp-sha512");
    QTest::newRow("sha1") << QStringLiteral("[GNUPG:] SIG_CREATED D 17 2 00 1 FP\n")
                          << QStringLiteral("pgp-sha1");
    QTest::newRow("sha224") << QStringLiteral("[GNUPG:] SIG_CREATED D 1 11 00 1 FP\n")
                            << QStringLiteral("pgp-sha224");
    QTest::newRow("sha3-512") << QStringLiteral("[GNUPG:] SIG_CREATED D 27 14 00 1 FP\n")
                              << QStringLiteral("pgp-sha3-512");
    // Unlike statusResult(), the first match wins here: hash 9 of signature A gives pgp-sha384,
    // and hash 2 of signature B is ignored.
    QTest::newRow("the first signature counts") << QStringLiteral(
            "[GNUPG:] SIG_CREATED D 1 9 00 1 A\n[GNUPG:] SIG_CREATED D 1 2 00 1 B\n")
                                                << QStringLiteral("pgp-sha384");
    // An unknown number gives an empty string, so a caller can tell that no name is known. The
    // malformed lines below are treated alike.
    QTest::newRow("unknown hash number")
            << QStringLiteral("[GNUPG:] SIG_CREATED D 1 99 00 1 FP\n") << QString();
    QTest::newRow("not a number") << QStringLiteral("[GNUPG:] SIG_CREATED D 1 x 00 1 FP\n")
                                  << QString();
    QTest::newRow("no status prefix") << QStringLiteral("SIG_CREATED D 1 8 00 1 FP\n") << QString();
    // The line ends after the key algorithm, so the hash field is absent and must not be read past
    // the end.
    QTest::newRow("truncated line") << QStringLiteral("[GNUPG:] SIG_CREATED D 1\n") << QString();
    QTest::newRow("no signature made") << QStringLiteral("[GNUPG:] NO_SECKEY 1\n") << QString();
}

void TestPGP::micalgName()
{
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QCOMPARE(PGP::micalgName(output), expected);
}

void TestPGP::signatureInfo_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("good");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<int>("validity");
    QTest::addColumn<QString>("flags"); // r revoked, e key expired, s signature expired

    // The table carries the validity as an int, and signatureInfo() converts the parsed value the
    // same way before comparing.
    const auto v = [](PGPValidity validity) { return int(validity); };
    // The output string holds one character per byte that GnuPG wrote. The two characters \xc3 and
    // \xb6 are the UTF-8 form of one letter, and the parser has to join them into U+00F6. It also
    // undoes GnuPG's percent escapes, so %25 becomes a plain percent sign.
    QTest::newRow("good, escapes decoded")
            << QStringLiteral("[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 0123456789ABCDEF J\xc3\xb6rg "
                              "%25 <j@example.org>\n[GNUPG:] VALIDSIG AAAA 2024-01-01\n"
                              "[GNUPG:] TRUST_FULLY 0 pgp\n")
            << true << QStringLiteral("J\u00f6rg % <j@example.org>") << QStringLiteral("AAAA")
            << v(PGPValidity::Full) << QString();
    // A full VALIDSIG line starts with the fingerprint of the key that signed, here the subkey
    // SUB, and has the primary key's as its tenth value. The primary one is expected. With a short
    // line, as in the row above, the first value serves.
    QTest::newRow("subkey: the primary key's fingerprint")
            << QStringLiteral("[GNUPG:] GOODSIG 01 A\n[GNUPG:] VALIDSIG SUB 2024-01-01 1 0 4 0 22 "
                              "8 01 PRIMARY\n[GNUPG:] TRUST_ULTIMATE 0 pgp\n")
            << true << QStringLiteral("A") << QStringLiteral("PRIMARY") << v(PGPValidity::Ultimate)
            << QString();
    // If %0A became a real line break, the text after it would look like a second GOODSIG line
    // wherever the user id is shown or parsed again. Control characters therefore come out as
    // visible text such as \x0A, and the whole rest remains part of Eve's user id.
    QTest::newRow("line break in the user id stays escaped")
            << QStringLiteral("[GNUPG:] GOODSIG 01 Eve%0A[GNUPG:] GOODSIG 02 Alice%0D%09x\n")
            << true << QStringLiteral("Eve\\x0A[GNUPG:] GOODSIG 02 Alice\\x0D\\x09x") << QString()
            << v(PGPValidity::Unknown) << QString();
    QTest::newRow("characters that break or turn a line")
            << QStringLiteral("[GNUPG:] GOODSIG 01 a\xc2\x85"
                              "b\xe2\x80\xa8"
                              "c\xe2\x80\xae"
                              "d\x7f"
                              "\n")
            << true << QStringLiteral("a\\u0085b\\u2028c\\u202Ed\\x7F") << QString()
            << v(PGPValidity::Unknown) << QString();
    // TRUST_UNDEFINED gives the same Unknown as no TRUST line at all. The signature stays good,
    // since the validity is kept apart from the cryptographic result.
    QTest::newRow("not certified") << QStringLiteral("[GNUPG:] GOODSIG 01 A\n[GNUPG:] VALIDSIG F\n"
                                                     "[GNUPG:] TRUST_UNDEFINED 0 pgp\n")
                                   << true << QStringLiteral("A") << QStringLiteral("F")
                                   << v(PGPValidity::Unknown) << QString();
    QTest::newRow("never trusted")
            << QStringLiteral("[GNUPG:] GOODSIG 01 A\n[GNUPG:] TRUST_NEVER 0 pgp\n") << true
            << QStringLiteral("A") << QString() << v(PGPValidity::Never) << QString();
    QTest::newRow("marginal") << QStringLiteral(
            "[GNUPG:] GOODSIG 01 A\n[GNUPG:] TRUST_MARGINAL 0 pgp\n")
                              << true << QStringLiteral("A") << QString()
                              << v(PGPValidity::Marginal) << QString();
    // The name and fingerprint are still filled in, so a message can say whose key was revoked.
    // Expired keys and signatures below set a flag but leave good true.
    QTest::newRow("revoked key is not good")
            << QStringLiteral("[GNUPG:] REVKEYSIG 01 R\n[GNUPG:] VALIDSIG F\n[GNUPG:] KEYREVOKED\n")
            << false << QStringLiteral("R") << QStringLiteral("F") << v(PGPValidity::Unknown)
            << QStringLiteral("r");
    QTest::newRow("expired key stays correct")
            << QStringLiteral("[GNUPG:] EXPKEYSIG 01 X\n[GNUPG:] VALIDSIG F\n") << true
            << QStringLiteral("X") << QStringLiteral("F") << v(PGPValidity::Unknown)
            << QStringLiteral("e");
    QTest::newRow("expired signature stays correct")
            << QStringLiteral("[GNUPG:] EXPSIG 01 X\n[GNUPG:] VALIDSIG F\n") << true
            << QStringLiteral("X") << QStringLiteral("F") << v(PGPValidity::Unknown)
            << QStringLiteral("s");
    // One bad signature is enough to make the whole result not good, in whichever position it
    // stands. The user id remains that of the first signature.
    QTest::newRow("a bad signature spoils a good one")
            << QStringLiteral("[GNUPG:] GOODSIG 01 A\n[GNUPG:] BADSIG 02 B\n") << false
            << QStringLiteral("A") << QString() << v(PGPValidity::Unknown) << QString();
    // Traced: signature 1 sets user id A and validity Full. REVKEYSIG of signature 2 clears good
    // and sets the revoked flag, but its user id B and its TRUST_ULTIMATE change nothing, so the
    // output still describes the first signer.
    QTest::newRow("a revoked second signature spoils the first")
            << QStringLiteral("[GNUPG:] NEWSIG\n[GNUPG:] GOODSIG 01 A\n[GNUPG:] TRUST_FULLY 0\n"
                              "[GNUPG:] NEWSIG\n[GNUPG:] REVKEYSIG 02 B\n"
                              "[GNUPG:] TRUST_ULTIMATE 0\n")
            << false << QStringLiteral("A") << QString() << v(PGPValidity::Full)
            << QStringLiteral("r");
    // ERRSIG means GnuPG could not check the second signature, for example for want of the key.
    // The first one being good does not make up for it.
    QTest::newRow("an unchecked signature spoils it")
            << QStringLiteral("[GNUPG:] GOODSIG 01 A\n[GNUPG:] ERRSIG 02 1 2 3 4 9\n") << false
            << QStringLiteral("A") << QString() << v(PGPValidity::Unknown) << QString();
    QTest::newRow("GnuPG's messages are not status lines")
            << QStringLiteral("gpg: GOODSIG 01 A\n") << false << QString() << QString()
            << v(PGPValidity::Unknown) << QString();
}

void TestPGP::signatureInfo()
{
    QFETCH(QString, output);
    QFETCH(bool, good);
    QFETCH(QString, userId);
    QFETCH(QString, fingerprint);
    QFETCH(int, validity);
    QFETCH(QString, flags);
    const PGPSignatureInfo info = PGP::signatureInfo(output);
    QCOMPARE(info.good, good);
    QCOMPARE(info.userId, userId);
    QCOMPARE(info.fingerprint, fingerprint);
    QCOMPARE(int(info.validity), validity);
    // All three flags are compared in every row, so a flag set without reason fails as well as a
    // missing one.
    QCOMPARE(info.keyRevoked, flags.contains(QLatin1Char('r')));
    QCOMPARE(info.keyExpired, flags.contains(QLatin1Char('e')));
    QCOMPARE(info.signatureExpired, flags.contains(QLatin1Char('s')));
}

// Tests the sentence shown to the user. It joins the parsed status lines, the user ids of the
// signing key with a validity of their own, and the sender's addresses.
void TestPGP::signatureStatus_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("keyUserIds"); // validity letter, blank, user id
    QTest::addColumn<QStringList>("from");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("signer");

    const QString good = QStringLiteral("[GNUPG:] GOODSIG 01 Alice <alice@example.org>\n"
                                        "[GNUPG:] VALIDSIG FPR\n[GNUPG:] TRUST_FULLY 0 pgp\n");
    const QStringList alice{QStringLiteral("alice@example.org")};
    QTest::newRow("plain good") << good
                                << QStringList{QStringLiteral("f Alice <alice@example.org>")}
                                << alice
                                << QStringLiteral("Good signature from Alice <alice@example.org>")
                                << QStringLiteral("Alice <alice@example.org>");
    // With no sender address there is nothing to compare, and the address reservation must not
    // appear.
    QTest::newRow("no From address to compare")
            << good << QStringList() << QStringList()
            << QStringLiteral("Good signature from Alice <alice@example.org>")
            << QStringLiteral("Alice <alice@example.org>");
    // GOODSIG names the first user id, but the sender wrote from the work address. The user id
    // that matches the sender is the one shown, both in the sentence and as signer.
    QTest::newRow("another user id of the key matches")
            << good
            << QStringList{QStringLiteral("f Alice <alice@example.org>"),
                           QStringLiteral("f Alice at work <alice@work.example>")}
            << QStringList{QStringLiteral("alice@work.example")}
            << QStringLiteral("Good signature from Alice at work <alice@work.example>")
            << QStringLiteral("Alice at work <alice@work.example>");
    // A valid key's owner can add any user id to it: only valid ones count.
    QTest::newRow("unverified user id added to a valid key")
            << QStringLiteral("[GNUPG:] GOODSIG 01 Boss <boss@example.org>\n"
                              "[GNUPG:] VALIDSIG FPR\n[GNUPG:] TRUST_FULLY 0 pgp\n")
            << QStringList{QStringLiteral("- Boss <boss@example.org>"),
                           QStringLiteral("f Mallory <mallory@example.org>")}
            << QStringList{QStringLiteral("boss@example.org")}
            << QStringLiteral("Correct signature from Mallory <mallory@example.org>, but the "
                              "message was signed by another address than the sender's "
                              "(boss@example.org)")
            << QStringLiteral("Mallory <mallory@example.org>");
    QTest::newRow("revoked user id does not count")
            << good
            << QStringList{QStringLiteral("r Alice <alice@example.org>"),
                           QStringLiteral("f Alice <alice@new.example>")}
            << alice
            << QStringLiteral("Correct signature from Alice <alice@new.example>, but the message "
                              "was signed by another address than the sender's "
                              "(alice@example.org)")
            << QStringLiteral("Alice <alice@new.example>");
    QTest::newRow("marginal is enough")
            << QString(good).replace(QLatin1String("TRUST_FULLY"), QLatin1String("TRUST_MARGINAL"))
            << QStringList{QStringLiteral("m Alice <alice@example.org>")} << alice
            << QStringLiteral("Good signature from Alice <alice@example.org>")
            << QStringLiteral("Alice <alice@example.org>");
    // Below marginal validity the name is only a claim. The sentence says so and adds the
    // fingerprint, by which the key can be compared.
    QTest::newRow("never trusted is not")
            << QString(good).replace(QLatin1String("TRUST_FULLY"), QLatin1String("TRUST_NEVER"))
            << QStringList{QStringLiteral("n Alice <alice@example.org>")} << alice
            << QStringLiteral("Correct signature from a key that claims to be Alice "
                              "<alice@example.org>, but the key is not certified (fingerprint FPR)")
            << QStringLiteral("Alice <alice@example.org>");
    QTest::newRow("everything wrong at once")
            << QStringLiteral("[GNUPG:] EXPKEYSIG 01 Alice <alice@example.org>\n"
                              "[GNUPG:] VALIDSIG FPR\n")
            << QStringList() << QStringList{QStringLiteral("bob@example.org")}
            << QStringLiteral("Correct signature from a key that claims to be Alice "
                              "<alice@example.org>, but the key has expired; the key is not "
                              "certified (fingerprint FPR); the message was signed by another "
                              "address than the sender's (bob@example.org)")
            << QStringLiteral("Alice <alice@example.org>");
    // A bad signature vouches for nobody, so no signer is named even though BADSIG carries a name.
    QTest::newRow("bad") << QStringLiteral("[GNUPG:] BADSIG 01 Alice\n") << QStringList() << alice
                         << QStringLiteral("The signature does not match the message content")
                         << QString();
}

void TestPGP::signatureStatus()
{
    QFETCH(QString, output);
    QFETCH(QStringList, keyUserIds);
    QFETCH(QStringList, from);
    QFETCH(QString, status);
    QFETCH(QString, signer);
    PGPSignatureInfo info = PGP::signatureInfo(output);
    for (const QString &entry : keyUserIds) {
        const PGPKey key
                = PGP::parseKeyListing(QStringLiteral("pub:f:255:22:01:1::::::scESC:\nuid:")
                                       + entry.at(0) + QStringLiteral("::::1::H::") + entry.mid(2)
                                       + QStringLiteral("::::::::::0:\n"))
                          .value(0);
        info.keyUserIds += key.userIds;
    }
    // Starts with a text no row expects, so a call that leaves the signer untouched fails, also
    // where an empty one is due.
    QString named = QStringLiteral("x");
    QCOMPARE(PGP::signatureStatus(info, from, &named), status);
    QCOMPARE(named, signer);
}

void TestPGP::errorTexts()
{
    QCOMPARE(m_pgp->errorText(0), QString());
    QCOMPARE(m_pgp->errorText(6),
             QStringLiteral("The signature does not match the message content"));
    // With AlwaysTrust on, lack of trust cannot be the cause of a recipient error, so the text
    // leaves out the word "(trusted)".
    setConfigBool(Cfg::AlwaysTrust, true);
    QCOMPARE(m_pgp->errorText(5),
             QStringLiteral("You do not have public keys for all of the recipients"));
    setConfigBool(Cfg::AlwaysTrust, false);
    QCOMPARE(m_pgp->errorText(5),
             QStringLiteral("You do not have (trusted) public keys for all of the recipients"));

    // Exit code 2 without any failure status gives the general result 1. The number in parentheses
    // is the exit code of the latest run, not the result code: asking for the text of 1001, a code
    // without a text of its own, gives the same 2.
    useFake(2);
    QCOMPARE(m_pgp->run(m_fake, {QStringLiteral("--x")}, QString()), 1);
    QCOMPARE(m_pgp->errorText(1), QStringLiteral("A GnuPG error has occurred (2)"));
    QCOMPARE(m_pgp->errorText(1001), QStringLiteral("A GnuPG error has occurred (2)"));
}

// --- Running ------------------------------------------------------------------

void TestPGP::programThatCannotStart()
{
    // A program that did not start has no exit code, and the text shows -1 in its place. The
    // driver must not count itself as running afterwards, or later calls would be refused as busy.
    QCOMPARE(m_pgp->run(QStringLiteral("/nonexistent/gpg"), {}, QStringLiteral("secret")), 1);
    QCOMPARE(m_pgp->errorText(1), QStringLiteral("A GnuPG error has occurred (-1)"));
    QVERIFY(!m_pgp->isRunning());

    PGP missing;
    missing.setProgram(QStringLiteral("/nonexistent/gpg"));
    QVERIFY(!missing.isAvailable());
    // Asked twice, because a negative answer has to hold on the second call too.
    QVERIFY(!missing.isAvailable());
}

void TestPGP::runThatHangsIsKilled()
{
    // The 300 ms limit is set against a program that sleeps 30 s. The 10 s bound below is generous
    // for a slow machine, yet far below 30, so it still proves that the run was cut short.
    m_pgp->setTimeout(300);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(m_pgp->run(QStringLiteral("sleep"), {QStringLiteral("30")}, QString()),
             int(PGP::ResultTimedOut));
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(!m_pgp->isRunning());
    // The driver is usable again.
    m_pgp->setTimeout(60000);
    QCOMPARE(m_pgp->run(QStringLiteral("true"), {}, QString()), 0);
}

// run() waits with the event loop going, so other code of the program can call the driver in the
// middle of a run. Such a call has to be turned away at once, without disturbing the run that is
// going on.
void TestPGP::secondRunWhileOneIsGoingIsRefused()
{
    int inner = -1;
    QList<PGPKey> keysDuringRun;
    bool ticked = false;
    QByteArray data("text\n");
    QByteArray signature;
    bool innerSign = true;
    // A timer firing while the first run waits, as a socket or the
    // scheduler would.
    QTimer::singleShot(100, [&] {
        // Proves that the timer fired inside the outer run. Without it the checks of the inner
        // calls would say nothing. The timer is due after 100 ms, well within the one second of
        // sleep.
        ticked = true;
        inner = m_pgp->run(QStringLiteral("true"), {}, QString());
        keysDuringRun = m_pgp->listKeys();
        innerSign
                = m_pgp->detachSign(data, signature, QStringLiteral("alice@example.org"), nullptr);
    });
    QCOMPARE(m_pgp->run(QStringLiteral("sleep"), {QStringLiteral("1")}, QString()), 0);
    QVERIFY(ticked);
    QCOMPARE(inner, int(PGP::ResultBusy));
    QVERIFY(!innerSign);
    QVERIFY(m_asked.isEmpty()); // refused before any passphrase question
    // detachSign() turns line ends into CRLF when it signs. The plain line end shows that the
    // refusal came before that step.
    QCOMPARE(data, QByteArray("text\n"));
    // One box only: the refused signing reports to the user, while the plain run() and listKeys()
    // stay quiet.
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("Unable to sign message - Another GnuPG operation is "
                                        "still running")});
}

void TestPGP::passphraseGoesToStdinOnly()
{
    // Both log options are on so that GnuPG's output reaches the log, one of the places where a
    // passphrase could show up.
    setConfigBool(Cfg::EnableLogging, true);
    setConfigBool(Cfg::LogGnuPGOutput, true);
    useFake(0, "[GNUPG:] SIG_CREATED D 22 8 00 1 FP\n");
    QByteArray text("line one\nline two\n");
    QVERIFY(m_pgp->clearSign(text, QStringLiteral("bob@example.org"), nullptr));
    // The script wrote CRLF line ends; clearSign() hands the text back with plain ones.
    QCOMPARE(text, QByteArray("OUT\nPUT\n"));
    // Exactly the passphrase, with no line end, on standard input.
    QCOMPARE(recorded("stdin"), QByteArray("bob secret"));
    // The script searched the directory of its input file, so this covers the driver's own
    // temporary files.
    QCOMPARE(recorded("leak"), QByteArray("none\n"));
    const QStringList arguments = recordedArguments();
    const QStringList expectedStart{QStringLiteral("--no-auto-check-trustdb"),
                                    QStringLiteral("--batch"),
                                    QStringLiteral("--no-tty"),
                                    QStringLiteral("--pinentry-mode"),
                                    QStringLiteral("loopback"),
                                    QStringLiteral("--passphrase-fd"),
                                    QStringLiteral("0"),
                                    QStringLiteral("--status-fd"),
                                    QStringLiteral("1"),
                                    QStringLiteral("--output")};
    QCOMPARE(arguments.mid(0, expectedStart.size()), expectedStart);
    // The ten arguments above fill positions 0 to 9, and position 10 is the path of the output
    // file, which differs from run to run. The fixed part goes on at 11. The angle brackets make
    // GnuPG match the exact mail address instead of a part of a user id.
    QCOMPARE(arguments.mid(11, 3),
             (QStringList{QStringLiteral("--local-user"), QStringLiteral("<bob@example.org>"),
                          QStringLiteral("--clearsign")}));

    QVERIFY(globalLog);
    const QString logPath = globalLog->path();
    // Closed before reading, so that everything logged is in the file.
    globalLog->close();
    const QByteArray log = readFileBytes(logPath);
    // Shows that the output really was logged. Otherwise the absence of the passphrase in the next
    // check would prove nothing.
    QVERIFY(log.contains("GNUPG: [GNUPG:] SIG_CREATED"));
    QVERIFY(!log.contains("bob secret"));
    QVERIFY(!recordedArguments().join(QLatin1Char(' ')).contains(QLatin1String("bob secret")));
}

void TestPGP::temporaryFilesArePrivateAndRemoved()
{
    useFake(0, "[GNUPG:] SIG_CREATED D 22 10 00 1 FP\n");
    QByteArray data("a\nb\n");
    QByteArray signature;
    QString micalg;
    QVERIFY(m_pgp->detachSign(data, signature, QStringLiteral("alice@example.org"), nullptr,
                              &micalg));
    QCOMPARE(micalg, QStringLiteral("pgp-sha512"));
    // The caller's data is changed to CRLF because PGP/MIME signs that form. What the caller sends
    // has to be the same bytes that were signed.
    QCOMPARE(data, QByteArray("a\r\nb\r\n"));
    QCOMPARE(signature, QByteArray("OUT\r\nPUT\r\n")); // a signature is read as written
    // directory, input file, the output file GnuPG made
    QCOMPARE(recorded("modes"), QByteArray("700\n600\n600\n"));

    // Failing runs remove their files too (cleanup() checks the base).
    useFake(2, "[GNUPG:] NO_SECKEY 1\n");
    data = "x\n";
    QVERIFY(!m_pgp->detachSign(data, signature, QStringLiteral("alice@example.org"), nullptr,
                               &micalg));
    // The earlier success left pgp-sha512 in this variable. A failed signing has to empty it, so
    // that no stale hash name gets into a message.
    QVERIFY(micalg.isEmpty());
    QCOMPARE(m_boxes->texts().last(),
             QStringLiteral("Unable to sign message - You do not have the required secret key"));
    QByteArray cipher("-----BEGIN PGP MESSAGE-----\n");
    QCOMPARE(m_pgp->decrypt(cipher, QStringLiteral("bob@example.org"), nullptr), 3);
    // A failed decryption leaves the caller's text as it was.
    QCOMPARE(cipher, QByteArray("-----BEGIN PGP MESSAGE-----\n"));
    // Starts as true, so verify() has to clear it itself when it fails.
    bool good = true;
    QVERIFY(!m_pgp->verify("x\n", good, "sig", false, nullptr));
    QVERIFY(!good);
}

// An identity's own GnuPG user id picks the key for every way of signing,
// detached signatures (PGP/MIME) as well as clear-signed text.
void TestPGP::signingUsesTheIdentitysKey()
{
    PGPIdentityLookups lookups;
    // Returns a key id for Alice alone; an empty string means the identity has no setting. The key
    // id is passed on as it stands, without the angle brackets an address gets.
    lookups.gnupgUserId = [](const QString &address) {
        return address == QLatin1String("alice@example.org") ? QStringLiteral("0123456789ABCDEF")
                                                             : QString();
    };
    PGP::setIdentityLookups(lookups);
    useFake(0, "[GNUPG:] SIG_CREATED D 22 8 00 1 FP\n");
    QByteArray data("a\n");
    QByteArray signature;
    QVERIFY(m_pgp->detachSign(data, signature, QStringLiteral("alice@example.org"), nullptr));
    const QStringList detached = recordedArguments();
    // If --local-user were missing, indexOf() would give -1 and the comparison would fall on
    // argument 0, which fails as well.
    QCOMPARE(detached.at(detached.indexOf(QStringLiteral("--local-user")) + 1),
             QStringLiteral("0123456789ABCDEF"));
    // Set anew because detachSign() has turned the line end into CRLF.
    data = "a\n";
    QVERIFY(m_pgp->clearSign(data, QStringLiteral("alice@example.org"), nullptr));
    const QStringList clear = recordedArguments();
    QCOMPARE(clear.at(clear.indexOf(QStringLiteral("--local-user")) + 1),
             QStringLiteral("0123456789ABCDEF"));
    // The lookups belong to the class, not to m_pgp. Later tests expect the address in angle
    // brackets and would otherwise get the key id.
    PGP::setIdentityLookups(PGPIdentityLookups());
}

void TestPGP::temporaryDirectoryFailure()
{
    useFake(0);
    // A directory that does not exist, so no temporary directory can be made in it. No operation
    // may go on to run GnuPG without its files.
    m_pgp->setTemporaryBase(TestEnvironment::base() + QStringLiteral("/missing"));
    QByteArray data("text\n");
    QCOMPARE(m_pgp->decrypt(data, QStringLiteral("bob@example.org"), nullptr),
             int(PGP::ResultTemporaryFile));
    QVERIFY(!m_pgp->encrypt(data, QStringLiteral("u"), {}, false, nullptr));
    bool good = false;
    QVERIFY(!m_pgp->verify(data, good, QByteArray(), true, nullptr));
    // Three boxes with the same text, one each from decrypt(), encrypt() and the verify() call
    // that was asked to show errors.
    QCOMPARE(m_boxes->texts(), QStringList(3, QStringLiteral("Unable to write temporary file")));
    // Verifying on its own (a fetch, a filter) reports to the log only.
    QVERIFY(!m_pgp->verify(data, good, QByteArray(), false, nullptr));
    QCOMPARE(m_boxes->texts().size(), 3);
}

void TestPGP::encryptionCommandLine()
{
    useFake(0);
    // Keeps a passphrase recorded by an earlier test from being read as this run's input.
    QFile::remove(m_record + QStringLiteral("/stdin"));
    QByteArray data("secret text\n");
    QVERIFY(m_pgp->encrypt(data, QStringLiteral("u@example.org"),
                           {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")},
                           false, nullptr));
    // The output is taken as written, CRLF included, unlike the clear-signed text above.
    QCOMPARE(data, QByteArray("OUT\r\nPUT\r\n"));
    const QStringList arguments = recordedArguments();
    const qsizetype output = arguments.indexOf(QStringLiteral("--output"));
    QVERIFY(output > 0);
    // Skips --output and its path. The last argument, the input file, is cut off in the comparison
    // because its path varies too.
    const QStringList tail = arguments.mid(output + 2);
    QCOMPARE(tail.mid(0, tail.size() - 1),
             (QStringList{QStringLiteral("--encrypt-to"), QStringLiteral("<u@example.org>"),
                          QStringLiteral("--recipient"), QStringLiteral("<a@example.org>"),
                          QStringLiteral("--recipient"), QStringLiteral("<b@example.org>"),
                          QStringLiteral("--encrypt")}));
    // Encrypting without signing needs public keys only, so there is no passphrase option, no
    // question, and nothing on standard input.
    QVERIFY(!arguments.contains(QStringLiteral("--passphrase-fd")));
    QCOMPARE(recorded("stdin"), QByteArray());
    QVERIFY(m_asked.isEmpty());
}

void TestPGP::zeroExitWithoutGoodSignatureIsNoVerdict()
{
    // A clean exit alone does not make a signature good.
    useFake(0, "[GNUPG:] NEWSIG\n");
    bool good = true;
    QString signer = QStringLiteral("x");
    QVERIFY(!m_pgp->verify("text\n", good, QByteArray(), false, nullptr, &signer));
    QVERIFY(!good);
    // Started as "x": without a good signature the signer is cleared, so no name from an earlier
    // call is left standing.
    QVERIFY(signer.isEmpty());
    QVERIFY(m_boxes->texts().isEmpty());

    // There is no TRUST line here, yet the result is good and the signer is named. How far the key
    // is trusted is left to signatureStatus().
    useFake(0, "[GNUPG:] GOODSIG 0123 Some One <s@example.org>\n[GNUPG:] VALIDSIG FFFF\n");
    QVERIFY(m_pgp->verify("text\n", good, "signature", false, nullptr, &signer));
    QVERIFY(good);
    QCOMPARE(signer, QStringLiteral("Some One <s@example.org>"));
}

// The script prints the listing in place of status lines. A pub record opens a key and the records
// after it fill that key in. The last colon field to matter here is the twelfth, the capabilities.
void TestPGP::keyListing()
{
    useFake(0,
            "tru::1:1700000000:0:3:1:5\n"
            "pub:u:255:22:1111111111111111:1700000000:::u:Old Style Name::scESC:\n"
            "fpr:::::::::AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:\n"
            "uid:u::::1700000000::H::Ignored Second::::::::::0:\n"
            "pub:u:255:22:2222222222222222:1700000000:::u\n"
            "fpr:::::::::BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB:\n"
            "pub:u:255:22:3333333333333333:1700000000:::u:::scESC:\r\n"
            "fpr:::::::::CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC:\n"
            "uid:u::::1700000000::H::Name\\x3a With Colon <c@example.org>::::::::::0:\n"
            "sub:u:255:18:4444444444444444:1700000000::::::e:\n"
            "fpr:::::::::DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD:\n");
    const QList<PGPKey> keys = m_pgp->listKeys();
    // Three pub records give two keys. The one with nine fields stops short of the user id field,
    // and its fingerprint B must not end up on the key before it, which keeps A.
    QCOMPARE(keys.size(), 2); // the nine-field "pub" adds none
    QCOMPARE(keys.at(0).userId, QStringLiteral("Old Style Name"));
    QCOMPARE(keys.at(0).keyId, QStringLiteral("1111111111111111"));
    QCOMPARE(keys.at(0).fingerprint, QString(40, QLatin1Char('A')));
    // The pub record has an empty name field, so the first uid record supplies it. A colon
    // separates fields, so GnuPG writes one inside a name as \x3a, and the parser turns it back.
    QCOMPARE(keys.at(1).userId, QStringLiteral("Name: With Colon <c@example.org>"));
    // The sub record's own fingerprint D comes later and must not replace the primary key's C. The
    // CRLF at the end of this key's pub line must not disturb it either.
    QCOMPARE(keys.at(1).fingerprint, QString(40, QLatin1Char('C')));
    QCOMPARE(keys.at(0).validity, PGPValidity::Ultimate);
    // Capabilities are "scESC". The small letters are for the primary key itself, the capitals for
    // the key as a whole, so the capital E counts although the primary key cannot encrypt.
    QVERIFY(keys.at(0).canEncrypt);
    QCOMPARE(keys.at(0).userIds.size(), 1); // the "pub" name is no user id record
    QCOMPARE(keys.at(0).userIds.first().text, QStringLiteral("Ignored Second"));
    QCOMPARE(keys.at(1).userIds.first().validity, PGPValidity::Ultimate);
}

// --- Passphrases ------------------------------------------------------------

void TestPGP::passphraseCache()
{
    // A clock the test moves by hand, held by reference, so minutes pass without waiting.
    QDateTime clock = QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
    PGP::setClock([&clock] { return clock; });
    const QString user = QStringLiteral("alice@example.org");

    // Remembered for ten minutes, counted from the last use. Asked at 12:00 and used at 12:09, the
    // passphrase is still there at 12:18, eighteen minutes after the question but nine after the
    // last use. At 12:29, eleven minutes on, it is gone.
    setConfigInt(Cfg::RememberPassphrases, 10);
    QCOMPARE(m_pgp->passphrase(user, nullptr).value_or(QString()), QStringLiteral("anything"));
    clock = clock.addSecs(9 * 60);
    QCOMPARE(m_pgp->passphrase(user, nullptr).value_or(QString()), QStringLiteral("anything"));
    clock = clock.addSecs(9 * 60);
    QCOMPARE(m_pgp->cachedPassphrase(user), QStringLiteral("anything"));
    // One question for the three reads above.
    QCOMPARE(m_asked.size(), 1);
    clock = clock.addSecs(11 * 60);
    QCOMPARE(m_pgp->cachedPassphrase(user), QString());

    // Zero minutes means nothing is remembered, so two requests make two questions.
    setConfigInt(Cfg::RememberPassphrases, 0);
    m_asked.clear();
    m_pgp->passphrase(user, nullptr);
    m_pgp->passphrase(user, nullptr);
    QCOMPARE(m_asked.size(), 2);

    // A passphrase GnuPG rejected is not offered again.
    setConfigInt(Cfg::RememberPassphrases, 10);
    useFake(2, "[GNUPG:] FAILURE sign 67108875\n");
    QByteArray text("x\n");
    // The question is answered and the driver gets the passphrase, then the script reports it as
    // wrong. It has to be dropped from the cache although its ten minutes are not over, or each
    // new try would fail without asking.
    QVERIFY(!m_pgp->clearSign(text, user, nullptr));
    QCOMPARE(m_pgp->cachedPassphrase(user), QString());
    QCOMPARE(m_boxes->texts().last(),
             QStringLiteral(
                     "Unable to sign message - The passphrase you have entered is incorrect"));
}

// The key server reaches GnuPG only as the value of its option, one
// argument whatever it holds, and only while keys are fetched.
void TestPGP::keyServerIsOneArgument_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("passed");
    QTest::newRow("a host") << true << QStringLiteral("hkps://keys.example.org") << true;
    // Even a value that begins with dashes must stay directly behind --keyserver, where GnuPG
    // reads it as that option's value.
    QTest::newRow("looks like an option") << true << QStringLiteral("--exec-path=/tmp") << true;
    // Blanks and a semicolon would split or end a command in a shell. Here they must arrive as
    // part of one argument.
    QTest::newRow("blanks and a command") << true << QStringLiteral("a b; rm -rf ~") << true;
    QTest::newRow("no download") << false << QStringLiteral("keys.example.org") << false;
    QTest::newRow("no server") << true << QString() << false;
}

void TestPGP::keyServerIsOneArgument()
{
    QFETCH(bool, download);
    QFETCH(QString, server);
    QFETCH(bool, passed);
    setConfigBool(Cfg::DownloadKeys, download);
    setConfigString(Cfg::KeyServer, server);
    useFake(0);
    bool good = false;
    // The verdict is of no interest here; the call is made for the command line it produces.
    m_pgp->verify("x\n", good, "sig", false, nullptr);
    const QStringList arguments = recordedArguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--keyserver"));
    QCOMPARE(at >= 0, passed);
    if (passed) {
        QCOMPARE(arguments.value(at + 1), server);
        // The value occurs once, so it is not repeated elsewhere as an argument of its own.
        QCOMPARE(arguments.count(server), 1);
    }
    setConfigBool(Cfg::DownloadKeys, false);
    setConfigString(Cfg::KeyServer, QStringLiteral("keys.openpgp.org"));
}

void TestPGP::cancelledPassphrase()
{
    useFake(0);
    // Removed so that its existence at the end can show whether the script was started at all.
    QFile::remove(m_record + QStringLiteral("/args"));
    // With no answers the prompt returns false, which stands for a user who cancels.
    m_answers.clear();
    QByteArray text("line\n");
    QByteArray signature;
    QVERIFY(!m_pgp->clearSign(text, QStringLiteral("bob@example.org"), nullptr));
    QVERIFY(!m_pgp->detachSign(text, signature, QStringLiteral("bob@example.org"), nullptr));
    QVERIFY(!m_pgp->encrypt(text, QStringLiteral("bob@example.org"), {}, true, nullptr));
    QCOMPARE(text, QByteArray("line\n")); // unchanged: converted only after the question
    // decrypt() has a result code of its own for a cancelled question. No box follows any of these
    // calls, since the user already knows.
    QCOMPARE(m_pgp->decrypt(text, QStringLiteral("bob@example.org"), nullptr),
             int(PGP::ResultNoPassphrase));
    QVERIFY(m_boxes->texts().isEmpty());
    QVERIFY(!QFile::exists(m_record + QStringLiteral("/args"))); // nothing ran
}

// --- Real gpg -------------------------------------------------------------------

void TestPGP::realDetachedSignature()
{
    requireGpg();
    QVERIFY(m_pgp->isAvailable());
    QByteArray data("Content-Type: text/plain\n\nSigned words.\n-- \nsig\n");
    // detachSign() changes data to CRLF, but the check below passes this copy with plain line
    // ends. verify() has to make the same conversion first, or the signature would not match.
    const QByteArray original = data;
    QByteArray signature;
    QString micalg;
    QVERIFY(m_pgp->detachSign(data, signature, QStringLiteral("alice@example.org"), nullptr,
                              &micalg));
    QVERIFY(signature.startsWith("-----BEGIN PGP SIGNATURE-----"));
    // The hash GnuPG chose for the key, whichever that is: never unnamed.
    QVERIFY2(micalg.startsWith(QLatin1String("pgp-sha")), qPrintable(micalg));

    bool good = false;
    QString signer;
    QVERIFY(m_pgp->verify(original, good, signature, true, nullptr, &signer));
    QVERIFY(good);
    QCOMPARE(signer, QStringLiteral("Alice Example <alice@example.org>"));
    QCOMPARE(m_pgp->lastSignature().fingerprint, m_aliceFpr);

    QByteArray tampered = original;
    tampered.replace("words", "w0rds");
    // A bad signature is a verdict. Checked on its own (a fetch, a filter)
    // it opens no box; asked for with errors shown, it does.
    QVERIFY(m_pgp->verify(tampered, good, signature, false, nullptr, &signer));
    QVERIFY(!good);
    QVERIFY(signer.isEmpty());
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(m_pgp->verify(tampered, good, signature, true, nullptr, &signer));
    QVERIFY(!good);
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("Unable to verify signature - The signature does not "
                                        "match the message content")});
}

void TestPGP::realClearSignature()
{
    requireGpg();
    // Clear signing puts "- " before lines that start with a dash, and gpg does so for "From "
    // too. These lines show that stripClearSignature() takes the marks off again.
    const QByteArray original("Hello,\n-dash line\nFrom here\n\nbye\n");
    QByteArray text = original;
    QVERIFY(m_pgp->clearSign(text, QStringLiteral("bob@example.org"), nullptr));
    QVERIFY(text.startsWith("-----BEGIN PGP SIGNED MESSAGE-----\n"));
    QVERIFY(!text.contains('\r'));
    QCOMPARE(m_asked, QStringList{QStringLiteral("bob@example.org")});
    // The stripped text comes without the final line end, so it is added for the comparison.
    QCOMPARE(stripClearSignature(text) + '\n', original);

    bool good = false;
    QString signer;
    QVERIFY(m_pgp->verify(text, good, QByteArray(), false, nullptr, &signer));
    QVERIFY(good);
    QCOMPARE(signer, QStringLiteral("Bob Example <bob@example.org>"));

    QByteArray tampered = text;
    tampered.replace("bye", "BYE");
    QVERIFY(m_pgp->verify(tampered, good, QByteArray(), false, nullptr));
    QVERIFY(!good);
}

void TestPGP::realEncryptDecrypt()
{
    requireGpg();
    // A control character, a byte that is not valid UTF-8 and a last line without an end: the text
    // has to come back byte for byte, with no conversion on the way.
    QByteArray plain("First line\n\nJ\xc3\xb6rg's \x01 bytes \xff\nlast line without end");
    QByteArray data = plain;
    QVERIFY(m_pgp->encrypt(data, QStringLiteral("alice@example.org"),
                           {QStringLiteral("bob@example.org")}, false, nullptr));
    QVERIFY(data.startsWith("-----BEGIN PGP MESSAGE-----"));
    QVERIFY(m_asked.isEmpty());

    QByteArray forBob = data;
    QCOMPARE(m_pgp->decrypt(forBob, QStringLiteral("bob@example.org"), nullptr), 0);
    QCOMPARE(forBob, plain);
    // The message was encrypted but not signed, so decrypt() must not report a good signature or
    // keep one from an earlier operation.
    QVERIFY(!m_pgp->lastSignature().good);
    // Encrypted to the sender too.
    QByteArray forAlice = data;
    QCOMPARE(m_pgp->decrypt(forAlice, QStringLiteral("alice@example.org"), nullptr), 0);
    QCOMPARE(forAlice, plain);
}

void TestPGP::realSignedEncryption()
{
    requireGpg();
    QByteArray data("signed and sealed\n");
    QVERIFY(m_pgp->encrypt(data, QStringLiteral("alice@example.org"),
                           {QStringLiteral("bob@example.org")}, true, nullptr));
    QCOMPARE(m_pgp->decrypt(data, QStringLiteral("bob@example.org"), nullptr), 0);
    QCOMPARE(data, QByteArray("signed and sealed\n"));
    // Decrypting and checking the signature is one run. The verdict is not returned by decrypt()
    // but read from lastSignature() afterwards.
    QVERIFY(m_pgp->lastSignature().good);
    QCOMPARE(m_pgp->lastSignature().userId, QStringLiteral("Alice Example <alice@example.org>"));

    // A recipient without a key.
    data = "x\n";
    QVERIFY(!m_pgp->encrypt(data, QStringLiteral("alice@example.org"),
                            {QStringLiteral("nobody@example.org")}, false, nullptr));
    QVERIFY(m_boxes->texts().last().startsWith(QLatin1String("Unable to encrypt message - ")));
}

void TestPGP::realWrongPassphrase()
{
    requireGpg();
    QByteArray text("x\n");
    QVERIFY(m_pgp->clearSign(text, QStringLiteral("bob@example.org"), nullptr));

    // From here on the answer is wrong. If the passphrase of the first signing were still used,
    // the second would succeed and the test would fail.
    m_answers.insert(QStringLiteral("bob@example.org"), QStringLiteral("wrong"));
    text = "x\n";
    QVERIFY(!m_pgp->clearSign(text, QStringLiteral("bob@example.org"), nullptr));
    QCOMPARE(m_boxes->texts().last(),
             QStringLiteral(
                     "Unable to sign message - The passphrase you have entered is incorrect"));

    // Only bob's key can open it.
    QByteArray onlyBob("for bob\n");
    const QString savedHome = m_pgp->homeDirectory();
    // Sender and recipient are both Bob, so Alice's key cannot open the message in his place and
    // the wrong passphrase cannot go unnoticed.
    QVERIFY(m_pgp->encrypt(onlyBob, QStringLiteral("bob@example.org"),
                           {QStringLiteral("bob@example.org")}, false, nullptr));
    const QByteArray sealed = onlyBob;
    QCOMPARE(m_pgp->decrypt(onlyBob, QStringLiteral("bob@example.org"), nullptr),
             int(PGP::ResultBadPassphrase));
    QCOMPARE(onlyBob, sealed);
    QCOMPARE(m_boxes->texts().last(),
             QStringLiteral("Unable to decrypt message - The passphrase you have entered is "
                            "incorrect"));
    QCOMPARE(m_pgp->homeDirectory(), savedHome);
}

void TestPGP::realVerifyWithoutPublicKey()
{
    requireGpg();
    m_answers.insert(QStringLiteral("carol@example.org"), QStringLiteral("anything"));
    // A second driver with its own home. It shares the temporary base, so cleanup() looks at its
    // files too.
    PGP carol;
    carol.setHomeDirectory(m_otherHome->path());
    carol.setTemporaryBase(m_temporaryBase);
    QByteArray text("from carol\n");
    QVERIFY(carol.clearSign(text, QStringLiteral("carol@example.org"), nullptr));
    bool good = true;
    // Carol's key is not in m_pgp's home, so nothing can be said about her signature: no verdict,
    // and good is cleared.
    QVERIFY(!m_pgp->verify(text, good, QByteArray(), false, nullptr));
    QVERIFY(!good);
    QVERIFY(m_boxes->texts().isEmpty()); // silent without showErrors
    QVERIFY(!m_pgp->verify(text, good, QByteArray(), true, nullptr));
    QCOMPARE(m_boxes->texts(),
             QStringList{QStringLiteral("Unable to verify signature - You do not have the "
                                        "required public key")});
}

void TestPGP::realKeyring()
{
    requireGpg();
    const QList<PGPKey> keys = m_pgp->listKeys();
    QStringList names;
    for (const PGPKey &key : keys)
        names << key.userId;
    QVERIFY(names.contains(QStringLiteral("Alice Example <alice@example.org>")));
    QVERIFY(names.contains(QStringLiteral("Bob Example <bob@example.org>")));
    for (const PGPKey &key : keys) {
        if (key.userId.startsWith(QLatin1String("Bob")))
            QCOMPARE(key.fingerprint, m_bobFpr);
    }

    // Export from the other home, import here, delete again.
    PGP carol;
    carol.setHomeDirectory(m_otherHome->path());
    carol.setTemporaryBase(m_temporaryBase);
    const QString exported = TestEnvironment::base() + QStringLiteral("/carol.asc");
    // The file already exists, so the export has to replace its content.
    QVERIFY(writeFileBytes(exported, "old content"));
    QVERIFY(carol.exportKey(m_carolFpr, exported));
    QVERIFY(readFileBytes(exported).startsWith("-----BEGIN PGP PUBLIC KEY BLOCK-----"));
    // A failed export leaves the file that was there.
    const QByteArray before = readFileBytes(exported);
    // Forty nines have the form of a fingerprint but belong to no key in that home.
    QVERIFY(!carol.exportKey(QString(40, QLatin1Char('9')), exported));
    QCOMPARE(readFileBytes(exported), before);

    QVERIFY(m_pgp->importKey(exported));
    // The list is read again from GnuPG, so this shows that the key arrived in the keyring and not
    // just that the import reported success.
    bool listed = false;
    for (const PGPKey &key : m_pgp->listKeys())
        listed = listed || key.fingerprint == m_carolFpr;
    QVERIFY(listed);

    const QString garbage = TestEnvironment::base() + QStringLiteral("/garbage.asc");
    QVERIFY(writeFileBytes(garbage, "not a key\n"));
    QVERIFY(!m_pgp->importKey(garbage));
    QVERIFY(!m_pgp->importKey(TestEnvironment::base() + QStringLiteral("/missing.asc")));

    // Only a fingerprint deletes, and only a key that can be deleted.
    QVERIFY(!m_pgp->deleteKey(m_carolFpr.right(16)));
    QVERIFY(!m_pgp->deleteKey(QStringLiteral("Carol Example")));
    QVERIFY(!m_pgp->deleteKey(m_aliceFpr)); // its secret key is still there
    QVERIFY(m_pgp->deleteKey(m_carolFpr));
    for (const PGPKey &key : m_pgp->listKeys())
        QVERIFY(key.fingerprint != m_carolFpr);
    // Deleting a key that is no longer there counts as a failure.
    QVERIFY(!m_pgp->deleteKey(m_carolFpr)); // gone already
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included after it.
QUILLOMAR_TEST_MAIN(TestPGP)
#include "tst_PGP.moc"
