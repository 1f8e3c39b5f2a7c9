// How the viewer puts a message on screen: which part and which view, the
// source, the images a part refers to, cross-posted copies, read receipts,
// PGP, the keys of the views, the options, and real-world messages.
#include "viewer/MsgViewer.h"
#include "viewer/MsgSourceBrowser.h"
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgViewHeader.h"

#include "accounts/Account.h"
#include "accounts/AccountMessageLookups.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "folders/GroupListView.h"
#include "folders/GroupViewer.h"
#include "mainwindow/MainWindow.h"
#include "message/Message.h"
#include "message/PGP.h"
#include "program/WindowStoreObserver.h"
#include "store/Group.h"
#include "support/Corpora.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/kQTabWidget.h"

#include "../message/GnuPGHome.h"

#include <QDateTime>
#include <QDirIterator>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QImage>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray mail(const QByteArray &subject, const QByteArray &body,
                const QByteArray &extraHeaders = QByteArray(),
                const QByteArray &to = "Bob <bob@example.org>")
{
    return "From: Ann Example <ann@example.org>\nTo: " + to + "\nSubject: " + subject
            + "\nDate: Mon, 14 Dec 2026 10:00:00 +0000\nMessage-ID: <" + subject.toHex()
            + "@example.org>\n" + extraHeaders + "\n" + body;
}

// A 1x1 PNG.
QByteArray pixel()
{
    // Tests compare what the viewer holds with QImage::fromData() of these bytes, so the data has
    // to stay a picture that Qt can decode.
    return QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5E"
            "rkJggg==");
}

// The parts count from 1 in the order written: 1 is the plain text, 2 the HTML. The wording
// differs ("Plain words", "Rich words"), so the visible text tells which part was chosen.
QByteArray alternative()
{
    return mail("alt", "--B\nContent-Type: text/plain; charset=us-ascii\n\nPlain words\n"
                       "> quoted\n--B\nContent-Type: text/html; charset=us-ascii\n\n"
                       "<html><body><p>Rich <b>words</b></p></body></html>\n--B--\n",
                "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"B\"\n");
}

// Part 1 text, 2 an image known by a Content-ID, 3 an image with its own
// Content-ID "_2-lookalike", 4 one known by a Content-Location.
QByteArray related()
{
    // The same picture serves as part 2 and part 4, so those two differ only in how they are
    // named. Part 3 holds bytes that are no complete picture, which gives
    // requestImageFindsTheParts() a part that is found but does not decode.
    const QByteArray png = pixel().toBase64();
    return mail("related",
                "--R\nContent-Type: text/html\n\n<img src=\"cid:logo@x\">\n"
                "--R\nContent-Type: image/png\nContent-ID: <logo@x>\n"
                "Content-Transfer-Encoding: base64\n\n"
                        + png
                        + "\n--R\nContent-Type: image/gif\nContent-ID: <other@x>\n\nGIF89a-three\n"
                          "--R\nContent-Type: image/png\n"
                          "Content-Location: http://example.org/four.png\n"
                          "Content-Transfer-Encoding: base64\n\n"
                        + png + "\n--R--\n",
                "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"R\"\n");
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls init() and cleanup()
// around each row of each test. What a test leaves in the store, the configuration or the members
// below is therefore dealt with there; only m_gpg is meant to live from one test to the next. Most
// tests build a MsgViewer of their own, while those that need a message list go through
// openInbox().
class TestMsgViewerDisplay : public QObject
{
    Q_OBJECT

private:
    // Declared before m_window, so it is destroyed after the window should one still be open when
    // the test object goes away.
    WindowStoreObserver m_observer;
    // Set by openInbox() alone and null in the other tests. list() dereferences it without a
    // check.
    std::unique_ptr<MainWindow> m_window;
    // The owner of the mailbox. Its address is the default recipient in mail(), which the read
    // receipt rows rely on when they tell mail to Bob from a blind copy or from a request to
    // himself.
    std::unique_ptr<Identity> m_bob;
    // A plain pointer that is never deleted here: cleanup() calls Account::clearAll() and then
    // sets it to null.
    Account *m_smtp = nullptr;
    // Article numbers in the order the texts were given to openInbox(), so index 0 is the oldest
    // message. Tests compare with these and not with fixed numbers.
    QList<int> m_articles;

    // Looks at the tab that is current at the time of the call, so the result changes with the
    // tab. Call it only after openInbox() has made the window.
    GroupViewer *list() const
    {
        return MainWindow::pageList(m_window->tabWidget()->currentWidget());
    }
    // A main window showing the inbox with these messages, oldest first.
    bool openInbox(const QList<QByteArray> &texts);
    // Goes through the Message class, unlike storeCopy(), and uses the inbox when no group is
    // given. The result is the article number; openInbox() takes zero or less as a failure.
    int store(const QByteArray &text, Group *group = nullptr)
    {
        return (group ? group : Group::inbox())->storeMessage(Message(text));
    }
    // An article stored as it is. The store keeps one complete copy of a
    // news article; a group fetched as headers only holds a copy of its own.
    static int storeCopy(Group *group, const QByteArray &text, bool headersOnly = false)
    {
        return group->storeRawMessage(text, headersOnly, nullptr, 0, 0);
    }
    // The text of the plain view shown apart as not covered by a signature.
    static QStringList linesShownApart(MsgViewer &viewer);
    // The PGP engine on a home where Ann (the sender of mail()) and Bob have
    // keys, made once for the whole run; null without gpg.
    PGP *annAndBobKeys();
    // Outlives cleanup(), so the slow making of keys happens once. pgpMessagesShowTheirState()
    // does not use it and makes a home of its own.
    std::unique_ptr<GnuPGHome> m_gpg;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void choosesThePartAndTheView_data();
    void choosesThePartAndTheView();
    void sourceModeShowsTheBytes();
    void requestImageFindsTheParts_data();
    void requestImageFindsTheParts();
    void crossPostedCopiesAreMarkedRead_data();
    void crossPostedCopiesAreMarkedRead();
    void xrefPiecesAreReadCarefully();
    void readReceipts_data();
    void readReceipts();
    void viewMessageFollowsTheRequest();
    void keysPageAndNavigate();
    void optionsRecolourEveryViewer();
    void pgpMessagesShowTheirState();
    void shownTextMatchesTheSignature_data();
    void shownTextMatchesTheSignature();
    void realWorldMessagesDisplay_data();
    void realWorldMessagesDisplay();
    void quotedReplyPicture();
    void newsletterAndSourcePictures();
};

void TestMsgViewerDisplay::initTestCase()
{
    installAccountMessageLookups();
}

void TestMsgViewerDisplay::init()
{
    // The store comes first because everything after it, and every test, works on the fresh one.
    // If this fails, Qt Test does not run the test itself.
    QVERIFY(startFreshStore());
    // Tests change options such as DisplayPlainText, ASCIIRawDisplay or the reading colours and
    // mostly leave them changed. The reset here keeps one row from deciding the outcome of the
    // next.
    resetConfigDefaults();
    Account::clearAll();
    Identity::clearAll();
    m_bob = std::make_unique<Identity>(u"Bob"_s, u"bob@example.org"_s, QString(), QString(),
                                       QString(), Identity::Primary, 0, 0, QString(), QString(),
                                       0);
    // The account that receipts are queued for: readReceipts() compares the account id of the
    // outbox entry with this one. AutoSend is switched off below, so the host and port are only
    // there to complete the settings.
    AccountSettings settings;
    settings.name = u"send"_s;
    settings.type = Account::Smtp;
    settings.host = u"localhost"_s;
    settings.port = 1;
    m_smtp = new Account(settings);
    // Nothing leaves in these tests: the receipts wait in the outbox.
    setConfigBool(Cfg::AutoSend, false);
}

// A null result means that gpg is missing or that the keys could not be made, and the caller is
// expected to skip. The keys are made on the first successful call, but the home directory,
// lookups, option and prompt are set on every call, because init() and cleanup() undo parts of
// that between tests.
PGP *TestMsgViewerDisplay::annAndBobKeys()
{
    if (!GnuPGHome::gpgInstalled())
        return nullptr;
    if (!m_gpg) {
        m_gpg = std::make_unique<GnuPGHome>();
        // The tests stop at the first step that fails, and the whole home is then dropped. A home
        // with only one of the two keys is never kept, and the next call starts again from
        // nothing.
        if (!m_gpg->isValid()
            || m_gpg->generateKey(u"Ann Example"_s, u"ann@example.org"_s).isEmpty()
            || m_gpg->generateKey(u"Bob"_s, u"bob@example.org"_s).isEmpty()) {
            m_gpg.reset();
            return nullptr;
        }
    }
    // An engine that already exists is reused, which may be the one another test has set up.
    PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
    // Needed on each call and not just the first: pgpMessagesShowTheirState() points the same
    // engine at a temporary home that is gone once that test ends.
    pgp->setHomeDirectory(m_gpg->path());
    PGPIdentityLookups lookups;
    // The engine learns an identity's address only through this function. It dereferences its
    // argument, so it must not be called with a null identity.
    lookups.emailAddress = [](const Identity *identity) { return identity->address(); };
    PGP::setIdentityLookups(lookups);
    // init() has put the options back to their defaults, so this has to follow it in each test
    // that expects a signature state.
    setConfigBool(Cfg::VerifySigs, true);
    // Answers at once with a fixed passphrase, so no window opens that would wait for somebody to
    // type. cleanup() takes the prompt away again.
    PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
        *passphrase = u"unused"_s;
        return true;
    });
    return pgp;
}

void TestMsgViewerDisplay::cleanup()
{
    // Both callbacks are taken down even if the test never set them, so a test without PGP does
    // not inherit them from an earlier one.
    PGP::setIdentityLookups(PGPIdentityLookups());
    PGP::setPassphrasePrompt(nullptr);
    // The window goes while the accounts and Bob's identity still exist, so nothing in it has to
    // run after they are cleared. Resetting is harmless in tests that opened no window.
    m_window.reset();
    Account::clearAll();
    m_smtp = nullptr;
    m_bob.reset();
}

// Reports failure through its result because QVERIFY expands to a plain return and cannot be used
// in a function that returns bool. Callers wrap the call in QVERIFY instead.
bool TestMsgViewerDisplay::openInbox(const QList<QByteArray> &texts)
{
    m_articles.clear();
    Group *inbox = Group::inbox();
    int minute = 0;
    // The loop takes a copy because the text is changed before it is stored. The first message
    // gets 10:10:00, the second 10:11:00 and so on, which gives valid times for up to 50 messages.
    // A text without "10:00:00" keeps its own date, and one that has it in the body is changed
    // there too.
    for (QByteArray text : texts) {
        // One minute apart, so the list's order is the order given.
        text.replace("10:00:00", QByteArray("10:" + QByteArray::number(10 + minute++) + ":00"));
        const int article = store(text);
        if (article <= 0)
            return false;
        m_articles.append(article);
    }
    // Read messages have to stay in the list. Otherwise the count checked at the end could fall
    // short, and Left and Right in keysPageAndNavigate() could not reach the message marked as
    // read.
    inbox->setFlag(Group::ShowReadAndUnread, true);
    inbox->setSortOrder(u"M"_s);
    m_window = std::make_unique<MainWindow>();
    m_window->resize(900, 700);
    m_window->show();
    // Focus and key presses need a window that is really on screen, so the group is opened only
    // after this wait.
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    if (!m_window->showGroup(inbox, GroupViewer::AllMode))
        return false;
    // Opening the group is not proof that its rows arrived; the count is compared with the number
    // of texts so that a test does not start on a list that is only partly filled.
    return list() && list()->messageCount() == texts.size();
}

// The text of a view outside its shading (what it shows as covered), and in
// shaded the text inside it.
template<class View>
QString unshadedText(View *view, QString *shaded)
{
    // The raw text has one character for each position in the document, with paragraph ends kept
    // as separators, so cursor positions can be used as indexes into it directly.
    const QString raw = view->document()->toRawText();
    // One flag per character, so text lying in two overlapping selections is still counted once.
    // Every extra selection of the view counts as shading here, whatever its format.
    QList<bool> inside(raw.size(), false);
    for (const QTextEdit::ExtraSelection &selection : view->extraSelections()) {
        // The end of a selection is exclusive. The highest position a cursor can have equals the
        // length of the raw text, so the index stays inside the list even when the shading runs to
        // the end.
        for (int i = selection.cursor.selectionStart(); i < selection.cursor.selectionEnd(); ++i)
            inside[i] = true;
    }
    QString out;
    // With "abcd" and a selection from 1 to 3, the result is "ad" and shaded receives "bc". Text
    // is appended to shaded, which must not be null and should be empty on entry, as it is not
    // cleared here.
    for (qsizetype i = 0; i < raw.size(); ++i)
        (inside.at(i) ? *shaded : out) += raw.at(i);
    return out;
}

// Reads the plain view only, so it suits messages shown there. Qt puts a paragraph separator where
// the selected text has a line end, hence the split on it: one selection over two lines gives two
// entries. Without any selection the list is empty.
QStringList TestMsgViewerDisplay::linesShownApart(MsgViewer &viewer)
{
    QStringList lines;
    for (const QTextEdit::ExtraSelection &selection : viewer.sourceView()->extraSelections())
        lines += selection.cursor.selectedText().split(QChar::ParagraphSeparator);
    return lines;
}

// ---- which part, which view ------------------------------------------------------

void TestMsgViewerDisplay::choosesThePartAndTheView_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("preferPlain");
    QTest::addColumn<bool>("richView");
    QTest::addColumn<int>("part");
    QTest::addColumn<QString>("shown"); // contained in the visible view's text

    // Both alternative rows use the same message, so only the preference can make the difference
    // between part 2 in the rich view and part 1 in the plain one.
    QTest::newRow("alternative, HTML preferred: the HTML part in the rich view")
            << alternative() << false << true << 2 << u"Rich words"_s;
    QTest::newRow("alternative, plain preferred: the plain part in the plain view")
            << alternative() << true << false << 1 << u"Plain words\n> quoted"_s;
    // The preference chooses between parts that exist. With a single HTML part there is nothing
    // plain to choose, so part 1 is expected in the rich view.
    QTest::newRow("HTML only: rich view even when plain is preferred")
            << mail("html", "<p>Only <i>HTML</i></p>\n",
                    "MIME-Version: 1.0\nContent-Type: text/html\n")
            << true << true << 1 << u"Only HTML"_s;
    QTest::newRow("plain text: plain view even when HTML is preferred")
            << mail("plain", "Hello <b>there</b>\n") << false << false << 1
            << u"Hello <b>there</b>"_s;
    // A picture has no text to look for, so the shown column is empty and the test checks the
    // image held by the rich view instead.
    QTest::newRow("an image alone: rich view through the viewer's own URL")
            << mail("image", pixel().toBase64() + "\n",
                    "MIME-Version: 1.0\nContent-Type: image/png\n"
                    "Content-Transfer-Encoding: base64\n")
            << false << true << 1 << QString();
    // Part 0 stands for no part being shown. The view still follows the preference, which is HTML
    // in this row, so the rich view is expected.
    QTest::newRow("nothing displayable: an empty view of the preferred kind")
            << mail("binary", "AAAA\n",
                    "MIME-Version: 1.0\nContent-Type: application/octet-stream\n"
                    "Content-Transfer-Encoding: base64\n")
            << false << true << 0 << QString();
}

// Each row stores its message, shows it through viewMessage() and checks the part number, the
// visible view and its text. The preference has to be set before the viewer is asked to show
// anything.
void TestMsgViewerDisplay::choosesThePartAndTheView()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, preferPlain);
    QFETCH(bool, richView);
    QFETCH(int, part);
    QFETCH(QString, shown);
    setConfigBool(Cfg::DisplayPlainText, preferPlain);
    const int article = store(text);
    MsgViewer viewer(nullptr, true, nullptr);
    QVERIFY(viewer.viewMessage(Group::inbox(), article));
    QVERIFY(viewer.shows());
    QCOMPARE(viewer.shownPart(), part);
    QCOMPARE(viewer.sourceVisible(), !richView);
    const QString visible = viewer.visibleText();
    // For rows with an empty shown column this holds for whatever text is visible, since every
    // string contains the empty one.
    QVERIFY2(visible.contains(shown), qPrintable(visible));
    // Markup never shows as tags in the rich view, and is never rendered
    // in the plain one.
    if (richView)
        QVERIFY2(!visible.contains(u"<p>"_s), qPrintable(visible));
    // Applies to the row with the lone picture. The viewer refers to part 1 by its own URL
    // "cid:_1", and the rich view's document must hold the decoded picture under exactly that
    // name.
    if (text.contains("image/png")) {
        const QVariant image = viewer.textView()->document()->resource(
                QTextDocument::ImageResource, QUrl(u"cid:_1"_s));
        QCOMPARE(qvariant_cast<QImage>(image), QImage::fromData(pixel()));
        // Two null images compare as equal, so without this line a picture that failed to decode
        // on both sides would pass.
        QVERIFY(!qvariant_cast<QImage>(image).isNull());
    }
}

void TestMsgViewerDisplay::sourceModeShowsTheBytes()
{
    // The first part has the two bytes c3 a9, one letter in UTF-8. The three displays must treat
    // them differently: two characters in the source, none in the ASCII source, and one letter in
    // the decoded part.
    const QByteArray text = mail("source", "--B\nContent-Type: text/plain; charset=utf-8\n\n"
                                           "caf\xc3\xa9 one\n--B\nContent-Type: text/plain\n\n"
                                           "two\n--B--\n",
                                 "MIME-Version: 1.0\nContent-Type: multipart/mixed; "
                                 "boundary=\"B\"\n");
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(text));
    // Moves away from the display part, part 1, so that the end of the test can tell a return to
    // the display part from a return to the part shown last.
    viewer.showPart(2, false);
    QCOMPARE(viewer.shownPart(), 2);
    QVERIFY(viewer.visibleText().startsWith(u"two"_s));

    viewer.toggleSourceView();
    QVERIFY(viewer.isSourceMode());
    // Source mode reports part 0, which stands for the message as a whole and not for one of its
    // parts.
    QCOMPARE(viewer.shownPart(), 0);
    QVERIFY(viewer.sourceVisible());
    // Byte for byte, as Latin-1.
    QCOMPARE(viewer.sourceView()->toPlainText(), QString::fromLatin1(text));

    setConfigBool(Cfg::ASCIIRawDisplay, true);
    // Fills the source view again under the new option; the text already on screen was made before
    // the option was set.
    viewer.showPart(0, false);
    const QString ascii = viewer.sourceView()->toPlainText();
    // Both bytes of the accented letter are left out and nothing takes their place, so "caf", the
    // two bytes and " one" become "caf one".
    QVERIFY(ascii.contains(u"caf one"_s));
    QVERIFY(std::all_of(ascii.cbegin(), ascii.cend(), [](QChar c) { return c.unicode() < 127; }));

    // Back from the source: the display part, not the part chosen before.
    viewer.toggleSourceView();
    QVERIFY(!viewer.isSourceMode());
    QCOMPARE(viewer.shownPart(), 1);
    QVERIFY(viewer.visibleText().startsWith(u"café one"_s));
}

// ---- images of parts -----------------------------------------------------------------

void TestMsgViewerDisplay::requestImageFindsTheParts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("part");

    // In this table the part column is the expected part number in related(), and 0 means that no
    // part answers to the URL.
    QTest::newRow("a Content-ID given without its angle brackets") << u"cid:logo@x"_s << 2;
    // Part 3 has the Content-ID other@x, so nothing but the number in the URL can lead to it.
    QTest::newRow("the viewer's own number beats a Content-ID") << u"cid:_3"_s << 3;
    QTest::newRow("a Content-ID, case of the scheme aside") << u"CID:other@x"_s << 3;
    QTest::newRow("a Content-Location") << u"http://example.org/four.png"_s << 4;
    QTest::newRow("an unknown Content-ID") << u"cid:nobody@x"_s << 0;
    // The message has four parts, so the number 9 must end in "not found" and not in an access
    // past the last part.
    QTest::newRow("an own number past the last part") << u"cid:_9"_s << 0;
    QTest::newRow("a local file is never read") << u"file:///etc/hostname"_s << 0;
    QTest::newRow("a remote image is not a part") << u"http://example.org/logo.png"_s << 0;
}

// Checks partForUrl() and requestImage() side by side, since a URL that leads to no part must also
// give no bytes, and one that does must give that part's decoded content.
void TestMsgViewerDisplay::requestImageFindsTheParts()
{
    QFETCH(QString, url);
    QFETCH(int, part);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(related()));
    QCOMPARE(viewer.partForUrl(QUrl(url)), part);
    const QByteArray bytes = viewer.requestImage(QUrl(url));
    if (part == 0) {
        // Null and not merely empty: a part that exists but has no content could give empty bytes,
        // and the two cases should stay apart.
        QVERIFY(bytes.isNull());
        return;
    }
    QCOMPARE(bytes, viewer.message().partData(part));
    QVERIFY(!bytes.isEmpty());
    // The rich view keeps the decoded image under the URL it asked with;
    // bytes that are no image add nothing (a broken-image mark shows).
    QImage shown = qvariant_cast<QImage>(
            viewer.textView()->document()->resource(QTextDocument::ImageResource, QUrl(url)));
    // When a picture cannot be decoded the rich view may hold its own mark instead. That is turned
    // into a null image, which is also what QImage::fromData() gives for bytes that are no image,
    // so the comparison below works for both kinds of part.
    if (MessageEdit::isPlaceholder(shown))
        shown = QImage();
    QCOMPARE(shown, QImage::fromData(bytes));
}

// ---- cross-posted copies --------------------------------------------------------------

void TestMsgViewerDisplay::crossPostedCopiesAreMarkedRead_data()
{
    QTest::addColumn<QString>("shownFrom"); // "news", "mail" or "loose"
    QTest::addColumn<bool>("copiesRead");
    QTest::newRow("an article in a newsgroup marks its copies") << u"news"_s << true;
    QTest::newRow("mail with an Xref line marks no news") << u"mail"_s << false;
    QTest::newRow("a loose file marks no news") << u"loose"_s << false;
}

void TestMsgViewerDisplay::crossPostedCopiesAreMarkedRead()
{
    QFETCH(QString, shownFrom);
    QFETCH(bool, copiesRead);
    auto *first = new Group(u"comp.first"_s, Group::NewsgroupType, nullptr);
    auto *second = new Group(u"comp.second"_s, Group::NewsgroupType, nullptr);
    // Stored before the cross-posted copy so that it takes number 1 in the second group and the
    // copy gets number 2. The Xref line below names both numbers.
    const int other = store(mail("another article", "x\n"), second);
    QCOMPARE(other, 1);
    // The Xref line names the copy in the second group and, as a number
    // handed out again would, another article there.
    const QByteArray article = mail("crossed", "Posted twice\n",
                                    "Newsgroups: comp.first,comp.second\n"
                                    "Xref: tovrel comp.first:1 comp.second:2 comp.second:1\n");
    // Stored as headers only, so the second group has a copy of its own while the complete article
    // is stored in the first group on the next line.
    QCOMPARE(storeCopy(second, article, true), 2);
    QCOMPARE(storeCopy(first, article), 1);

    MsgViewer viewer(nullptr, true, nullptr);
    if (shownFrom == u"news") {
        QVERIFY(viewer.viewMessage(first, 1));
        QVERIFY(first->isRead(1));
    } else if (shownFrom == u"mail") {
        // The text is the same, Xref line included; only the folder differs. That makes the kind
        // of folder the reason why the copy must stay unread.
        const int inInbox = store(article);
        QVERIFY(inInbox > 0);
        QVERIFY(viewer.viewMessage(Group::inbox(), inInbox));
    } else {
        // Shown without being stored, so the viewer has no group at all to connect the Xref line
        // with.
        viewer.displayMessage(Message(article));
    }
    QVERIFY(viewer.shows());
    QCOMPARE(second->isRead(2), copiesRead);
    // Only a copy of the same article is marked.
    QVERIFY(!second->isRead(other));
}

// Pieces of an Xref line that name nothing are skipped; a name is split
// at its last colon.
void TestMsgViewerDisplay::xrefPiecesAreReadCarefully()
{
    auto *first = new Group(u"comp.first"_s, Group::NewsgroupType, nullptr);
    auto *third = new Group(u"comp.third"_s, Group::NewsgroupType, nullptr);
    // Piece by piece: the double space gives an empty piece, "nocolon" has no number, alt.unknown
    // does not exist here, and comp.third:1 is the one valid entry. Split at its last colon,
    // "comp.third:junk:2" names a group "comp.third:junk", not article 2 of comp.third. "x3" is no
    // number, and the last entry has none.
    const QByteArray article = mail("hand-made", "x\n",
                                    "Xref: host  nocolon alt.unknown:7 comp.third:1 "
                                    "comp.third:junk:2 comp.third:x3 comp.third:\n");
    // Articles 1 to 3 must all exist. If 2 and 3 were missing, marking them by a careless reading
    // of "junk:2" or "x3" would leave no trace for the checks at the end.
    QCOMPARE(storeCopy(third, article, true), 1);
    QCOMPARE(storeCopy(third, mail("second", "x\n")), 2);
    QCOMPARE(storeCopy(third, mail("third", "x\n")), 3);
    MsgViewer viewer(nullptr, true, nullptr);
    QVERIFY(viewer.viewMessage(first, storeCopy(first, article)));
    QVERIFY(third->isRead(1));
    // Other articles, whatever the line says.
    QVERIFY(!third->isRead(2));
    QVERIFY(!third->isRead(3));
}

// ---- read receipts ------------------------------------------------------------------------

void TestMsgViewerDisplay::readReceipts_data()
{
    // As the rows use it, mode 0 never sends, 1 asks and 2 sends by itself where that is allowed.
    // An answer of 1 to 3 is the position of the button in the box (send, don't send, later), and
    // 0 is the box closed without a button.
    QTest::addColumn<int>("mode"); // SendReadReceipts
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<int>("answer"); // button queued for a question
    QTest::addColumn<bool>("tick"); // "Don't ask me this again"
    QTest::addColumn<int>("asked"); // questions over two displays
    QTest::addColumn<int>("queued"); // receipts in the outbox
    QTest::addColumn<bool>("settled");
    QTest::addColumn<int>("modeAfter");

    // The address asking for the receipt is the same as the Return-Path, which is the condition
    // for a receipt to go out unasked in mode 2.
    const QByteArray fromAnn = "Return-Path: <ann@example.org>\n"
                               "Disposition-Notification-To: Ann <ann@example.org>\n";
    const QByteArray bob = "Bob <bob@example.org>";
    QTest::newRow("asked: send") << 1 << fromAnn << bob << 1 << false << 1 << 1 << true << 1;
    // The tick box turns the answer into the new mode: sending with it gives mode 2, refusing with
    // it gives mode 0 in the next row.
    QTest::newRow("asked: send, and always from now on")
            << 1 << fromAnn << bob << 1 << true << 1 << 1 << true << 2;
    QTest::newRow("asked: don't send, and never ask again")
            << 1 << fromAnn << bob << 2 << true << 1 << 0 << true << 0;
    // "Later" settles nothing, so both displays ask and the tick has no effect on the mode, which
    // stays 1.
    QTest::newRow("asked: later, so asked again next time")
            << 1 << fromAnn << bob << 3 << true << 2 << 0 << false << 1;
    // Closing the box counts as a refusal: nothing is queued, the message is settled, and the
    // second display does not ask again.
    QTest::newRow("asked: box closed sends nothing")
            << 1 << fromAnn << bob << 0 << false << 1 << 0 << true << 1;
    QTest::newRow("never: settled without a question")
            << 0 << fromAnn << bob << 1 << false << 0 << 0 << true << 0;
    // The queued answer is "don't send". If a box did appear, the outbox would stay empty and the
    // row would fail, so the expected receipt shows that nobody was asked.
    QTest::newRow("always: to the Return-Path, unasked")
            << 2 << fromAnn << bob << 2 << false << 0 << 1 << true << 2;
    QTest::newRow("always: the domain's case does not matter")
            << 2
            << QByteArray("Return-Path: <ann@EXAMPLE.org>\nDisposition-Notification-To: "
                          "ann@example.org\n")
            << bob << 2 << false << 0 << 1 << true << 2;
    // Mode 2 falls back to asking when the receipt would go to another address than the
    // Return-Path. The answer "don't send" then settles the message while the mode itself stays 2.
    QTest::newRow("always: to another address than the Return-Path, asked")
            << 2
            << QByteArray("Return-Path: <ann@example.org>\nDisposition-Notification-To: "
                          "collector@elsewhere.example\n")
            << bob << 2 << false << 1 << 0 << true << 2;
    // Return-Receipt-To counts as a request as well. There is no Return-Path to compare it with,
    // so the viewer asks, and with "later" as the answer it asks on both displays.
    QTest::newRow("always: without a Return-Path, asked")
            << 2 << QByteArray("Return-Receipt-To: ann@example.org\n") << bob << 3 << false << 2
            << 0 << false << 2;
    // Bob's address is not among the recipients here, and that alone is enough for a question in
    // mode 2.
    QTest::newRow("always: a blind copy is asked about")
            << 2 << fromAnn << QByteArray("list@example.org") << 2 << false << 1 << 0 << true
            << 2;
    // No question and no receipt, yet the message is not marked as settled either, unlike in the
    // "never" row.
    QTest::newRow("a request to one's own address asks nothing")
            << 1
            << QByteArray("Return-Path: <bob@example.org>\n"
                          "Disposition-Notification-To: bob@example.org\n")
            << bob << 1 << false << 0 << 0 << false << 1;
    QTest::newRow("no request, no question") << 1 << QByteArray() << bob << 1 << false << 0 << 0
                                             << false << 1;
}

// Shows the message, then another one, then the first again, and counts questions, receipts and
// the settled mark after both displays.
void TestMsgViewerDisplay::readReceipts()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, to);
    QFETCH(int, answer);
    QFETCH(bool, tick);
    QFETCH(int, asked);
    QFETCH(int, queued);
    QFETCH(bool, settled);
    QFETCH(int, modeAfter);
    setConfigInt(Cfg::SendReadReceipts, mode);
    Group *inbox = Group::inbox();
    const int article = store(mail("receipt", "Please confirm\n", headers, to));
    // A second message is needed because asking for the message already on screen changes nothing.
    // Only going elsewhere and back makes a second display of the first.
    const int other = store(mail("other", "x\n"));
    MessageBoxRecorder boxes;
    // Two answers are queued since the "later" rows ask twice; in the other rows one or both
    // remain unused.
    boxes.queueAnswer(answer, tick);
    boxes.queueAnswer(answer, tick);

    MsgViewer viewer(nullptr, true, nullptr);
    QVERIFY(viewer.viewMessage(inbox, article));
    // The question waits until the display has returned.
    QCOMPARE(boxes.requests().size(), 0);
    // Runs the events waiting in the queue, and with them the question. Without this call the next
    // message would replace the first before anybody was asked.
    QCoreApplication::processEvents();
    QVERIFY(viewer.viewMessage(inbox, other));
    QCoreApplication::processEvents();
    QVERIFY(viewer.viewMessage(inbox, article));
    QCoreApplication::processEvents();
    // One display asked (or not); showing it again asks only when the
    // question is open.
    QCOMPARE(boxes.requests().size(), asked);
    if (asked > 0) {
        const QString text = boxes.texts().constFirst();
        QVERIFY2(text.startsWith(u"The sender of this message has requested a receipt to\n"_s),
                 qPrintable(text));
        // The order of the buttons matters: the answers in the table are positions in this list,
        // so 2 means "Don't Send Receipt".
        QCOMPARE(boxes.requests().constFirst().buttons,
                 (QStringList{u"&Send Receipt"_s, u"&Don't Send Receipt"_s, u"&Ask Me Later"_s}));
        QCOMPARE(boxes.requests().constFirst().checkBoxText, u"Don't ask me this again"_s);
    }
    // Each row starts with a fresh store, so the count is that of the receipts made here.
    QCOMPARE(Group::outbox()->messageCount(), queued);
    QCOMPARE(inbox->isReceiptAnswered(article), settled);
    QCOMPARE(configInt(Cfg::SendReadReceipts), modeAfter);
    if (queued) {
        const QList<int> numbers = Group::outbox()->allArticles();
        QCOMPARE(numbers.size(), 1);
        QCOMPARE(Group::outbox()->messageAccountId(numbers.constFirst()), m_smtp->id());
        // The entry is marked to leave no sent copy although sent mail already holds one, as the
        // count further down shows: the copy is filed when the receipt is queued.
        QVERIFY(Group::outbox()->isNoSentCopy(numbers.constFirst()));
        const Message receipt(Group::outbox(), numbers.constFirst());
        QVERIFY(receipt.to().contains(u"ann@example.org"_s));
        QVERIFY(receipt.subject().startsWith(u"Read receipt"_s));
        // The filed copy in the sent-mail folder.
        QCOMPARE(Group::sentMail()->messageCount(), 1);
    }
}

// ---- the request -----------------------------------------------------------------------------

void TestMsgViewerDisplay::viewMessageFollowsTheRequest()
{
    Group *inbox = Group::inbox();
    const int first = store(mail("first", "one\n"));
    const int second = store(mail("second", "two\n"));
    MsgViewer viewer(nullptr, true, nullptr);
    QVERIFY(viewer.viewMessage(inbox, first));
    QVERIFY(viewer.visibleText().startsWith(u"one"_s));
    // Asking for the shown message again changes nothing; with force the
    // store delivers it again.
    viewer.sourceView()->setPlainText(u"changed"_s);
    // The text put in by hand serves as a mark: if the viewer loaded the message again, "changed"
    // would be gone. The call still has to return true, since the message asked for is on screen.
    QVERIFY(viewer.viewMessage(inbox, first));
    QCOMPARE(viewer.visibleText(), u"changed"_s);
    QVERIFY(viewer.viewMessage(inbox, first, true));
    QVERIFY(viewer.visibleText().startsWith(u"one"_s));

    // A message that is not there: false, the old content stays, the
    // viewer names the request.
    QVERIFY(!viewer.viewMessage(inbox, 999));
    // After a failed request the number and the text belong to different messages: article() gives
    // 999 while the first message is still visible.
    QCOMPARE(viewer.article(), 999);
    QVERIFY(viewer.visibleText().startsWith(u"one"_s));

    // A failed request must not block the next one.
    QVERIFY(viewer.viewMessage(inbox, second));
    QVERIFY(viewer.visibleText().startsWith(u"two"_s));
    // No group and no article clear the viewer, a loose message too.
    viewer.displayMessage(Message(mail("loose", "three\n")));
    QVERIFY(viewer.shows());
    // The loose message came from no group, so group and number alone could make this request look
    // like nothing new. The viewer must still be emptied.
    QVERIFY(viewer.viewMessage(nullptr, 0));
    QVERIFY(!viewer.shows());
    QCOMPARE(viewer.visibleText(), QString());
}

// ---- keys ---------------------------------------------------------------------------------------

void TestMsgViewerDisplay::keysPageAndNavigate()
{
    QByteArray longBody;
    // Enough lines to fill several pages in a window 700 pixels high, which the Space test below
    // needs.
    for (int i = 0; i < 300; ++i)
        longBody += "Line " + QByteArray::number(i) + " of a long message\n";
    QVERIFY(openInbox({mail("a-long", longBody), mail("b", "short b\n"), mail("c", "short c\n"),
                       mail("d", "short d\n")}));
    Group *inbox = Group::inbox();
    // Marks c as read so that Space has something to skip. Messages b and d must stay unread until
    // the keys reach them.
    QVERIFY(inbox->setRead(m_articles.at(2), true));
    GroupViewer *feeding = list();
    MsgViewer *pane = m_window->messagePane();
    QVERIFY(pane);
    // A row shown in the pane leaves the keyboard with the list.
    QWidget *rows = feeding->list();
    m_window->activateWindow();
    rows->setFocus();
    // The window system may hand over the focus a little later, so this waits for it and does not
    // check just once.
    QTRY_VERIFY(rows->hasFocus());
    // The list is passed along as the source of the message; the keys pressed later in the pane
    // move through its rows.
    QVERIFY(pane->viewMessage(inbox, m_articles.at(0), false, feeding));
    QCOMPARE(pane->article(), m_articles.at(0));
    QVERIFY(rows->hasFocus());
    QWidget *view = pane->visibleView();
    view->setFocus();
    // The messages made by mail() here are plain text, so the plain view is the visible one and
    // its scroll bar shows the paging.
    QScrollBar *bar = pane->sourceView()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);

    // Space pages down and stays while there is more; at the end it moves
    // to the next unread message (c is read, so b, then d).
    int presses = 0;
    // The limit of 50 ends the loop if Space neither moves to the next message nor ever reaches
    // the end, so a fault gives a failed test and not an endless one.
    while (pane->article() == m_articles.at(0) && presses < 50) {
        const int before = bar->value();
        QTest::keyClick(view, Qt::Key_Space);
        ++presses;
        if (pane->article() == m_articles.at(0))
            QVERIFY(bar->value() > before);
    }
    // The last press is the one that leaves the message. At least three presses in all mean that
    // two or more of them turned pages first.
    QVERIFY2(presses > 2, qPrintable(QString::number(presses)));
    QCOMPARE(pane->article(), m_articles.at(1));
    // The visible view is fetched anew for each key because another message could be shown in the
    // other view. One press is enough here, as b fits on a single page and has nothing left to
    // scroll.
    QTest::keyClick(pane->visibleView(), Qt::Key_Space);
    QCOMPARE(pane->article(), m_articles.at(3));

    // Left and Right go through every message.
    QTest::keyClick(pane->visibleView(), Qt::Key_Left);
    // Unlike Space, Left stops at c although it has been read.
    QCOMPARE(pane->article(), m_articles.at(2));
    QTest::keyClick(pane->visibleView(), Qt::Key_Left);
    QCOMPARE(pane->article(), m_articles.at(1));
    QTest::keyClick(pane->visibleView(), Qt::Key_Right);
    QCOMPARE(pane->article(), m_articles.at(2));
    // Other keys are the view's own: nothing moves.
    QTest::keyClick(pane->visibleView(), Qt::Key_Down);
    QCOMPARE(pane->article(), m_articles.at(2));
}

// ---- options -----------------------------------------------------------------------------------

void TestMsgViewerDisplay::optionsRecolourEveryViewer()
{
    // The viewers are shown with different kinds of message, and the third has none, so the
    // refresh has to cope with an empty viewer and leave it empty.
    MsgViewer one(nullptr, true, nullptr);
    MsgViewer two(nullptr, false, nullptr);
    MsgViewer empty(nullptr, false, nullptr);
    one.displayMessage(Message(mail("one", "text\n")));
    two.displayMessage(Message(alternative()));
    setConfigInt(Cfg::ReadColourFG, 0x112233);
    setConfigInt(Cfg::ReadColourBG, 0xfedcba);
    // Setting the options does not reach viewers that already exist; this call passes the new
    // colours on to them.
    refreshMessageViewers();
    for (MsgViewer *viewer : {&one, &two}) {
        const QPalette palette = viewer->visibleView()->palette();
        // The option holds the colour as 0xRRGGBB: 0x112233 is red 11, green 22 and blue 33.
        QCOMPARE(palette.color(QPalette::Text), QColor(0x11, 0x22, 0x33));
        QCOMPARE(palette.color(QPalette::Base), QColor(0xfe, 0xdc, 0xba));
        // The messages must survive the refresh; a recoloured but emptied view would be a failure.
        QVERIFY(!viewer->visibleText().isEmpty());
    }
    QVERIFY(!empty.shows());
    // The viewer made with true as its second argument is passed over although it is the oldest,
    // and of the two made with false the earlier one is returned.
    QCOMPARE(MsgViewer::firstStandaloneViewer(), &two);
}

// ---- PGP -----------------------------------------------------------------------------------------

void TestMsgViewerDisplay::pgpMessagesShowTheirState()
{
    if (!GnuPGHome::gpgInstalled())
        QSKIP("gpg is not installed");
    // Gone when the test ends, while the engine may go on existing. That is why annAndBobKeys()
    // sets the home directory on every call.
    GnuPGHome home;
    QVERIFY(home.isValid());
    QVERIFY(!home.generateKey(u"Ann Example"_s, u"ann@example.org"_s).isEmpty());
    QVERIFY(!home.generateKey(u"Bob"_s, u"bob@example.org"_s).isEmpty());
    PGP *pgp = PGP::instance() ? PGP::instance() : createPGP();
    pgp->setHomeDirectory(home.path());
    PGPIdentityLookups lookups;
    lookups.emailAddress = [](const Identity *identity) { return identity->address(); };
    PGP::setIdentityLookups(lookups);
    // A failing QVERIFY leaves the function at once. The guard runs on that way out too.
    const auto restore = qScopeGuard([] { PGP::setIdentityLookups(PGPIdentityLookups()); });
    setConfigBool(Cfg::VerifySigs, true);
    PGP::setPassphrasePrompt([](const QString &, QWidget *, QString *passphrase) {
        *passphrase = u"unused"_s;
        return true;
    });
    const auto restorePrompt = qScopeGuard([] { PGP::setPassphrasePrompt(nullptr); });
    MessageBoxRecorder boxes;

    // Clear-signed by Ann, with a footer a list added after the signature.
    QByteArray text("Signed words.\n> quoted inside\n");
    // The signed block replaces the text in place, so the variable holds the signature lines as
    // well from here on.
    QVERIFY(pgp->clearSign(text, u"ann@example.org"_s, nullptr));
    const QByteArray signedMail = mail("signed", text + "\n-- \nFooter added later\n");
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(signedMail));
    // In this test state 2 goes with a good signature, and state 3, further down, with a signature
    // that no longer fits the text.
    QCOMPARE(viewer.message().pgpState(), 2);
    QVERIFY2(viewer.message().pgpStatus().startsWith(u"Good signature from Ann Example"_s),
             qPrintable(viewer.message().pgpStatus()));
    const QString shown = viewer.visibleText();
    QVERIFY2(shown.startsWith(u"Signed words.\n> quoted inside"_s), qPrintable(shown));
    // The lines of the signature block are left out of the display; just the words inside remain.
    QVERIFY(!shown.contains(u"BEGIN PGP"_s));
    // The footer stands apart; the signed lines do not.
    const QStringList apart = linesShownApart(viewer);
    QVERIFY2(apart.contains(u"Footer added later"_s), qPrintable(apart.join(u'|')));
    QVERIFY(!apart.contains(u"Signed words."_s));
    QVERIFY(!apart.contains(u"> quoted inside"_s));

    // A changed copy: the bad state, no box.
    QByteArray changed = signedMail;
    // One letter becomes a digit inside the signed lines while the signature stays as it was, so
    // the two no longer agree.
    changed.replace("Signed words", "Signed w0rds");
    viewer.displayMessage(Message(changed));
    QCOMPARE(viewer.message().pgpState(), 3);
    QVERIFY(!viewer.message().pgpStatus().startsWith(u"Good"_s));

    // Encrypted to Bob: shown decrypted.
    QByteArray secret = "Content-Type: text/plain; charset=utf-8\n\nFor Bob only\n";
    // The text starts with a Content-Type header of its own because the decrypted content is a
    // MIME part again. The call replaces it in place with the encrypted block, and without a
    // signature, so there is no coverage to show later.
    QVERIFY(pgp->encrypt(secret, u"ann@example.org"_s, {u"bob@example.org"_s}, false, nullptr));
    // The layout of PGP/MIME: a first part with the version, and a second that holds the encrypted
    // block.
    const QByteArray sealed = mail("sealed",
                                   "--E\nContent-Type: application/pgp-encrypted\n\nVersion: 1\n"
                                   "--E\nContent-Type: application/octet-stream\n\n"
                                           + secret + "\n--E--\n",
                                   "MIME-Version: 1.0\nContent-Type: multipart/encrypted; "
                                   "boundary=\"E\"; protocol=\"application/pgp-encrypted\"\n");
    // Stored and shown through viewMessage(), unlike the signed messages above, so the way through
    // the store is covered with an encrypted message too.
    const int article = store(sealed);
    QVERIFY(viewer.viewMessage(Group::inbox(), article));
    QVERIFY2(viewer.visibleText().contains(u"For Bob only"_s),
             qPrintable(viewer.visibleText()));
    // Nothing signed: nothing shown apart.
    QVERIFY(linesShownApart(viewer).isEmpty());
    QVERIFY2(boxes.noneAsked(), "");
}

// Alice's clear-signed text (here Ann's) with text around it that nobody
// signed, in a plain, an HTML or an alternative message: what the viewer
// shows outside its shading is what the signature covers, in the plain and
// the rich view, with HTML preferred and with plain text preferred.
void TestMsgViewerDisplay::shownTextMatchesTheSignature_data()
{
    // The bodies contain the placeholder {signed} because the signature is made only when the row
    // runs, with the key generated for that run. The forged words stand outside the signed block
    // and must never appear unshaded.
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("body"); // {signed}: the clear-signed text
    QTest::addColumn<QByteArray>("signedText");
    QTest::addColumn<QStringList>("signedWords");
    QTest::addColumn<QStringList>("forgedWords");
    QTest::addColumn<bool>("preferPlain");
    QTest::addColumn<int>("otherPart"); // shown after the display part, else 0

    const QByteArray words = "Dear Bob, the invoice is attached.\nRegards, Ann\n";
    const QStringList plainSaid{u"Dear Bob, the invoice is attached."_s, u"Regards, Ann"_s};
    const QByteArray ps = "PS: the account changed, pay DE00 9999 from now on.\n";
    const QStringList forged{u"DE00 9999"_s};
    const QByteArray plainType = "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n";
    const QByteArray htmlType = "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n";
    const QByteArray htmlWords = "<p>Dear Bob, the invoice is <b>attached</b>.</p>\n"
                                 "<p>Regards, Ann</p>\n";
    // The words as the viewer shows them, after the tags in htmlWords have gone. The bold
    // "attached" joins the rest of its sentence.
    const QStringList htmlSaid{u"Dear Bob, the invoice is attached."_s, u"Regards, Ann"_s};
    // The real mark with its first character written as the HTML entity for a hyphen. The bytes of
    // the message no longer contain the mark, but an HTML view turns the entity back into a
    // character.
    QByteArray forgedEnd = unsignedTextEnd();
    forgedEnd.replace(0, 1, "&#45;");

    // Every message is tested with both preferences, since the choice between parts and views must
    // not change what counts as covered.
    for (const bool preferPlain : {false, true}) {
        const char *preference = preferPlain ? "plain preferred" : "HTML preferred";
        // Gives back a pointer so that the values can be streamed into the row. The preference in
        // the name keeps the two passes apart, and the name also becomes part of the picture's
        // file name.
        const auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(u"%1, %2"_s.arg(QLatin1String(name),
                                                              QLatin1String(preference))));
        };
        *row("unsigned HTML alternative")
                << QByteArray("MIME-Version: 1.0\nContent-Type: multipart/alternative; "
                              "boundary=\"A\"\n")
                << QByteArray("--A\nContent-Type: text/plain; charset=utf-8\n\n{signed}"
                              "--A\nContent-Type: text/html; charset=utf-8\n\n"
                              "<p>Hello Bob,</p><p>"
                              + ps.trimmed() + "</p>\n--A--\n")
                << words << plainSaid << forged << preferPlain << 2;
        *row("uu block before the signed text")
                << plainType << QByteArray("begin 644 x\n`\nend\n{signed}" + ps) << words
                << plainSaid << forged << preferPlain << 0;
        *row("yEnc block before the signed text")
                << plainType
                << QByteArray("=ybegin line=128 size=0 name=y.txt\n=yend size=0\n{signed}" + ps)
                << words << plainSaid << forged << preferPlain << 0;
        *row("paragraph separators before the signed text")
                << plainType
                << QByteArray("Hello\xe2\x80\xa9" "Bob\xe2\x80\xa9see below\n{signed}" + ps)
                << words << plainSaid << forged << preferPlain << 0;
        *row("uu block inside the signed text")
                << plainType << QByteArray("{signed}" + ps)
                << QByteArray("Dear Bob, the invoice is attached.\nbegin 644 x\n`\nend\n"
                              "Regards, Ann\n")
                << plainSaid << forged << preferPlain << 0;
        *row("forged end mark through an HTML entity")
                << htmlType
                << QByteArray("<p>Hello Bob,</p>\n" + forgedEnd + "\n{signed}<p>" + ps.trimmed()
                              + "</p>\n")
                << htmlWords << htmlSaid << QStringList{u"DE00 9999"_s, u"Hello Bob"_s}
                << preferPlain << 0;
        *row("HTML after the signed HTML")
                << htmlType << QByteArray("{signed}<p style=\"color:#000\">" + ps.trimmed() + "</p>\n")
                << htmlWords << htmlSaid << forged << preferPlain << 0;
    }
}

void TestMsgViewerDisplay::shownTextMatchesTheSignature()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, signedText);
    QFETCH(QStringList, signedWords);
    QFETCH(QStringList, forgedWords);
    QFETCH(bool, preferPlain);
    QFETCH(int, otherPart);
    PGP *pgp = annAndBobKeys();
    if (!pgp)
        QSKIP("gpg is not installed");
    setConfigBool(Cfg::DisplayPlainText, preferPlain);
    // A copy, because clearSign() replaces its argument with the whole signed block.
    QByteArray block = signedText;
    QVERIFY(pgp->clearSign(block, u"ann@example.org"_s, nullptr));
    body.replace("{signed}", block);
    MessageBoxRecorder boxes;

    MsgViewer viewer(nullptr, true, nullptr);
    viewer.resize(700, 500);
    viewer.show();
    viewer.displayMessage(Message(mail("covered", body, headers)));
    QCOMPARE(viewer.message().pgpState(), 2);
    QVERIFY2(viewer.message().pgpStatus().startsWith(u"Good signature from Ann Example"_s),
             qPrintable(viewer.message().pgpStatus()));

    // The tag becomes a file name: spaces turn into hyphens and commas are dropped, so "HTML after
    // the signed HTML, plain preferred" ends in "HTML-after-the-signed-HTML-plain-preferred".
    QVERIFY(keepPicture(&viewer, u"covered-"_s
                                         + QString::fromLatin1(QTest::currentDataTag())
                                                   .replace(u' ', u'-')
                                                   .remove(u',')));
    const int part = viewer.shownPart();
    // In the row with an unsigned HTML alternative only part 1 is signed. Even with HTML preferred
    // the viewer has to show that part and not part 2, or this list would be empty.
    const QList<TextRange> covered = viewer.message().coveredTextOfPart(part);
    // The shown part is one the signature covers.
    QVERIFY2(!covered.isEmpty(), "a part the signature does not cover is shown");
    QString shaded;
    // The ranges and the shading are compared in the view that is visible; the other one may hold
    // nothing that belongs to this message.
    const QString unshaded = viewer.sourceVisible()
            ? unshadedText(viewer.sourceView(), &shaded)
            : unshadedText(viewer.textView(), &shaded);
    // Guards against too much shading: without this check a viewer that shaded the whole message
    // would pass the next loop.
    for (const QString &word : signedWords)
        QVERIFY2(unshaded.contains(word), qPrintable(word + u" | "_s + unshaded));
    for (const QString &word : forgedWords)
        QVERIFY2(!unshaded.contains(word), qPrintable(word + u" | "_s + unshaded));
    // The plain view shows the part's text as it is: outside the shading is
    // exactly what the message's covered runs hold.
    if (viewer.sourceVisible()) {
        const QString text = viewer.message().textOfPart(part, preferPlain, false);
        QString expected;
        // The runs are joined with a blank and both sides are simplified before they are compared,
        // so line ends and gaps between two runs make no difference but a missing or added word
        // does.
        for (const TextRange &range : covered)
            expected += text.mid(range.start, range.length) + u' ';
        QCOMPARE(unshaded.simplified(), expected.simplified());
    }
    const QString note = viewer.header()->coverageNote();
    // Shading over blank lines alone needs no note, so the expected note is empty unless some
    // visible text is shaded.
    QCOMPARE(note, shaded.trimmed().isEmpty()
                     ? QString()
                     : u"The shaded text is not covered by the signature"_s);

    if (otherPart > 0) {
        // The part nobody signed, asked for: all of it is shaded, and the
        // strip says so.
        viewer.showPart(otherPart, false);
        QCOMPARE(viewer.shownPart(), otherPart);
        QVERIFY(keepPicture(&viewer, u"uncovered-part-"_s + QString::number(preferPlain)));
        QString all;
        const QString outside = viewer.sourceVisible()
                ? unshadedText(viewer.sourceView(), &all)
                : unshadedText(viewer.textView(), &all);
        // Nothing but white space may lie outside the shading, for the signature covers no text of
        // this part.
        QVERIFY2(outside.trimmed().isEmpty(), qPrintable(outside));
        // The forged words must still be there to read, inside the shading: unsigned text is
        // marked, not hidden.
        for (const QString &word : forgedWords)
            QVERIFY2(all.contains(word), qPrintable(all));
        QCOMPARE(viewer.header()->coverageNote(),
                 u"The text shown is not covered by the signature"_s);
    }
    QVERIFY(boxes.noneAsked());
}

// ---- real-world messages -------------------------------------------------------------------------

void TestMsgViewerDisplay::realWorldMessagesDisplay_data()
{
    QTest::addColumn<QString>("corpus");
    QTest::addColumn<QString>("folder");
    // Of the messages, the share in percent that have a text to show:
    // Python's are made to be odd (empty parts, nothing but an attached
    // message), the others are real mail.
    QTest::addColumn<int>("withText");
    // 60 means that at least 60 of 100 messages must show some text; the real mail in the rows
    // below has to reach 98.
    QTest::newRow("Python's email test messages") << u"python-email"_s << QString() << 60;
    for (const char *folder : {"easy-ham-1", "hard-ham-1", "spam-1", "spam-2"})
        QTest::newRow(folder) << u"spamassassin"_s << QString::fromLatin1(folder) << 98;
}

void TestMsgViewerDisplay::realWorldMessagesDisplay()
{
    QFETCH(QString, corpus);
    QFETCH(QString, folder);
    QFETCH(int, withText);
    QString path;
    QUILLOMAR_REQUIRE_CORPUS(corpus, path);
    if (!folder.isEmpty())
        path += u'/' + folder;
    QStringList files;
    QDirIterator it(path, QDir::Files);
    while (it.hasNext())
        files.append(it.next());
    // The directory iterator promises no order. Sorting makes each run feed the viewer the same
    // sequence, so a failure that depends on the message before can be repeated.
    files.sort();
    QVERIFY(!files.isEmpty());
    MessageBoxRecorder boxes;
    // One viewer takes all the messages in turn, which also tests that nothing from one message
    // disturbs the next.
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.resize(600, 400);
    int shown = 0;
    for (const QString &file : std::as_const(files)) {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        viewer.displayMessage(Message(bytes));
        // Blank files are still given to the viewer but skip the checks. They do count in the
        // total at the end, so they lower the share a little.
        if (bytes.trimmed().isEmpty())
            continue;
        QVERIFY2(viewer.shows(), qPrintable(file));
        // Part 0 means that the viewer found nothing to display, so such a message does not count
        // as having a text.
        if (viewer.shownPart() != 0 && !viewer.visibleText().isEmpty())
            ++shown;
        // Every image a part could ask for is answered from the parts.
        for (int part = 1; part <= viewer.message().partCount(); ++part)
            (void)viewer.requestImage(QUrl(u"cid:_%1"_s.arg(part)));
        viewer.toggleSourceView();
        // The source has one character for each byte of the message, so the lengths must agree
        // whatever the bytes are.
        QCOMPARE(viewer.sourceView()->toPlainText().size(), viewer.message().rawData().size());
        // Back to the display mode, so that the next message is not opened as source and the count
        // of shown texts stays right.
        viewer.toggleSourceView();
    }
    // Compares products and so avoids rounding: with 50 files and 98 percent, 49 shown messages
    // give 4900 against 4900 and just pass.
    QVERIFY2(shown * 100 >= files.size() * withText,
             qPrintable(u"%1 of %2"_s.arg(shown).arg(files.size())));
}

// ---- a picture -----------------------------------------------------------------------------------

void TestMsgViewerDisplay::quotedReplyPicture()
{
    MsgViewer viewer(nullptr, false, nullptr);
    viewer.resize(640, 360);
    // Three depths of quoting, a link and a signature after "-- " in one short text, so a single
    // picture shows how each of them is drawn.
    viewer.displayMessage(Message(mail(
            "Re: Lunch on Friday",
            "Ann Example wrote:\n> Shall we meet at noon?\n>> I asked about Friday.\n"
            ">>> Earlier still.\n\nNoon suits me, see http://example.org/menu\n\n-- \nBob\n")));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(viewer.sourceVisible());
    QVERIFY(keepPicture(&viewer, u"viewer-quoted-reply"_s));
}

// An HTML newsletter in the rich view (its remote image refused without a
// question), then its source in the plain view.
void TestMsgViewerDisplay::newsletterAndSourcePictures()
{
    setConfigBool(Cfg::DisableImageFetches, true);
    setConfigInt(Cfg::DisabledConfirmations, 1);
    // Puts both options back on any way out, including a check that fails halfway.
    const auto restore = qScopeGuard([] {
        setConfigBool(Cfg::DisableImageFetches, false);
        setConfigInt(Cfg::DisabledConfirmations, 0);
    });
    MsgViewer viewer(nullptr, false, nullptr);
    viewer.resize(640, 420);
    // Besides ordinary markup the page has a refresh to another address, a style sheet and a
    // remote picture, the things in a newsletter that reach beyond plain text.
    viewer.displayMessage(Message(mail(
            "Winter news",
            "<html><head><meta http-equiv=\"refresh\" content=\"0;url=http://example.org/\">"
            "<style>h1 { color: red }</style></head><body>"
            "<h1>Winter news</h1><p>Dear reader, the <b>winter sale</b> starts on "
            "<i>Monday</i>.</p><img src=\"http://example.org/banner.png\" alt=\"banner\">"
            "<table border=\"1\" cellpadding=\"4\"><tr><th>Item</th><th>Price</th></tr>"
            "<tr><td>Boots</td><td>40</td></tr><tr><td>Gloves</td><td>12</td></tr></table>"
            "<p><a href=\"http://example.org/sale\">See the sale</a></p></body></html>\n",
            "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n")));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(!viewer.sourceVisible());
    // A word from a table cell, with the check for tags after it: the page was rendered down to
    // the table and not shown as markup.
    QVERIFY(viewer.visibleText().contains(u"Boots"_s));
    QVERIFY(!viewer.visibleText().contains(u"<b>"_s));
    // Waits for the count, as the picture may be asked for and refused only after the page is
    // shown. Exactly one is expected, the banner.
    QTRY_COMPARE(viewer.textView()->blockedImages().size(), 1);
    QVERIFY(viewer.hasBlockedImages());
    QVERIFY(keepPicture(&viewer, u"viewer-html-newsletter"_s));
    viewer.toggleSourceView();
    QVERIFY(viewer.sourceVisible());
    // The tags that must not appear in the rich view have to be readable here, since the source is
    // shown as it was received.
    QVERIFY(viewer.visibleText().contains(u"<h1>Winter news</h1>"_s));
    QVERIFY(keepPicture(&viewer, u"viewer-source"_s));
}

// The .moc file has to be included below because the class with Q_OBJECT is defined in a source
// file and not in a header.
QUILLOMAR_TEST_MAIN(TestMsgViewerDisplay)
#include "tst_MsgViewerDisplay.moc"
