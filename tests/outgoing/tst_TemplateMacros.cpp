/*
 * Checks how expandTemplateBytes() fills the macros of a message template from a source message,
 * the identities and the program's own data. Most tests pass bytes through expanded(), which
 * parses the source and returns the finished message, and compare the result byte for byte.
 * Separate tests cover what a value may do inside a header line, templates in other encodings, and
 * which text of a decrypted source is used. Identities are global state: a test creates the one it
 * needs before expanding, and cleanup() removes it afterwards.
 */
#include "accounts/AccountMessageLookups.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "outgoing/TemplateMacros.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "support/MessageBoxRecorder.h"
#include "support/GoldenFile.h"
#include "support/TestEnvironment.h"
#include "support/TimeZoneOverride.h"
#include "../message/GnuPGHome.h"

#include <QScopeGuard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The message a template answers in most rows.
const QByteArray sourceBytes = "From: \"Smith, Ann\" <ann@example.org>\n"
                               "To: Bob <bob@example.net>, \"Carol, C.\" <carol@example.net>\n"
                               "Cc: dave@example.net\n"
                               "Subject: Hello there\n"
                               "Date: Mon, 14 Dec 2026 12:00:00 +0000\n"
                               "Message-ID: <m1@example.org>\n"
                               "Newsgroups: comp.test,alt.test\n"
                               "Organization: Example Org\n"
                               "X-Custom: custom value\n"
                               "\n"
                               "Line one\n"
                               "Line two\n";

// Expands with the default choice of source text, as for an answer the user sees. An empty source
// stands for a new message that answers nothing; without a second argument the template answers
// sourceBytes.
QByteArray expanded(const QByteArray &templateBytes, const QByteArray &source = sourceBytes)
{
    return expandTemplateBytes(templateBytes, Message(source));
}

// The header lines of a message, one entry per field (continuations
// joined), up to the empty line.
QList<QByteArray> headerFieldsOf(const QByteArray &message)
{
    // Continuation lines are joined with their LF kept: "A: x", " y" becomes the one entry "A: x\n
    // y". A folded field therefore counts once, yet a caller can still see the break by looking
    // for LF.
    QList<QByteArray> fields;
    for (const QByteArray &line : message.split('\n')) {
        if (line.isEmpty())
            break;
        // The check for an empty list comes first because last() needs an entry; a message
        // starting with a blank gets that line as an entry of its own.
        if (!fields.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            fields.last() += '\n' + line;
        else
            fields.append(line);
    }
    return fields;
}

} // namespace

class TestTemplateMacros : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig());
        installAccountMessageLookups(); // the identity that answers a message
    }
    // Tests create identities with new and keep no pointer to them. Qt Test runs this after each
    // row, also after a failed one, so no primary identity is left to answer the next row's
    // message.
    void cleanup() { Identity::clearAll(); }

    // Each macro in the body of a template answering the message above.
    void macroTable_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("to") << "%to"_ba
                            << "Bob <bob@example.net>, \"Carol, C.\" <carol@example.net>"_ba;
        // The comma inside the quoted "Carol, C." does not separate addresses. The list has two
        // names, and the quotes are dropped in the result.
        QTest::newRow("to names, quoted name whole") << "%to[name]"_ba << "Bob, Carol, C."_ba;
        QTest::newRow("to addresses") << "%to[address]"_ba
                                      << "bob@example.net, carol@example.net"_ba;
        QTest::newRow("argument word without case") << "%to[Address]"_ba
                                                     << "bob@example.net, carol@example.net"_ba;
        QTest::newRow("capitalised macro") << "%FROM[NAME]"_ba << "Smith, Ann"_ba;
        QTest::newRow("cc other argument") << "%cc[whatever]"_ba << "dave@example.net"_ba;
        // The brackets stand outside the macro and make the empty value visible.
        QTest::newRow("bcc absent") << "[%bcc]"_ba << "[]"_ba;
        QTest::newRow("from never split at commas") << "%from[name]"_ba << "Smith, Ann"_ba;
        QTest::newRow("from address") << "%from[address]"_ba << "ann@example.org"_ba;
        // The source has no Reply-To field, so the value comes from From.
        QTest::newRow("replyto falls back to from") << "%replyto[address]"_ba
                                                    << "ann@example.org"_ba;
        QTest::newRow("subject") << "Re: %subject!"_ba << "Re: Hello there!"_ba;
        QTest::newRow("date as written") << "%date"_ba << "Mon, 14 Dec 2026 12:00:00 +0000"_ba;
        // Berlin is one hour ahead of UTC in December, so 12:00 +0000 becomes 13:00. Without a
        // format, as in the row above, the field is copied with its own offset.
        QTest::newRow("date formatted") << "%date[yyyy-MM-dd hh:mm]"_ba << "2026-12-14 13:00"_ba;
        QTest::newRow("header by name") << "%header[X-CUSTOM]"_ba << "custom value"_ba;
        QTest::newRow("message id") << "%messageid"_ba << "<m1@example.org>"_ba;
        QTest::newRow("newsgroups") << "%newsgroups"_ba << "comp.test,alt.test"_ba;
        QTest::newRow("followupto falls back to newsgroups") << "%followupto"_ba
                                                             << "comp.test,alt.test"_ba;
        QTest::newRow("organization") << "%organization"_ba << "Example Org"_ba;
        QTest::newRow("body") << "%body"_ba << "Line one\nLine two\n"_ba;
        QTest::newRow("body other argument") << "%body[plain]"_ba << "Line one\nLine two\n"_ba;
        // The LF after "Line two" leaves an empty last line, which is quoted as well and gives the
        // final "> ".
        QTest::newRow("body quoted, capitals")
                << "%BODY[QUOTED]"_ba << "You wrote:\n\n> Line one\n> Line two\n> \n"_ba;
        QTest::newRow("unknown name disappears") << "50%off"_ba << "50"_ba;
        // The name is read as far as its letters go before it is looked up, so this is the unknown
        // "subjectline" and not %subject followed by "line".
        QTest::newRow("longer name is another macro") << "%subjectline."_ba << "."_ba;
        // Without a closing "]" there is no argument: the macro expands plainly and the rest is
        // kept as text.
        QTest::newRow("unclosed bracket stays") << "%subject[oops"_ba << "Hello there[oops"_ba;
        QTest::newRow("lone percent") << "100% sure, 5 %"_ba << "100% sure, 5 %"_ba;
        // The values of these three rows are taken at run time, so the rows hold on other
        // platforms and with other versions.
        QTest::newRow("platform") << "%platform"_ba << osName().toUtf8();
        QTest::newRow("qt version") << "%qtversion"_ba << QByteArray(qVersion());
        QTest::newRow("program version") << "%tovrelversion"_ba << versionString().toUtf8();
    }

    void macroTable()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        // The override lasts as long as this object, so it has to stand before the expansion and
        // live past it; the formatted date depends on it.
        const TimeZoneOverride zone("Europe/Berlin");
        // The expansion ends the message with one more LF than the template has, here and in the
        // other tests, hence the '\n' after the expected text.
        QCOMPARE(expanded("Subject: x\n\n" + line), "Subject: x\n\n" + expected + '\n');
    }

    // "%%" is one "%" wherever it stands and never starts a macro.
    void percentPairs_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("at the end") << "100%%"_ba << "100%"_ba;
        QTest::newRow("alone") << "%%"_ba << "%"_ba;
        QTest::newRow("two pairs") << "%%%%"_ba << "%%"_ba;
        QTest::newRow("before a macro name") << "%%subject"_ba << "%subject"_ba;
        // Pairs are taken from the left: the first two signs give "%", and the third starts
        // %subject.
        QTest::newRow("odd run") << "%%%subject"_ba << "%Hello there"_ba;
        QTest::newRow("between words") << "a%%b%%c"_ba << "a%b%c"_ba;
    }

    void percentPairs()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        // The same line is put into a header field and into the body, so each row checks both
        // places.
        QCOMPARE(expanded("Subject: " + line + "\n\n" + line), "Subject: " + expected + "\n\n"
                         + expected + '\n');
    }

    // A value is inserted once and never searched again for macros.
    void valuesAreNotExpandedAgain()
    {
        // The template itself would turn "%%" into "%" and replace %from; inside the inserted
        // subject both have to survive as written.
        const QByteArray source = "Subject: 100%% %from and %%subject\n\nx\n";
        QCOMPARE(expanded("Subject: Re: %subject\n\n", source),
                 "Subject: Re: 100%% %from and %%subject\n\n\n"_ba);
    }

    // What a macro puts into a header line stays on that line, and the
    // whole-text macros give nothing there: no value can add a header or
    // end the header block.
    void noHeaderInjection_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("templateBytes");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("subject decoded to a line break")
                << "From: a@example.org\nSubject: =?utf-8?b?eApCY2M6IGV2ZUBleGFtcGxlLm5ldA==?=\n\nx\n"_ba
                << "To: b@example.org\nSubject: Re: %subject\n\nBody\n"_ba
                << "Subject:"_ba << "Re: x Bcc: eve@example.net"_ba;
        // The name with the break belongs to the identity that noHeaderInjection() creates. The
        // break comes out as a blank, which keeps the rest of the name in the From line.
        QTest::newRow("identity name with a line break")
                << "From: a@example.org\nTo: me@example.org\n\nx\n"_ba
                << "From: %identity\nTo: b@example.org\n\nBody\n"_ba
                << "From:"_ba << "Me Bcc: eve@example.net"_ba;
        // The source's body itself starts with what looks like a header field, so inserting it
        // here would show up as a third field or as a Bcc.
        QTest::newRow("body in a header line")
                << "From: a@example.org\n\nBcc: eve@example.net\n\ntext\n"_ba
                << "To: b@example.org\nSubject: [%body]\n\nBody\n"_ba
                << "Subject:"_ba << "[]"_ba;
        QTest::newRow("whole header block in a header line")
                << "From: a@example.org\nBcc: eve@example.net\n\nx\n"_ba
                << "To: b@example.org\nX-Old: [%header]\n\nBody\n"_ba
                << "X-Old:"_ba << "[]"_ba;
    }

    void noHeaderInjection()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, templateBytes);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, value);
        // Created for each row, though only the template with %identity shows it. It has to exist
        // before the expansion looks for an identity.
        new Identity(u"Me\nBcc: eve@example.net"_s, u"me@example.org"_s, QString(), QString(),
                     QString(), Identity::Primary, 0, 0, QString(), QString(), 0);
        const QByteArray result = expanded(templateBytes, source);
        const QList<QByteArray> fields = headerFieldsOf(result);
        // Each template has exactly two header fields; a value that broke out of its line would
        // add a third or cut the block short.
        QCOMPARE(fields.size(), 2);
        const auto field = std::find_if(fields.cbegin(), fields.cend(), [&](const QByteArray &f) {
            return f.startsWith(name);
        });
        // The comparison with cend() must come first, as the later conditions dereference the
        // iterator. The LF check also catches a value that was folded, because headerFieldsOf()
        // keeps the breaks of continuation lines.
        QVERIFY2(field != fields.cend() && field->contains(value) && !field->contains('\n'),
                 result.constData());
        // Parses the result again, to see the recipients as a reader of the message would and not
        // only as lines of text.
        QVERIFY(Message(result).bcc().isEmpty());
        QVERIFY(result.endsWith("\n\nBody\n\n"));
    }

    // In the body the whole-text macros give their text.
    void blocksExpandInTheBody()
    {
        const QByteArray source = "From: a@example.org\nX-Tag: one\n\nx\n";
        // %header brings the empty line that ends the header block with it, so "--" starts after a
        // blank line. The "-" also ends the macro's name.
        QCOMPARE(expanded("Subject: s\n\n%header--\n%body", source),
                 "Subject: s\n\nFrom: a@example.org\nX-Tag: one\n\n--\nx\n\n"_ba);
    }

    // A template for a new message: header macros are empty, the others
    // still give their values.
    void withoutSource()
    {
        new Identity(u"Ann Example"_s, u"ann@example.org"_s, QString(), QString(), QString(),
                     Identity::Primary, 0, 0, QString(), QString(), 0);
        // Read before the expansion, so the year in the result is either this one or the one read
        // after it.
        const int yearBefore = QDate::currentDate().year();
        const QByteArray result
                = expanded("From: %identity\nTo: %from\nSubject: %subject\n\n%identity[name]; "
                           "%qtversion; %now[yyyy]\n"_ba,
                           QByteArray());
        // The year may turn while the template is expanded.
        const auto expected = [](int year) -> QByteArray {
            return "From: Ann Example <ann@example.org>\nTo: \nSubject: \n\nAnn Example; "
                    + QByteArray(qVersion()) + "; " + QByteArray::number(year) + "\n\n";
        };
        // Only a result that does not match the earlier year is compared again, with the year read
        // now. A wrong result fails there and QCOMPARE shows both texts.
        if (result != expected(yearBefore))
            QCOMPARE(result, expected(QDate::currentDate().year()));
        // A missing template: a message of one empty line.
        QCOMPARE(expanded(QByteArray(), QByteArray()), "\n"_ba);
    }

    // 8-bit text passes through unchanged, values outside Latin-1 go in as
    // UTF-8, and templates saved in a transfer encoding, with encoded words
    // or in an older charset are decoded before the macros are looked for.
    void eightBitTemplates_data()
    {
        QTest::addColumn<QByteArray>("templateBytes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("utf-8 text and a non-Latin-1 value")
                << "Subject: Grüße: %subject\n\nDanke — %subject €\n"_ba
                << "Subject: Grüße: Ωμεγα\n\nDanke — Ωμεγα €\n\n"_ba;
        // "=25" is the encoded "%", so there is no macro to find until the word has been decoded.
        QTest::newRow("macro inside an encoded word")
                << "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_=25subject?=\n\nx\n"_ba
                << "Subject: Grüße Ωμεγα\n\nx\n\n"_ba;
        // Decoding comes first and turns "=25=25" into "%%", which then becomes one "%". The body
        // is written back decoded, so its transfer encoding has to change to 8bit, or a reader
        // would decode it a second time.
        QTest::newRow("quoted-printable body")
                << "Content-Type: text/plain; charset=utf-8\n"
                   "Content-Transfer-Encoding: quoted-printable\n\n"
                   "Gr=C3=BC=C3=9Fe =25subject 100=25=25\n"_ba
                << "Content-Type: text/plain; charset=utf-8\n"
                   "Content-Transfer-Encoding: 8bit\n\n"
                   "Grüße Ωμεγα 100%\n\n"_ba;
        QTest::newRow("base64 body")
                << "Content-Type: text/plain; charset=utf-8\n"
                   "Content-Transfer-Encoding: base64\n\n"
                   "R3LDvMOfZSAlc3ViamVjdAo=\n"_ba // "Grüße %subject\n"
                << "Content-Type: text/plain; charset=utf-8\n"
                   "Content-Transfer-Encoding: 8bit\n\n"
                   "Grüße Ωμεγα\n\n"_ba;
        // The result is labelled utf-8 because the Greek value has no form in Latin-1. The literal
        // is split after \xdf since a hex escape takes all hex digits that follow, and the "e"
        // would become part of it.
        QTest::newRow("latin-1 body")
                << "Content-Type: text/plain; charset=iso-8859-1\n\nGr\xfc\xdf" "e %subject\n"_ba
                << "Content-Type: text/plain; charset=utf-8\n\nGrüße Ωμεγα\n\n"_ba;
        QTest::newRow("carriage returns dropped")
                << "Subject: %subject\r\n\r\nä\r\n"_ba << "Subject: Ωμεγα\n\nä\n\n"_ba;
    }

    void eightBitTemplates()
    {
        QFETCH(QByteArray, templateBytes);
        QFETCH(QByteArray, expected);
        const QByteArray source = "Subject: =?utf-8?b?zqnOvM61zrPOsQ==?=\n\nx\n"; // Ωμεγα
        QCOMPARE(expanded(templateBytes, source), expected);
    }

    // An answer nobody watches never takes the decrypted text of its
    // source: only the stored bytes fill its macros.
    void unattendedAnswersUseTheStoredText()
    {
        const QByteArray stored = "From: a@example.org\nSubject: s\n\n"
                                  "-----BEGIN PGP MESSAGE-----\nhQEMA\n-----END PGP MESSAGE-----\n";
        // Not const, unlike the source of the gpg test, because the working text is set by hand.
        // It lies beside the stored bytes, and the two expansions below differ only in which of
        // them they read.
        Message source(stored);
        // As the viewer leaves it after decrypting.
        source.setWorkingText("From: a@example.org\nSubject: s\n\nthe secret\n");
        const QByteArray templateBytes = "Subject: Re: %subject\n\n%body\n";
        const QByteArray watched = expandTemplateBytes(templateBytes, source);
        QVERIFY(watched.contains("the secret"));
        const QByteArray unattended
                = expandTemplateBytes(templateBytes, source, TemplateSource::AsStored);
        QVERIFY(!unattended.contains("the secret"));
        // An empty body would pass the check above as well; this one makes sure the stored text
        // was really inserted.
        QVERIFY(unattended.contains("-----BEGIN PGP MESSAGE-----"));
    }

    // The same with a message really encrypted by gpg: the user's answer
    // quotes the clear text, an unattended one sees only the cipher text.
    void encryptedSourceWithGpg()
    {
        if (!GnuPGHome::gpgInstalled())
            QSKIP("gpg is not installed");
        GnuPGHome home;
        QVERIFY(home.isValid());
        QVERIFY(!home.generateKey(u"Ann Example"_s, u"ann@example.org"_s).isEmpty());
        QVERIFY(!home.generateKey(u"Bob"_s, u"bob@example.org"_s).isEmpty());
        // An instance that already exists is used again. Its home directory is then pointed at the
        // test's own, where the two keys were just generated.
        PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
        pgp->setHomeDirectory(home.path());
        // Answers the passphrase question in code, so that no window waits for input during the
        // test.
        PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
            *passphrase = u"unused"_s;
            return true;
        });
        // A failed QVERIFY returns from the function at once; the guard takes the prompt away on
        // that path too.
        const auto restorePrompt = qScopeGuard([] { PGP::setPassphrasePrompt(nullptr); });
        MessageBoxRecorder boxes;
        // This is a complete MIME part with a header of its own, as PGP/MIME encrypts it.
        // encrypt() works in place: after the call the variable holds the cipher text, which goes
        // into the second part of the message below.
        QByteArray secret = "Content-Type: text/plain; charset=utf-8\n\nFor Bob only\n";
        QVERIFY(pgp->encrypt(secret, u"ann@example.org"_s, {u"bob@example.org"_s}, false, nullptr));
        const Message source("From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: s\n"
                             "MIME-Version: 1.0\nContent-Type: multipart/encrypted; boundary=\"E\"; "
                             "protocol=\"application/pgp-encrypted\"\n\n"
                             "--E\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n"
                             "--E\nContent-Type: application/octet-stream\n\n"
                             + secret + "\n--E--\n");
        const QByteArray templateBytes = "Subject: Re: %subject\n\n%body[quoted]\n";
        // No working text was set here, so the expansion has to decrypt the source itself before
        // it can quote it.
        QVERIFY(expandTemplateBytes(templateBytes, source).contains("> For Bob only"));
        // Runs second on the same message on purpose of order: clear text obtained by the
        // expansion above must not reach this one.
        const QByteArray unattended
                = expandTemplateBytes(templateBytes, source, TemplateSource::AsStored);
        QVERIFY2(!unattended.contains("For Bob only"), unattended.constData());
        // Neither expansion may have opened a box, since an unattended answer has nobody to close
        // it.
        QVERIFY(boxes.noneAsked());
    }

    // A template written by hand, as users keep them, expanded for a reply.
    void goldenReply()
    {
        // Fixes the zone, so that dates in the stored result do not depend on the machine running
        // the test.
        const TimeZoneOverride zone("UTC");
        new Identity(u"Ann Example"_s, u"ann@example.org"_s, QString(), QString(), QString(),
                     Identity::Primary, 0, 0, QString(), QString(), 0);
        const GoldenCase golden(u"outgoing/data/templates"_s, u"reply"_s);
        QFile source(golden.directory() + u"/source.eml"_s);
        QVERIFY(source.open(QIODevice::ReadOnly));
        // The case's input is the template and source.eml the message it answers; the result is
        // compared with the stored golden output.
        QUILLOMAR_COMPARE_GOLDEN(golden, expandTemplateBytes(golden.input(), Message(source.readAll())));
    }
};

QUILLOMAR_TEST_MAIN(TestTemplateMacros)
#include "tst_TemplateMacros.moc"
