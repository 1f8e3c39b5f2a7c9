// The viewer's attachment strip: its entries for each kind of part, the
// status texts and the context menu, and opening, saving and dragging out
// attachments: files of the right mode in the right place, never over
// another file, never a program handed to the desktop.
#include "viewer/MsgViewer.h"

#include "app/Config.h"
#include "app/FileUtils.h"
#include "app/ShellUtils.h"
#include "app/TemporaryFiles.h"
#include "store/Group.h"
#include "support/Pictures.h"
#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MsgTextBrowser.h"
#include "viewer/MsgViewHeader.h"
#include "viewer/MsgViewerAttachmentView.h"
#include "viewer/VCardOpenHook.h"
#include "widgets/IconRegistry.h"
#include "widgets/OpenFileName.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// This data also goes out under Content-Type image/png in mixedMessage(). The expected label
// photo.jpg.png therefore shows that the added extension follows the declared type, not the bytes.
const QByteArray gifBytes
        = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
const QByteArray pdfBytes = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n";
// The literal is split after \x7f because a hex escape takes every hex digit that follows, and the
// E of ELF is one. The explicit length 7 counts 1 + 3 + 3 bytes; with the 64 zeros the array has
// 71.
const QByteArray elfBytes = QByteArray("\x7f"
                                       "ELF\x02\x01\x01",
                                       7)
        + QByteArray(64, '\0');

// Builds one section of a multipart() body, opening boundary line included. The headers must end
// with a newline, since the transfer encoding line is appended straight after them and the blank
// line behind it closes the header block.
QByteArray partOf(const QByteArray &headers, const QByteArray &data)
{
    return "--b\n" + headers + "Content-Transfer-Encoding: base64\n\n" + data.toBase64() + "\n";
}

// Wraps ready-made sections in a message with boundary "b". Each section has to bring its own
// "--b" line and end with a newline, or the closing "--b--" would not start a line and the last
// part would not end there.
QByteArray multipart(const QByteArray &parts)
{
    return "From: Ann Example <ann@example.org>\nTo: bob@example.org\nSubject: parts\n"
           "Message-ID: <parts.1@example.org>\nMIME-Version: 1.0\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
            + parts + "--b--\n";
}

// Parts 1 to 7, and a uuencoded block as part 8.
QByteArray mixedMessage()
{
    // Part numbers and strip rows differ, and the tests use both. Row 0 is part 1, the HTML; rows
    // 1 to 4 are parts 2 to 5; part 6 is body text without an entry; row 5 is part 7 and row 6 the
    // uuencoded block. So report.pdf is row 2 for statusText() but part 3 for saveAttachments()
    // and runAttachment().
    return multipart(
            "--b\nContent-Type: text/html; charset=utf-8\n\n<p>Hello</p>\n"
            + partOf("Content-Type: image/gif\n", gifBytes)
            + partOf("Content-Type: application/pdf; name=\"report.pdf\"\n"
                     "Content-Description: Q3 report\n",
                     pdfBytes)
            + partOf("Content-Type: image/png; name=\"photo.jpg\"\n", gifBytes)
            + partOf("Content-Type: application/octet-stream; name=\"data.bin\"\n", elfBytes)
            + "--b\nContent-Type: text/plain\n\nSee the note.\nbegin 644 note.txt\n#:&D*\n`\nend\n"
            + partOf("Content-Type: application/pdf; name*=utf-8''invoice%E2%80%AEfdp.exe\n",
                     pdfBytes));
}

// A file that cannot be opened gives a marker instead of an empty array, so a comparison never
// mistakes a missing file for an empty one and the failure message shows which it was.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Permission bits only: the mask drops the file type, so a regular file with st_mode 0100600 gives
// 0600. lstat() looks at a symbolic link itself and not at its target. A path that does not exist
// gives -1, which matches no expected mode.
int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

QStringList labels(const MsgViewerAttachmentView *view)
{
    QStringList out;
    for (int row = 0; row < view->count(); ++row)
        out << view->item(row)->text();
    return out;
}

// Makes the selection exactly the given rows; an empty list leaves nothing selected. Each row must
// exist, because the item pointer is used unchecked.
void select(MsgViewerAttachmentView *view, const QList<int> &rows)
{
    view->clearSelection();
    for (int row : rows)
        view->item(row)->setSelected(true);
}

} // namespace

// Qt Test runs all functions on one object, with init() and cleanup() around each function and
// each data row. Members therefore outlive a single test, and whatever a test changes globally has
// to be put back there.
class TestMsgViewerAttachments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stripListsTheAttachments_data();
    void stripListsTheAttachments();
    void stripSitsUnderTheText();
    void statusTellsWhatAnEntryIs_data();
    void statusTellsWhatAnEntryIs();
    void menuEnablesWhatApplies_data();
    void menuEnablesWhatApplies();
    void savesOneAtomically();
    void savesSeveralAsNewFiles();
    void unwritablePlacesLoseNothing();
    void opensThroughPrivateFiles();
    void neverHandsAProgramToTheDesktop_data();
    void neverHandsAProgramToTheDesktop();
    void openedFilesGoAtTheNextStart();
    void vCardsGoToTheAddressBook();
    void dragOutWritesFilesThatGoWithTheData();

private:
    // One directory for the whole run, not emptied between tests. Each test that writes here takes
    // a name of its own, such as "one", "several", "unwritable" or the "kept-" prefix, so that
    // directory listings stay predictable.
    QTemporaryDir m_dir;
    // The URLs that reached the desktop opener installed by init(), in order of arrival. An empty
    // list is the proof that nothing was handed over.
    QList<QUrl> m_opened;
};

// Runs before each data row too. The configuration is reset because
// neverHandsAProgramToTheDesktop() changes options, and the opened files are cleared because some
// tests count the entries in that directory from zero.
void TestMsgViewerAttachments::init()
{
    QVERIFY(startFreshStore());
    resetConfigDefaults();
    clearOpenedFiles();
    m_opened.clear();
    // Stands in for the desktop: the URL is recorded, nothing is launched, and true reports
    // success to the viewer.
    setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
}

// Also runs after a failed test. The dialog hooks mostly capture a test's local variables by
// reference, so none may remain installed once that function has returned. The last directory is
// shared by all viewers and would otherwise show up as the start directory of a later test.
void TestMsgViewerAttachments::cleanup()
{
    setUrlOpener(nullptr);
    setSaveFileDialog(nullptr);
    setDirectoryDialog(nullptr);
    MsgViewer::lastAttachmentDirectory().clear();
}

void TestMsgViewerAttachments::stripListsTheAttachments_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("expected");
    // Ends without a blank line, so that a row can add its own headers before the body starts; the
    // plain text row adds just the newline that closes the headers.
    const QByteArray head = "From: a@example.org\nSubject: s\nMIME-Version: 1.0\n";
    QTest::newRow("plain text: no strip") << head + "\nJust text.\n" << QStringList();
    QTest::newRow("single-part HTML") << head + "Content-Type: text/html\n\n<p>x</p>\n"
                                      << QStringList{u"[Message]"_s};
    QTest::newRow("alternative: the HTML part is the message") << head
                    + "Content-Type: multipart/alternative; boundary=\"a\"\n\n--a\n"
                      "Content-Type: text/plain\n\nx\n--a\nContent-Type: text/html\n\n<p>x</p>\n"
                      "--a--\n" << QStringList{u"[Message]"_s};
    // Unnamed HTML first is the message; an unnamed image gets its type's
    // extension; a name hiding its type gets the real one added; an
    // octet-stream name stays; unnamed plain text is the body, its block
    // is listed; direction controls show as codes.
    QTest::newRow("mixed") << mixedMessage()
                           << QStringList{
                                      u"[Message]"_s,  u"Untitled.gif"_s,
                                      u"report.pdf"_s, u"photo.jpg.png"_s,
                                      u"data.bin"_s,   bidiSafeText(u"invoice\u202efdp.exe.pdf"_s),
                                      u"note.txt"_s};
}

// The viewer is never shown here, so isVisible() would be false in any case. isVisibleTo() tells
// whether the strip would appear along with its parent, which is what depends on the message.
void TestMsgViewerAttachments::stripListsTheAttachments()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, expected);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.resize(500, 400);
    viewer.displayMessage(Message(message));
    MsgViewerAttachmentView *view = viewer.attachmentView();
    QCOMPARE(labels(view), expected);
    QCOMPARE(view->isVisibleTo(&viewer), !expected.isEmpty());
    for (const QString &label : labels(view))
        QVERIFY2(!label.contains(QChar(0x202e)), qPrintable(label));
    // An entry without an icon would pass the label comparison, so each row is checked for one.
    for (int row = 0; row < view->count(); ++row)
        QVERIFY(!view->item(row)->icon().isNull());
    // Another message replaces the entries; none leaves the strip empty.
    viewer.displayMessage(Message("From: a@example.org\n\ntext\n"));
    QCOMPARE(view->count(), 0);
    QVERIFY(!view->isVisibleTo(&viewer));
}

// Needs a window that is really shown: positions and heights mean something only after the layout
// has run, hence the wait for exposure before anything is measured.
void TestMsgViewerAttachments::stripSitsUnderTheText()
{
    // The header's buttons as the program shows them, with their icons.
    QVERIFY(loadIcons());
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.resize(640, 420);
    viewer.displayMessage(Message(mixedMessage()));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    MsgViewerAttachmentView *view = viewer.attachmentView();
    QVERIFY(view->isVisible());
    // One row of icons with their labels, the text above taking the rest.
    QVERIFY(view->height() >= 32);
    QVERIFY(view->height() < viewer.height() / 2);
    QWidget *text = viewer.textView();
    // Both points are mapped to the viewer's coordinates, as the two widgets need not share a
    // parent. The point (0, height) lies just below the text, so the strip's top edge may touch it
    // but not overlap it.
    QVERIFY(view->mapTo(&viewer, QPoint(0, 0)).y()
            >= text->mapTo(&viewer, QPoint(0, text->height())).y());
    view->item(2)->setSelected(true);
    QVERIFY(keepPicture(&viewer, u"viewer-attachments"_s));
}

void TestMsgViewerAttachments::statusTellsWhatAnEntryIs_data()
{
    // The row is an index into the strip for mixedMessage(), not a part number.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::newRow("message") << 0 << u"Message; Content type: text/html; Character set: utf-8"_s;
    QTest::newRow("untitled") << 1 << u"Attachment: Untitled.gif; Content type: image/gif"_s;
    // Row 2 has both the name report.pdf and the description "Q3 report". The status shows the
    // description, while the strip's own label stays the file name.
    QTest::newRow("description wins")
            << 2 << u"Attachment: Q3 report; Content type: application/pdf"_s;
    // The block sits inside the text of part 6 and has no MIME headers of its own, so the status
    // names no content type.
    QTest::newRow("encoded block") << 6 << u"Attachment: note.txt"_s;
}

void TestMsgViewerAttachments::statusTellsWhatAnEntryIs()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mixedMessage()));
    MsgViewerAttachmentView *view = viewer.attachmentView();
    QCOMPARE(view->statusText(view->item(row)), text);
    // No entry under the pointer is a valid question and gives an empty text.
    QCOMPARE(view->statusText(nullptr), QString());
}

void TestMsgViewerAttachments::menuEnablesWhatApplies_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("clicked"); // row, -1 for empty space
    QTest::addColumn<QStringList>("enabled");
    const QStringList all{u"&Open"_s,       u"&Save As..."_s, u"&Forward"_s,
                          u"&Properties"_s, u"&Remove"_s,     u"Select &All"_s};
    QTest::newRow("empty space, nothing selected")
            << true << QList<int>() << -1 << QStringList{u"Select &All"_s};
    // Open and Properties act on the one entry clicked, so they stay disabled here even though two
    // entries are selected. Save As, Forward and Remove work on the selection.
    QTest::newRow("selected, none clicked")
            << true << QList<int>{1, 2} << -1
            << QStringList{u"&Save As..."_s, u"&Forward"_s, u"&Remove"_s, u"Select &All"_s};
    QTest::newRow("an entry clicked") << true << QList<int>() << 2 << all;
    // Same click as in the row before, but the message is not in a group. The lists differ by
    // Remove alone.
    QTest::newRow("a message file keeps its parts")
            << false << QList<int>() << 2
            << QStringList{u"&Open"_s, u"&Save As..."_s, u"&Forward"_s, u"&Properties"_s,
                           u"Select &All"_s};
}

void TestMsgViewerAttachments::menuEnablesWhatApplies()
{
    QFETCH(bool, stored);
    QFETCH(QList<int>, selected);
    QFETCH(int, clicked);
    QFETCH(QStringList, enabled);
    MsgViewer::attachmentForwarder()
            = [](const QList<MsgViewer::ForwardedAttachment> &, QWidget *) {};
    // A failing check returns from the function early; the guard removes the forwarder on that way
    // out as well.
    const auto restore = qScopeGuard([] { MsgViewer::attachmentForwarder() = nullptr; });
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.show();
    if (stored) {
        // Stored in the inbox and read back, so that the viewer gets a message with a group and an
        // article number. The other branch displays the same content without either.
        const int article = Group::inbox()->storeMessage(Message(mixedMessage()));
        viewer.displayMessage(
                Message(Group::inbox()->messageData(article, true), Group::inbox(), article));
        QVERIFY(viewer.isStored());
    } else {
        viewer.displayMessage(Message(mixedMessage()));
    }
    MsgViewerAttachmentView *view = viewer.attachmentView();
    select(view, selected);
    QStringList shown;
    // Queued before the menu opens, because slotOpenAttachmentMenu() returns only when the menu
    // has closed; the timer fires in the event loop that runs meanwhile. It notes the enabled
    // entries, keeps a picture named after the data row with dashes for spaces, and closes the
    // menu. If no menu is up, the list stays empty and the comparison below fails.
    QTimer::singleShot(0, [&shown] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                shown << action->text();
        }
        (void)keepPicture(menu, u"attachment-menu-"_s
                                        + QString::fromLatin1(QTest::currentDataTag())
                                                  .replace(QLatin1Char(' '), QLatin1Char('-')));
        menu->close();
    });
    viewer.slotOpenAttachmentMenu(clicked < 0 ? nullptr : view->item(clicked));
    QCOMPARE(shown, enabled);
    // The clicked entry was not selected beforehand in these rows, so opening the menu on it must
    // have selected it.
    if (clicked >= 0)
        QVERIFY(view->item(clicked)->isSelected());
}

// A single part goes through the file dialog, which is offered the last directory plus the part's
// name. The answer here differs in both directory and name, to show that the file lands at the
// chosen place and that the remembered directory follows it.
void TestMsgViewerAttachments::savesOneAtomically()
{
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mixedMessage()));
    const QString target = m_dir.filePath(u"one/kept.pdf"_s);
    QVERIFY(QDir().mkpath(m_dir.filePath(u"one"_s)));
    QString offered;
    setSaveFileDialog(
            [&](QWidget *, const QString &, const QString &start, const QString &, QString *) {
                offered = start;
                return target;
            });
    MsgViewer::lastAttachmentDirectory() = m_dir.path();
    QVERIFY(viewer.saveAttachments({3}));
    QCOMPARE(offered, m_dir.filePath(u"report.pdf"_s));
    QCOMPARE(readAll(target), pdfBytes);
    QCOMPARE(modeOf(target), 0600);
    QCOMPARE(MsgViewer::lastAttachmentDirectory(), m_dir.filePath(u"one"_s));
    // Cancelled: nothing written.
    setSaveFileDialog([](QWidget *, const QString &, const QString &, const QString &, QString *) {
        return QString();
    });
    QVERIFY(!viewer.saveAttachments({2}));
    QCOMPARE(QDir(m_dir.filePath(u"one"_s)).entryList(QDir::Files), QStringList{u"kept.pdf"_s});
}

// Several parts go through the directory dialog and keep their own names. The images differ by an
// appended digit, so the contents show which part ended up under which number.
void TestMsgViewerAttachments::savesSeveralAsNewFiles()
{
    // Three untitled images of one type, and a clash with what is there.
    const QByteArray message = multipart(partOf("Content-Type: image/gif\n", gifBytes)
                                         + partOf("Content-Type: image/gif\n", gifBytes + "2")
                                         + partOf("Content-Type: image/gif\n", gifBytes + "3")
                                         + partOf("Content-Type: application/pdf; "
                                                  "name=\"report.pdf\"\n",
                                                  pdfBytes));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(message));
    const QString directory = m_dir.filePath(u"several"_s);
    QVERIFY(QDir().mkpath(directory));
    const QString outside = m_dir.filePath(u"outside.pdf"_s);
    // Creates report.pdf as a link to outside.pdf, which does not exist. An existence check that
    // follows links would call the name free, and writing to it would create a file outside the
    // chosen directory. The part has to become "report (2).pdf" instead.
    QVERIFY(QFile::link(outside, directory + u"/report.pdf"_s));
    QString offered;
    setDirectoryDialog([&](QWidget *, const QString &caption, const QString &start) {
        offered = caption + u'|' + start;
        return directory;
    });
    MsgViewer::lastAttachmentDirectory() = m_dir.path();
    QVERIFY(viewer.saveAttachments({1, 2, 3, 4}));
    QCOMPARE(offered, u"Save Attachments To|"_s + m_dir.path());
    QCOMPARE(MsgViewer::lastAttachmentDirectory(), directory);
    QCOMPARE(readAll(directory + u"/Untitled.gif"_s), gifBytes);
    QCOMPARE(readAll(directory + u"/Untitled (2).gif"_s), gifBytes + "2");
    QCOMPARE(readAll(directory + u"/Untitled (3).gif"_s), gifBytes + "3");
    // The link stays a link to nothing: the part went beside it.
    QVERIFY(!QFileInfo::exists(outside));
    QCOMPARE(readAll(directory + u"/report (2).pdf"_s), pdfBytes);
    // QDir::Files without QDir::System leaves out the dangling link, so the loop sees only the
    // written files. The link's own mode would not be 0600.
    for (const QString &name : QDir(directory).entryList(QDir::Files))
        QCOMPARE(modeOf(directory + u'/' + name), 0600);
}

void TestMsgViewerAttachments::unwritablePlacesLoseNothing()
{
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mixedMessage()));
    MessageBoxRecorder boxes;

    // A directory that is gone by the time the files are written.
    setDirectoryDialog([this](QWidget *, const QString &, const QString &) {
        return m_dir.filePath(u"gone"_s);
    });
    QVERIFY(!viewer.saveAttachments({2, 3}));
    // Two parts were asked for but one message is expected: the failure is reported once, not once
    // for each part.
    QCOMPARE(boxes.texts(), QStringList{u"Unable to save attachment"_s});

    // A failed write leaves the file that was there as it was.
    const QString place = m_dir.filePath(u"unwritable"_s);
    QVERIFY(QDir().mkpath(place));
    const QString target = place + u"/existing.pdf"_s;
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old content");
    file.close();
    setSaveFileDialog([&target](QWidget *, const QString &, const QString &, const QString &,
                                QString *) { return target; });
    // Makes writes fail as on a full disk. The result is stored and the normal operations are
    // restored before the first check, because a failing check returns at once and would leave a
    // pointer to this local object installed.
    FailingFileOperations failing(FailingFileOperations::Write, ENOSPC);
    FileOperations::setCurrent(&failing);
    const bool saved = viewer.saveAttachments({3});
    FileOperations::setCurrent(nullptr);
    QVERIFY(!saved);
    QCOMPARE(readAll(target), QByteArray("old content"));
    QCOMPARE(boxes.texts().last(), u"Unable to save attachment"_s);
    // Hidden files are listed too, so a leftover temporary file would show even if its name began
    // with a dot.
    QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden), QStringList{u"existing.pdf"_s});
}

// Follows an attachment to the desktop: a question first, then a copy in a subdirectory of its own
// below openedFilesDirectory(). The separate subdirectory lets the file keep its plain name
// report.pdf even when it is opened again.
void TestMsgViewerAttachments::opensThroughPrivateFiles()
{
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mixedMessage()));
    MessageBoxRecorder boxes;
    // Answers are queued before the call that asks. In this dialog 1 lets the opening go ahead and
    // 2 refuses it.
    boxes.queueAnswer(1);
    QVERIFY(viewer.runAttachment(3, false));
    QCOMPARE(boxes.requests().size(), 1);
    QCOMPARE(m_opened.size(), 1);
    const QString path = m_opened.first().toLocalFile();
    QCOMPARE(QFileInfo(path).fileName(), u"report.pdf"_s);
    QCOMPARE(readAll(path), pdfBytes);
    QCOMPARE(modeOf(path), 0600);
    const QString directory = QFileInfo(path).path();
    QCOMPARE(modeOf(directory), 0700);
    QCOMPARE(QFileInfo(directory).path(), openedFilesDirectory());
    QCOMPARE(modeOf(openedFilesDirectory()), 0700);
    // Opened twice: a second file, never the first one written over.
    boxes.queueAnswer(1);
    QVERIFY(viewer.runAttachment(3, false));
    QCOMPARE(m_opened.size(), 2);
    QVERIFY(m_opened.at(1) != m_opened.at(0));
    // Refused: nothing written, nothing opened.
    boxes.queueAnswer(2);
    QVERIFY(!viewer.runAttachment(3, false));
    QCOMPARE(m_opened.size(), 2);
    // One subdirectory for each of the two files opened; the refused attempt has not even created
    // an empty one.
    QCOMPARE(QDir(openedFilesDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

// The cases give themselves away differently: the launcher by its extension, the script by type,
// extension and first line, the last one only by its data, as its name and type say nothing.
void TestMsgViewerAttachments::neverHandsAProgramToTheDesktop_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("offered");
    QTest::newRow("launcher") << QByteArray("Content-Type: application/octet-stream; "
                                            "name=\"viewer.desktop\"\n")
                              << QByteArray("[Desktop Entry]\nExec=sh -c 'id'\n")
                              << u"viewer.desktop"_s;
    QTest::newRow("script") << QByteArray("Content-Type: application/x-shellscript; "
                                          "name=\"setup.sh\"\n")
                            << QByteArray("#!/bin/sh\nid\n") << u"setup.sh"_s;
    QTest::newRow("ELF program without extension")
            << QByteArray("Content-Type: application/octet-stream; name=\"tool\"\n") << elfBytes
            << u"tool"_s;
}

void TestMsgViewerAttachments::neverHandsAProgramToTheDesktop()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, data);
    QFETCH(QString, offered);
    // Whatever the options say.
    setConfigInt(Cfg::DisabledConfirmations, 0x2000);
    // Lists the extensions of the first two cases, which must still end in the save dialog and not
    // at the opener.
    setConfigString(Cfg::SafeExtensions, u".desktop, .sh, .txt"_s);
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(multipart(partOf(headers, data) + partOf(headers, data))));
    MessageBoxRecorder boxes;
    boxes.queueAnswer(1);
    QString proposed;
    const QString target = m_dir.filePath(u"kept-"_s + offered);
    setSaveFileDialog([&](QWidget *, const QString &caption, const QString &start, const QString &,
                          QString *) {
        proposed = caption + u'|' + QFileInfo(start).fileName();
        return target;
    });
    // The call succeeds although nothing is opened: the part is offered for saving instead, under
    // its own name, and the chosen target receives the data unchanged.
    QVERIFY(viewer.runAttachment(1, false));
    QVERIFY(m_opened.isEmpty());
    QVERIFY2(proposed.startsWith(u"Save Attachment As|"_s + offered), qPrintable(proposed));
    QCOMPARE(readAll(target), data);
    // No execute bit for owner, group or others. A missing file fails here as well, since -1 &
    // 0111 is not 0.
    QCOMPARE(modeOf(target) & 0111, 0);
    // The copy meant for the desktop does not stay.
    QCOMPARE(QDir(openedFilesDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

// A vCard opened from the strip goes, decoded, to the address book's
// opener: no question, no file for the desktop. Without an opener it is an
// attachment like any other.
void TestMsgViewerAttachments::vCardsGoToTheAddressBook()
{
    // The CRLF line ends are part of the comparison: the opener must receive exactly these bytes
    // once the base64 is decoded.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Example\r\n"
                            "EMAIL:ann@example.org\r\nEND:VCARD\r\n";
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(multipart(
            "--b\nContent-Type: text/plain\n\nMy card.\n"
            + partOf("Content-Type: text/x-vcard; name=\"ann.vcf\"\n", card))));
    QList<QByteArray> handed;
    setVCardOpener([&](const QByteArray &body, QWidget *) { handed << body; });
    MessageBoxRecorder boxes;
    QVERIFY(viewer.runAttachment(2, false));
    QCOMPARE(handed, QList<QByteArray>{card});
    QVERIFY(boxes.noneAsked());
    QVERIFY(m_opened.isEmpty());

    // With no opener set, the same part takes the ordinary way, with a question and a file for the
    // desktop. The count of handed cards stays at 1.
    setVCardOpener(nullptr);
    boxes.queueAnswer(1);
    QVERIFY(viewer.runAttachment(2, false));
    QCOMPARE(handed.size(), 1);
    QCOMPARE(m_opened.size(), 1);
}

void TestMsgViewerAttachments::openedFilesGoAtTheNextStart()
{
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(mixedMessage()));
    MessageBoxRecorder boxes;
    boxes.queueAnswer(1);
    QVERIFY(viewer.runAttachment(3, false));
    const QString path = m_opened.first().toLocalFile();
    QVERIFY(QFileInfo::exists(path));
    // Called directly in place of a restart. It removes the files and their subdirectories but
    // keeps the directory itself, which must be there, empty, afterwards.
    clearOpenedFiles();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(QFileInfo(openedFilesDirectory()).isDir());
    QCOMPARE(QDir(openedFilesDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void TestMsgViewerAttachments::dragOutWritesFilesThatGoWithTheData()
{
    // No HTML part here, so there is no [Message] entry and rows 0 to 2 are parts 1 to 3. The last
    // name tries to climb two directories up.
    const QByteArray message = multipart(partOf("Content-Type: image/gif\n", gifBytes)
                                         + partOf("Content-Type: image/gif\n", gifBytes + "2")
                                         + partOf("Content-Type: application/pdf; "
                                                  "name=\"../../report.pdf\"\n",
                                                  pdfBytes));
    MsgViewer viewer(nullptr, true, nullptr);
    viewer.displayMessage(Message(message));
    MsgViewerAttachmentView *view = viewer.attachmentView();
    // Without a selection there is nothing to drag, and the result is a null pointer instead of
    // empty data.
    QVERIFY(view->selectedDragData() == nullptr);
    select(view, {0, 1, 2});
    // The caller owns the returned object. The files live as long as it does, so the contents have
    // to be read before it is reset.
    std::unique_ptr<QMimeData> data(view->selectedDragData());
    QVERIFY(data);
    // Only the URL list is offered: a drop target finds no other format, such as the paths as
    // plain text.
    QCOMPARE(data->formats(), QStringList{u"text/uri-list"_s});
    const QList<QUrl> urls = data->urls();
    QCOMPARE(urls.size(), 3);
    QStringList names;
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        names << QFileInfo(path).fileName();
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(QFileInfo(path).path()), 0700);
        QVERIFY(registeredTemporaryFiles().contains(path));
        QVERIFY(QFileInfo(path).path().startsWith(temporaryBaseDirectory() + u"/tovrel."_s));
    }
    // Untitled parts are numbered apart; a name cannot leave its directory.
    QVERIFY(names.at(0).startsWith(u"Untitled"_s) && names.at(0).endsWith(u".gif"_s));
    QVERIFY(names.at(1).startsWith(u"Untitled"_s) && names.at(1).endsWith(u".gif"_s));
    QVERIFY(names.at(0) != names.at(1));
    QVERIFY(!names.at(2).contains(u'/') && names.at(2).endsWith(u"report.pdf"_s));
    QCOMPARE(readAll(urls.at(1).toLocalFile()), gifBytes + "2");
    QCOMPARE(readAll(urls.at(2).toLocalFile()), pdfBytes);

    // Destroying the data removes the files together with the private directories around them. The
    // list of URLs is a copy and can still be used to look for them.
    data.reset();
    for (const QUrl &url : urls) {
        QVERIFY(!QFileInfo::exists(url.toLocalFile()));
        QVERIFY(!QFileInfo::exists(QFileInfo(url.toLocalFile()).path()));
    }
}

// The test class is declared in a .cpp file with Q_OBJECT, so its generated moc code has to be
// included here, after the class definition.
QUILLOMAR_TEST_MAIN(TestMsgViewerAttachments)
#include "tst_MsgViewerAttachments.moc"
