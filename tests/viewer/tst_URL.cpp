// The URL handler: what each scheme leads to, how a mail link becomes the
// header block of a new message, and what reaches the desktop.
#include "viewer/URL.h"

#include "app/Config.h"
#include "app/ShellUtils.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/DeferredURL.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

// Lets a QTest data column carry the enum, since columns store their values by meta type. It has
// to stand outside the unnamed namespace and before the first use of the type.
Q_DECLARE_METATYPE(URL::Action)

namespace {

// The header block parseMailto gives for these values.
QString block(const QString &to, const QString &cc, const QString &bcc, const QString &subject,
              const QString &body)
{
    return u"To: "_s + to + u"\nCc: "_s + cc + u"\nBcc: "_s + bcc + u"\nSubject: "_s + subject
            + u"\n\n"_s + body;
}

} // namespace

// URL works through replaceable functions in shared state: the opener for the desktop, the window
// callbacks and the description prompt. init puts in an opener that just notes links, cases add
// the callbacks they need, and cleanup takes them out again. The last case goes past all this and
// reaches real desktop services through a separate program.
class TestURL : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mailtoSplitsThenDecodes_data();
    void mailtoSplitsThenDecodes();
    void schemeDecides_data();
    void schemeDecides();
    void messageIdOfLink_data();
    void messageIdOfLink();
    void mailLinksReachTheComposerUndecoded_data();
    void mailLinksReachTheComposerUndecoded();
    void webLinksReachTheDesktopAsUtf8();
    void otherSchemesAskFirst_data();
    void otherSchemesAskFirst();
    void desktopFailureWarns();
    void messageFilesOpenOthersAreLeftAlone();
    void shiftKeepsTheLinkForLater();
    void webLinksReachTheSystemHandler();

private:
    QList<QUrl> m_opened;
    // What the opener put in by init returns; false plays a desktop with no program for the link.
    bool m_openerWorks = true;
};

void TestURL::init()
{
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    DeferredURL::all().clear();
    m_opened.clear();
    m_openerWorks = true;
    setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return m_openerWorks;
    });
}

// The callbacks refer to local variables of the finished case and the opener to this object. Left
// in place, they would let a later call write through dead references.
void TestURL::cleanup()
{
    setUrlOpener(nullptr);
    URL::windows() = URL::Windows();
    URL::setDescriptionPrompt(nullptr);
}

void TestURL::mailtoSplitsThenDecodes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("parsed");
    // The examples of RFC 6068, section 6.
    QTest::newRow("address only") << u"mailto:chris@example.com"_s
                                  << block(u"chris@example.com"_s, {}, {}, {}, {});
    QTest::newRow("subject") << u"mailto:infobot@example.com?subject=current-issue"_s
                             << block(u"infobot@example.com"_s, {}, {}, u"current-issue"_s, {});
    // The encoded CR LF pair turns into one LF in the body, and the body gets a closing LF of its
    // own.
    QTest::newRow("body with an encoded line break")
            << u"mailto:infobot@example.com?body=send%20current-issue%0D%0Asend%20index"_s
            << block(u"infobot@example.com"_s, {}, {}, {}, u"send current-issue\nsend index\n"_s);
    QTest::newRow("other header ignored")
            << u"mailto:list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E"_s
            << block(u"list@example.org"_s, {}, {}, {}, {});
    QTest::newRow("cc and body") << u"mailto:joe@example.com?cc=bob@example.com&body=hello"_s
                                 << block(u"joe@example.com"_s, u"bob@example.com"_s, {}, {},
                                          u"hello\n"_s);
    QTest::newRow("to in the query only")
            << u"mailto:?to=joe@example.com&cc=bob@example.com&body=hello"_s
            << block(u"joe@example.com"_s, u"bob@example.com"_s, {}, {}, u"hello\n"_s);
    QTest::newRow("encoded percent in the address")
            << u"mailto:gorby%25kremvax@example.com"_s
            << block(u"gorby%kremvax@example.com"_s, {}, {}, {}, {});
    // Decoded before the split, %26 would become a separator and cut the address after Mike.
    QTest::newRow("encoded ampersand in the address")
            << u"mailto:Mike%26family@example.org"_s
            << block(u"Mike&family@example.org"_s, {}, {}, {}, {});
    // Three escaped bytes make one character here, such as E3 83 9D for U+30DD, so the bytes have
    // to be gathered before they are decoded as UTF-8.
    QTest::newRow("UTF-8 subject")
            << u"mailto:user@example.org?subject=%E3%83%9D%E3%83%BC%E3%83%88%E3%83%A9%E3%83%B3%E3%83%89"_s
            << block(u"user@example.org"_s, {}, {}, u"\u30dd\u30fc\u30c8\u30e9\u30f3\u30c9"_s, {});
    QTest::newRow("non-ASCII address as written")
            << u"mailto:user@%E7%B4%8D%E8%B1%86.example.org?subject=Test&body=NATTO"_s
            << block(u"user@\u7d0d\u8c46.example.org"_s, {}, {}, u"Test"_s, u"NATTO\n"_s);
    // The query is split before anything is decoded.
    QTest::newRow("encoded ampersand stays in its value")
            << u"mailto:a@example.org?subject=Tom%26Jerry&body=x%3Dy"_s
            << block(u"a@example.org"_s, {}, {}, u"Tom&Jerry"_s, u"x=y\n"_s);
    // In header values the decoded CR and LF are dropped, with no space in their place. Hi and
    // Bcc: thus run together on the Subject line, while %20 still gives the space after the colon,
    // and the Bcc line stays empty.
    QTest::newRow("encoded line break cannot add a header")
            << u"mailto:a@example.org?subject=Hi%0D%0ABcc:%20spy@example.net"_s
            << block(u"a@example.org"_s, {}, {}, u"HiBcc: spy@example.net"_s, {});
    // Covers all three address fields. The address before the question mark loses its %0A, the to
    // value is appended after a comma and a space, and its would-be From line becomes the tail of
    // that address.
    QTest::newRow("line breaks dropped from every address list")
            << u"mailto:a@example.org%0A?to=b@example.org%0D%0AFrom:x&cc=c%0D@example.org&bcc=d%0A@example.org"_s
            << block(u"a@example.org, b@example.orgFrom:x"_s, u"c@example.org"_s,
                     u"d@example.org"_s, {}, {});
    QTest::newRow("unknown and sending headers ignored")
            << u"mailto:a@example.org?from=boss@example.org&X-Tovrel-Sign=1&reply-to=x@y&subject=s"_s
            << block(u"a@example.org"_s, {}, {}, u"s"_s, {});
    QTest::newRow("several to and cc, names in capitals")
            << u"mailto:?TO=a@example.org&to=b@example.org&Cc=c@example.org&Subject=S"_s
            << block(u"a@example.org, b@example.org"_s, u"c@example.org"_s, {}, u"S"_s, {});
    // Repeated fields differ in kind: a later subject replaces the earlier one, while body pieces
    // add up, each closed with LF.
    QTest::newRow("last subject wins, every body piece a line")
            << u"mailto:a@example.org?subject=one&body=first&subject=two&body=second"_s
            << block(u"a@example.org"_s, {}, {}, u"two"_s, u"first\nsecond\n"_s);
    // A bare ampersand also ends the address when no question mark came first, unlike the encoded
    // one in Mike%26family.
    QTest::newRow("ampersand without a question mark")
            << u"mailto:a@example.org&subject=Hi"_s
            << block(u"a@example.org"_s, {}, {}, u"Hi"_s, {});
    // A name with no equals sign counts as an empty value, and the empty piece between the two
    // ampersands is passed over.
    QTest::newRow("pieces without a value and empty pieces")
            << u"mailto:a@example.org?subject&&body=x"_s
            << block(u"a@example.org"_s, {}, {}, {}, u"x\n"_s);
    // Form encoding, where a plus means a space, does not apply to mail links; otherwise the
    // address would lose its plus and 1+1 would arrive as 1 1.
    QTest::newRow("plus stays a plus") << u"mailto:a+tag@example.org?subject=1+1"_s
                                       << block(u"a+tag@example.org"_s, {}, {}, u"1+1"_s, {});
    // E9 on its own is not valid UTF-8, so the value is read as Latin-1, where E9 is U+00E9.
    QTest::newRow("old Latin-1 link") << u"mailto:a@example.org?subject=caf%E9"_s
                                      << block(u"a@example.org"_s, {}, {}, u"caf\u00e9"_s, {});
    QTest::newRow("scheme in capitals")
            << u"MAILTO:a@example.org"_s << block(u"a@example.org"_s, {}, {}, {}, {});
}

void TestURL::mailtoSplitsThenDecodes()
{
    QFETCH(QString, url);
    QFETCH(QString, parsed);
    QCOMPARE(URL::parseMailto(url), parsed);
    // Whatever the link holds, the block has its four header lines and
    // then the empty line.
    const QStringList lines = URL::parseMailto(url).split(u'\n');
    // Splitting at LF puts To, Cc, Bcc and Subject at 0 to 3 and the empty line at 4. A line break
    // that slipped into a header value would push a header into place 4 and fail the check. The
    // size is tested first because at() needs a valid index.
    QVERIFY(lines.size() >= 5);
    QCOMPARE(lines.at(4), QString());
}

void TestURL::schemeDecides_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<URL::Action>("action");
    using A = URL::Action;
    QTest::newRow("message file in capitals")
            << u"file:///tmp/Saved.EML"_s << false << A::MessageFile;
    QTest::newRow("news file") << u"file:///tmp/a.nws"_s << false << A::MessageFile;
    QTest::newRow("other file") << u"file:///tmp/a.txt"_s << false << A::IgnoredFile;
    // A desktop launcher can start a program, so this file must not reach the opener.
    QTest::newRow("launcher file") << u"FILE:///tmp/run.desktop"_s << false << A::IgnoredFile;
    QTest::newRow("file with Shift") << u"file:///tmp/a.txt"_s << true << A::IgnoredFile;
    QTest::newRow("mailto") << u"mailto:a@example.org"_s << false << A::Compose;
    QTest::newRow("mailto with Shift still composes")
            << u"MailTo:a@example.org"_s << true << A::Compose;
    QTest::newRow("own scheme") << u"tovrel:a@example.org"_s << false << A::Compose;
    // Without Shift the same text is an address to write to; with Shift it is taken as a message
    // id.
    QTest::newRow("own scheme with Shift") << u"tovrel:a@example.org"_s << true << A::MessageId;
    QTest::newRow("news") << u"news:id@example.org"_s << false << A::MessageId;
    QTest::newRow("nntp with Shift") << u"NNTP://id@example.org"_s << true << A::MessageId;
    QTest::newRow("http") << u"http://example.org/"_s << false << A::OpenAtOnce;
    QTest::newRow("https in capitals") << u"HTTPS://example.org/"_s << false << A::OpenAtOnce;
    QTest::newRow("ftp") << u"ftp://ftp.example.org/pub"_s << false << A::OpenAtOnce;
    QTest::newRow("web link with Shift") << u"http://example.org/"_s << true << A::Defer;
    // Keeping a link opens nothing, so Shift comes before the question an unknown scheme would
    // otherwise bring.
    QTest::newRow("unknown scheme with Shift") << u"smb://host/share"_s << true << A::Defer;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false << A::AskFirst;
    QTest::newRow("data") << u"data:text/html,<b>x</b>"_s << false << A::AskFirst;
    // The scheme is compared as a whole: httpx begins with http and ftps with ftp, yet both fall
    // to the question.
    QTest::newRow("look-alike of http") << u"httpx://example.org/"_s << false << A::AskFirst;
    QTest::newRow("ftps") << u"ftps://example.org/"_s << false << A::AskFirst;
    QTest::newRow("network share") << u"smb://host/share/setup.exe"_s << false << A::AskFirst;
    QTest::newRow("no scheme") << u"example.org"_s << false << A::AskFirst;
}

void TestURL::schemeDecides()
{
    QFETCH(QString, url);
    QFETCH(bool, shift);
    QFETCH(URL::Action, action);
    QCOMPARE(URL::actionFor(url, shift), action);
}

void TestURL::messageIdOfLink_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("id");
    QTest::newRow("news") << u"news:abc.1@example.org"_s << u"abc.1@example.org"_s;
    // Dots after a link in running text usually end the sentence and are not part of the id.
    QTest::newRow("trailing dots go") << u"news:abc@example.org..."_s << u"abc@example.org"_s;
    QTest::newRow("slashes after the scheme")
            << u"nntp://abc@example.org"_s << u"abc@example.org"_s;
    QTest::newRow("own scheme, encoded") << u"tovrel:a%40b.example"_s << u"a@b.example"_s;
    QTest::newRow("brackets kept") << u"news:%3Cx@y%3E"_s << u"<x@y>"_s;
}

void TestURL::messageIdOfLink()
{
    QFETCH(QString, url);
    QFETCH(QString, id);
    QCOMPARE(URL::messageIdOf(url), id);
}

void TestURL::mailLinksReachTheComposerUndecoded_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("mailto");
    // The text passes on as it came, because parseMailto needs the escapes: with %26 already
    // decoded the subject would end after Tom, and a decoded line break could no longer be told
    // from a real one.
    QTest::newRow("mailto") << u"mailto:a@example.org?subject=Tom%26Jerry%0D%0ABcc:x"_s
                            << u"mailto:a@example.org?subject=Tom%26Jerry%0D%0ABcc:x"_s;
    QTest::newRow("slashes dropped") << u"mailto://a@example.org"_s << u"mailto:a@example.org"_s;
    QTest::newRow("own scheme") << u"tovrel:a@example.org"_s << u"mailto:a@example.org"_s;
}

void TestURL::mailLinksReachTheComposerUndecoded()
{
    QFETCH(QString, url);
    QFETCH(QString, mailto);
    QStringList composed;
    QStringList attached;
    URL::windows().compose = [&](const QString &text, const QStringList &files, QWidget *) {
        composed << text;
        attached = files;
    };
    // The second path has spaces around it, which must come through: launch hands the list on as
    // it is, without trimming.
    const QStringList files{u"/tmp/one.pdf"_s, u" /tmp/two.png "_s};
    QVERIFY(URL::launch(url, files));
    QCOMPARE(composed, QStringList{mailto});
    QCOMPARE(attached, files);
    QVERIFY(m_opened.isEmpty());
    // What the composer's set-up reads from it.
    QVERIFY(!URL::parseMailto(mailto).contains(u"\nBcc: x"_s));
}

void TestURL::webLinksReachTheDesktopAsUtf8()
{
    MessageBoxRecorder boxes;
    // The sharp s becomes C3 9F and the euro sign E2 82 AC, both UTF-8. The %2F stays as it is;
    // decoding it to a slash would alter the link.
    QVERIFY(URL::open(u"http://example.org/stra\u00dfe?q=\u20ac&x=%2F"_s));
    QVERIFY(URL::open(u"https://\u00fcber.example/"_s));
    QVERIFY(URL::open(u"ftp://ftp.example.org/pub/file.txt"_s));
    QVERIFY(boxes.noneAsked());
    QCOMPARE(m_opened.size(), 3);
    QCOMPARE(m_opened.at(0).toString(QUrl::FullyEncoded),
             u"http://example.org/stra%C3%9Fe?q=%E2%82%AC&x=%2F"_s);
    // A non-ASCII host travels in its ASCII (punycode) form.
    QCOMPARE(m_opened.at(1).host(QUrl::FullyEncoded), u"xn--ber-goa.example"_s);
    QCOMPARE(m_opened.at(2).scheme(), u"ftp"_s);
}

void TestURL::otherSchemesAskFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    // The answers are button numbers: 1 agrees, 2 refuses, and 0 is the box closed without a
    // choice.
    QTest::newRow("refused") << 2 << false;
    QTest::newRow("closed") << 0 << false;
    QTest::newRow("agreed") << 1 << true;
}

void TestURL::otherSchemesAskFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, opened);
    MessageBoxRecorder boxes;
    boxes.queueAnswer(answer);
    QCOMPARE(URL::open(u"smb://host/share/setup.exe"_s), opened);
    QCOMPARE(boxes.requests().size(), 1);
    QVERIFY(boxes.requests().first().text.contains(u"smb://host/share/setup.exe"_s));
    // Refusing is the default, so pressing Return without reading opens nothing.
    QCOMPARE(boxes.requests().first().defaultButton, 2);
    QCOMPARE(m_opened.size(), opened ? 1 : 0);
}

void TestURL::desktopFailureWarns()
{
    // The opener is still there but reports failure; open passes this on as false and names the
    // link in a warning.
    m_openerWorks = false;
    MessageBoxRecorder boxes;
    QVERIFY(!URL::open(u"https://example.org/x"_s));
    QCOMPARE(
            boxes.texts(),
            QStringList{
                    u"Unable to find an application to handle this URL.\n\nhttps://example.org/x"_s});
}

void TestURL::messageFilesOpenOthersAreLeftAlone()
{
    QStringList files;
    URL::windows().openMessageFile = [&files](const QString &path) { files << path; };
    MessageBoxRecorder boxes;
    // The callback gets a local path, not a URL, so %20 has become a space.
    QVERIFY(URL::open(u"file:///tmp/dir/Saved%20copy.EML"_s));
    // An ignored file counts as handled: open returns true although neither a callback, the opener
    // nor a question follows.
    QVERIFY(URL::open(u"file:///tmp/notes.txt"_s));
    QVERIFY(URL::open(u"file:///tmp/run.desktop"_s));
    QCOMPARE(files, QStringList{u"/tmp/dir/Saved copy.EML"_s});
    QVERIFY(m_opened.isEmpty());
    QVERIFY(boxes.noneAsked());
}

void TestURL::shiftKeepsTheLinkForLater()
{
    QStringList titles;
    URL::setDescriptionPrompt([&titles](const QString &title, QWidget *) {
        titles << title;
        return u"for later"_s;
    });
    QStringList composed;
    URL::windows().compose = [&composed](const QString &text, const QStringList &, QWidget *) {
        composed << text;
    };
    // open takes the Shift state from the event it is given, so a key event built here is enough
    // and nothing needs to be sent to a widget.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier);
    QVERIFY(URL::open(u"http://example.org/later"_s, nullptr, nullptr, &shift));
    // Shift makes no difference to a mail link: it goes to the composer, which is why just one
    // title and one kept link are expected.
    QVERIFY(URL::open(u"mailto:a@example.org"_s, nullptr, nullptr, &shift));
    QCOMPARE(titles, QStringList{u"Save 'http://example.org/later'"_s});
    QCOMPARE(DeferredURL::all().size(), 1);
    QCOMPARE(DeferredURL::all().first().url, u"http://example.org/later"_s);
    QCOMPARE(DeferredURL::all().first().description, u"for later"_s);
    QVERIFY(DeferredURL::changed());
    QCOMPARE(composed, QStringList{u"mailto:a@example.org"_s});
    QVERIFY(m_opened.isEmpty());
}

// Once for real: on a display (Xvfb here), the platform's desktop services
// hand the link to xdg-open, which with no desktop session runs the handler
// registered for the scheme: a script of the test's, registered with
// xdg-mime in the private XDG folders. The offscreen platform the tests run
// on has no such services, so a helper program opens the link.
void TestURL::webLinksReachTheSystemHandler()
{
    const QString xdgMime = QStandardPaths::findExecutable(u"xdg-mime"_s);
    QVERIFY2(!xdgMime.isEmpty() && !QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty(),
             "xdg-open and xdg-mime are missing (apt install xdg-utils)");
    const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is missing (apt install xvfb)");
    const QString base = TestEnvironment::base();
    const QString received = base + u"/handler-received"_s;
    const QString script = base + u"/handler.sh"_s;
    QFile scriptFile(script);
    QVERIFY(scriptFile.open(QIODevice::WriteOnly));
    // The script appends its first argument and a line end to the received file, so a second call
    // would show as a second line. The desktop entry's %u makes the link that first argument.
    scriptFile.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(received)
                     + "'\n");
    // Closing writes out the buffer, and Linux refuses to run a program file that is still open
    // for writing.
    scriptFile.close();
    QVERIFY(scriptFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + u"/applications"_s;
    QVERIFY(QDir().mkpath(applications));
    QFile desktopFile(applications + u"/quillomar-test-handler.desktop"_s);
    QVERIFY(desktopFile.open(QIODevice::WriteOnly));
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Test handler\nExec="
                      + QFile::encodeName(script)
                      + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    desktopFile.close();
    for (const QString &scheme : {u"http"_s, u"https"_s}) {
        QCOMPARE(QProcess::execute(xdgMime, {u"default"_s, u"quillomar-test-handler.desktop"_s,
                                             u"x-scheme-handler/"_s + scheme}),
                 0);
    }

    // A display of our own: Xvfb names the one it took on the descriptor.
    QProcess server;
    // Descriptor 1 is standard output; keeping it apart from the error output means the line read
    // below is the display number and not a message.
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(xvfb, {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-screen"_s,
                        u"0"_s, u"640x480x24"_s});
    // A failed check returns from the function at once, so a guard stops the server. Declared
    // after server, it runs before the QProcess is destroyed; it asks the server to end and kills
    // it after five seconds.
    const auto stop = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    });
    QVERIFY2(server.waitForStarted(10000), qPrintable(server.errorString()));
    // Waits for a whole line, so that a number of two digits is not read halfway; the macro keeps
    // the event loop running meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 20000);
    const QByteArray display = server.readLine().trimmed();
    QVERIFY2(!display.isEmpty(), server.readAllStandardError().constData());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdg-open looks at variables like these to choose a desktop's own opener or a browser, which
    // could go past the handler registered above.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // A line reading 1 gives the display :1. The platform set next replaces whatever the tests'
    // own environment passes on.
    environment.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(display));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess opener;
    opener.setProcessEnvironment(environment);
    opener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    opener.start(QStringLiteral(QUILLOMAR_TEST_HELPERS "/open_link"),
                 {u"https://example.org/stra\u00dfe?q=a&r=%2F#top"_s});
    QVERIFY(opener.waitForFinished(60000));
    QCOMPARE(opener.exitStatus(), QProcess::NormalExit);
    QCOMPARE(opener.exitCode(), 0);
    QFile result(received);
    // The opener may exit before the handler script has run, so the file is awaited rather than
    // read at once.
    QTRY_VERIFY_WITH_TIMEOUT(result.exists() && result.size() > 0, 20000);
    QVERIFY(result.open(QIODevice::ReadOnly));
    // Exactly one line is expected: the sharp s in UTF-8 escapes, the %2F and the fragment
    // untouched, and the line end that printf adds.
    QCOMPARE(result.readAll(), QByteArray("https://example.org/stra%C3%9Fe?q=a&r=%2F#top\n"));
}

QUILLOMAR_TEST_MAIN(TestURL)
#include "tst_URL.moc"
