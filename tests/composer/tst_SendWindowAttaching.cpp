// Attachments entering and leaving a compose window: the "Attach Files"
// dialog, files and stored messages dropped on the window, and attachments
// dragged out as files.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/OwnMimeData.h"
#include "app/TemporaryFiles.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/SendWindowTextEdit.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageDrag.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "viewer/MsgViewer.h"
#include "viewer/MsgViewerAttachmentView.h"
#include "widgets/AddressEdit.h"
#include "widgets/OpenFileName.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The caller owns the result. Tests hold it in a unique_ptr, or in a QPointer where sending is
// expected to delete the window; cleanup() deletes what a failed test leaves open.
SendWindow *openWindow()
{
    return new SendWindow(1, nullptr, nullptr, 0, QString(), false, nullptr, QString(),
                          QString());
}

// Returns the path, or an empty string when the file cannot be opened or fewer bytes are written.
// The directory must already exist, since QFile does not create it.
QString writeFile(const QString &directory, const QString &name, const QByteArray &bytes)
{
    const QString path = directory + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// An unreadable file and an empty one both give an empty array, so a comparison means something
// only against expected bytes that are not empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sends a drop of data to target as the window system would, and returns
// whether it was accepted.
bool drop(QWidget *target, QMimeData *data)
{
    const QPoint point = target->rect().center();
    // Qt passes a drop to the widget that accepted the drag when it entered, so the enter event
    // has to be delivered first.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent event(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                     Qt::NoModifier);
    // Cleared so that the result tells what the handler decided, not the state the event was
    // created in.
    event.setAccepted(false);
    QCoreApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// An SMTP account to queue for, the questions before sending switched off.
void prepareSending()
{
    AccountSettings settings;
    settings.name = u"smtp"_s;
    settings.type = Account::Smtp;
    settings.host = u"localhost"_s;
    settings.port = 25;
    new Account(settings);
    setConfigInt(Cfg::DisabledWarnings, -1);
    // The tests read the sent message back from the outbox, so it has to stay there.
    setConfigBool(Cfg::AutoSend, false);
}

// A window without an attachment view counts as one without attachments, so the result is an empty
// list, not a crash.
QStringList attachmentNames(SendWindow *window)
{
    QStringList names;
    if (window->attachmentView()) {
        for (const SendAttachmentItem *item : window->attachmentView()->attachmentItems())
            names << item->attachment()->name();
    }
    return names;
}

} // namespace

// The store, the identity and the files are made once and shared by all tests, while windows and
// accounts go after each one. Qt Test runs the slots in the order declared, and what one test
// queues is still in the outbox for the next. dropMessages() expects exactly one queued message,
// so no test before it may send; a later one has to count from what it finds, as
// viewerAttachmentOutlivesItsDragFile() does.
class TestSendWindowAttaching : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
        QVERIFY(m_files.isValid());
        m_first = writeFile(m_files.path(), u"first.txt"_s, "one\n");
        // The second file lives in a directory of its own, so that attachFromTheDialog() can tell
        // the directory of the first chosen file from the configured default. The directory must
        // exist before writeFile() is called for it.
        QDir(m_files.path()).mkdir(u"sub"_s);
        m_second = writeFile(m_files.path() + u"/sub"_s, u"second file.pdf"_s, "%PDF-1.4\n");
        // The size is given because the data starts with a NUL byte and would be empty if taken as
        // a C string.
        m_third = writeFile(m_files.path(), u"third"_s, QByteArray("\0\r\n\xff", 4));
        QVERIFY(!m_first.isEmpty() && !m_second.isEmpty() && !m_third.isEmpty());
    }

    void init()
    {
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
    }

    // Runs after failed tests too. Windows held in a unique_ptr are gone by now; the list holds
    // those a test had no chance to send.
    void cleanup()
    {
        // The handler set by attachFromTheDialog() captures that test's locals by reference and
        // must not outlive it.
        setOpenFilesDialog(nullptr);
        setMessageBoxHandler(nullptr);
        // A local copy, so the loop does not depend on what the destructors do to the list behind
        // sendWindows().
        const QList<SendWindow *> windows = SendWindow::sendWindows();
        qDeleteAll(windows);
        Account::clearAll();
    }

    // "Attach Files" attaches every chosen file in the dialog's order; the
    // next dialog, in any window, starts in the first file's directory;
    // cancelling changes nothing.
    void attachFromTheDialog()
    {
        setConfigString(Cfg::DefaultDirectory, m_files.path());
        QStringList starts;
        // One answer for each expected dialog, the empty list standing for cancel. A fourth dialog
        // would find nothing to take.
        QList<QStringList> answers = {{m_second, m_first, m_third}, {}, {m_first}};
        setOpenFilesDialog([&](QWidget *parent, const QString &caption, const QString &start,
                               const QString &filter) {
            starts << start;
            // The lambda has to return a list, so it cannot use QVERIFY. A wrong dialog yields a
            // name no test file has, and the comparison of attachment names then fails.
            if (caption != "Attach Files"_L1 || filter != "All Files (*)"_L1 || !parent)
                return QStringList{u"wrong dialog"_s};
            return answers.takeFirst();
        });

        std::unique_ptr<SendWindow> window(openWindow());
        window->action(u"AttachFile"_s)->trigger();
        QCOMPARE(attachmentNames(window.get()),
                 QStringList({u"second file.pdf"_s, u"first.txt"_s, u"third"_s}));
        QCOMPARE(window->attachmentView()->attachmentItems().constFirst()->attachment()->mimeType(),
                 u"application/pdf"_s);
        QVERIFY(window->isModified());

        // Attaching has just set the flag; it is cleared so that the check after the cancelled
        // dialog can show that cancelling leaves it alone.
        window->setModified(false);
        window->slotAttach();
        QCOMPARE(window->attachmentView()->count(), 3);
        QVERIFY(!window->isModified());

        std::unique_ptr<SendWindow> other(openWindow());
        other->slotAttach();
        QCOMPARE(attachmentNames(other.get()), QStringList{u"first.txt"_s});
        // The first dialog starts in the configured directory. Its first answer is m_second, in
        // "sub", so the second starts there; that one is cancelled, which keeps "sub" for the
        // third, although another window opens it.
        QCOMPARE(starts, QStringList({m_files.path(), m_files.path() + u"/sub"_s,
                                      m_files.path() + u"/sub"_s}));
    }

    // Files dropped from a file manager are attached wherever they land:
    // on the window, the body or the attachment list; a web link attaches
    // nothing, and the drop is taken.
    void dropFiles_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("window") << u"window"_s;
        QTest::newRow("body") << u"body"_s;
        QTest::newRow("attachment list") << u"list"_s;
    }

    void dropFiles()
    {
        QFETCH(QString, target);
        std::unique_ptr<SendWindow> window(openWindow());
        window->show();
        // Gives the "attachment list" row a view to drop on, and shows that dropped files go
        // behind what is already attached.
        window->addAttachment(u"already.bin"_s, QString(), QString(), QByteArray("x"), false);
        // Scroll areas take drops on their viewport, so the body and the list are addressed
        // through it. A target other than "window" or "body" means the list.
        QWidget *widget = target == "window"_L1 ? static_cast<QWidget *>(window.get())
                : target == "body"_L1           ? window->bodyEditor()->viewport()
                                                : window->attachmentView()->viewport();
        QMimeData data;
        // The web link stands between the two files to show that skipping it does not end the
        // list.
        data.setUrls({QUrl::fromLocalFile(m_first), QUrl(u"https://example.org/page.html"_s),
                      QUrl::fromLocalFile(m_second)});
        QVERIFY(drop(widget, &data));
        QCOMPARE(attachmentNames(window.get()),
                 QStringList({u"already.bin"_s, u"first.txt"_s, u"second file.pdf"_s}));
        QCOMPARE(window->attachmentView()->attachmentItems().at(2)->attachment()->path(),
                 m_second);
        QVERIFY(window->isModified());
        // Text dropped on the body is text.
        QMimeData text;
        text.setText(u"dropped words"_s);
        (void)drop(window->bodyEditor()->viewport(), &text);
        QCOMPARE(window->attachmentView()->count(), 3);
    }

    // Stored messages dragged from a message list become message/rfc822
    // attachments named after their subjects, holding their stored bytes,
    // and go out as such; the drag's files are not attached besides. A
    // message that is gone, and a payload made by another program, attach
    // nothing.
    void dropMessages()
    {
        Group *inbox = Group::inbox();
        auto *news = new Group(u"alpha.drop"_s, Group::NewsgroupType, nullptr);
        const QByteArray mailBytes = "From: Ann <ann@example.org>\nSubject: Lunch plans\n"
                                     "Message-ID: <m1@example.org>\n\nNoon?\n";
        // There is no Subject header, so the attachment's name is the bare suffix ".nws".
        const QByteArray newsBytes = "From: Bo <bo@example.org>\nNewsgroups: alpha.drop\n"
                                     "Message-ID: <n1@example.org>\n\nNo subject here\n";
        const int mail = inbox->storeMessage(Message(mailBytes, inbox, 0), 0);
        const int article = news->storeMessage(Message(newsBytes, news, 0), 0);
        const int gone = inbox->storeMessage(Message("Subject: gone\n\nx\n"_ba, inbox, 0), 0);
        QVERIFY(mail > 0 && article > 0 && gone > 0);
        // The number stays valid as a value and goes into the drag below, where it refers to
        // nothing.
        QVERIFY(inbox->deleteMessage(gone, false, false, true));

        std::unique_ptr<SendWindow> window(openWindow());
        window->show();
        MessageBoxRecorder boxes;
        // The deleted message is in the middle: the article after it must still be attached.
        MessageDrag payload({{inbox, mail}, {inbox, gone}, {news, article}});
        // Without URLs in the payload, the check that its files are not attached as well would
        // prove nothing.
        QVERIFY(payload.hasUrls());
        // Told that nothing was done: a move must leave the messages.
        QVERIFY(!drop(window->bodyEditor()->viewport(), &payload));
        QCOMPARE(attachmentNames(window.get()),
                 QStringList({u"Lunch plans.eml"_s, u".nws"_s}));
        const QList<SendAttachmentItem *> items = window->attachmentView()->attachmentItems();
        QCOMPARE(items[0]->attachment()->mimeType(), u"message/rfc822"_s);
        QCOMPARE(items[1]->attachment()->mimeType(), u"message/rfc822"_s);
        // heldData() is compared with an optional that has a value, so an attachment without held
        // bytes fails as well as one with different bytes.
        QCOMPARE(items[0]->attachment()->heldData(),
                 std::optional(inbox->messageData(mail, true)));
        QCOMPARE(items[1]->attachment()->heldData(),
                 std::optional(news->messageData(article, true)));
        // The two header lines are joined by a bare line feed, as in mailBytes; a conversion to
        // CRLF would show here.
        QVERIFY(items[0]->attachment()->heldData()->contains("Subject: Lunch plans\nMessage-ID"));
        QVERIFY(items[0]->attachment()->path().isEmpty());
        QVERIFY(window->isModified());
        QVERIFY(inbox->allArticles().contains(mail));
        // A file from disk joins the two messages, which makes the count 3 that is checked after
        // the foreign drop.
        window->attachFile(m_second);
        window->resize(640, 480);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(keepPicture(window.get(), u"compose-attachments"_s));

        // The same bytes, not made by this process.
        QMimeData foreign;
        // Format name and bytes equal those of the genuine drag; only the object carrying them
        // differs, so the format alone must not be enough to attach messages.
        foreign.setData(u"x-tovrel/message-list"_s, payload.data(u"x-tovrel/message-list"_s));
        QVERIFY(!isOwnMimeData(&foreign));
        (void)drop(window.get(), &foreign);
        QCOMPARE(window->attachmentView()->count(), 3);

        // Sent, the dropped message is a message/rfc822 part.
        prepareSending();
        window->toField()->lineEdit()->setText(u"cy@example.org"_s);
        window->subjectField()->setText(u"Forwarded by hand"_s);
        // The window deletes itself once the message is sent. Ownership is released first, or the
        // unique_ptr would delete it a second time.
        QPointer<SendWindow> sending = window.release();
        sending->slotSend();
        // deleteLater() takes effect in an event loop, and none runs here, so the pending
        // deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(sending.isNull());
        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        QCOMPARE(queued.size(), 1);
        // The dropped mail is searched for as plain text, so these checks also fail if the part is
        // encoded, for example as base64.
        QVERIFY(queued.first().contains("Content-Type: message/rfc822"));
        QVERIFY(queued.first().contains("Subject: Lunch plans\n"));
        QVERIFY(queued.first().contains("Noon?"));
    }

    // An attachment dragged from the viewer comes as a temporary file that
    // goes with the drag, right after the drop: the window has its bytes
    // by then, and the message goes out with exactly them.
    void viewerAttachmentOutlivesItsDragFile()
    {
        // The size is needed because of the NUL bytes: 8 bytes of signature, 4 of length and 4 of
        // chunk type make 16.
        QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        // 7 and 256 have no common factor, so each run of 256 steps yields every byte value once,
        // NUL, CR and LF included. Any text conversion on the way would alter the result.
        for (int i = 0; i < 3000; ++i)
            picture += char(i * 7 % 256);
        const QByteArray source
                = "From: Ann <ann@example.org>\nTo: me@example.org\nSubject: Pics\n"
                  "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                  "--b\nContent-Type: text/plain\n\nSee the picture.\n"
                  "--b\nContent-Type: image/png; name=\"picture.png\"\n"
                  "Content-Transfer-Encoding: base64\n\n"
                + picture.toBase64() + "\n--b--\n";
        MsgViewer viewer(nullptr, true, nullptr);
        viewer.displayMessage(Message(source));
        MsgViewerAttachmentView *view = viewer.attachmentView();
        QVERIFY(view);
        int row = -1;
        for (int i = 0; i < view->count(); ++i) {
            if (view->item(i)->text().contains(u"picture.png"_s))
                row = i;
        }
        QVERIFY(row >= 0);
        // The drag data is made from the selection, which must be the picture's row alone for the
        // single URL expected below.
        view->clearSelection();
        view->item(row)->setSelected(true);
        std::unique_ptr<QMimeData> data(view->selectedDragData());
        QVERIFY(data);
        QCOMPARE(data->urls().size(), 1);
        const QString dragFile = data->urls().first().toLocalFile();
        QVERIFY(QFileInfo::exists(dragFile));

        // Messages queued by earlier tests are still there, so the check after sending is for one
        // more than this.
        const qsizetype queuedBefore = liveMessageTexts(Group::outbox()).size();
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow();
        window->show();
        // Unlike the drop of stored messages, this one is reported as accepted.
        QVERIFY(drop(window->bodyEditor()->viewport(), data.get()));
        // The drag is over: its file goes.
        data.reset();
        // The file must be gone before sending starts; otherwise the message could still be built
        // from it and the test would pass without the window holding the bytes.
        QVERIFY(!QFileInfo::exists(dragFile));
        QCOMPARE(attachmentNames(window), QStringList{u"picture.png"_s});

        prepareSending();
        QTest::keyClicks(window->toField()->lineEdit(), u"cy@example.org"_s);
        QTest::keyClicks(window->subjectField(), u"The picture"_s);
        window->slotSend();
        QVERIFY(boxes.noneAsked());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        const QList<QByteArray> queued = liveMessageTexts(Group::outbox());
        QCOMPARE(queued.size(), queuedBefore + 1);
        Message sent(queued.last());
        sent.buildStructure();
        QByteArray attached;
        for (int part = 0; part <= sent.partCount(); ++part) {
            if (sent.partName(part) == u"picture.png"_s)
                attached = sent.partData(part);
        }
        // Sizes are compared first because a mismatch prints both numbers, which says more than
        // the plain failure of the comparison below.
        QCOMPARE(attached.size(), picture.size());
        QVERIFY(attached == picture);
    }

    // Dragged out, a file attached from disk is offered itself; bytes held
    // in memory become a new private file with exactly those bytes, under a
    // name made safe for the file system, deleted at quit.
    void dragOut()
    {
        std::unique_ptr<SendWindow> window(openWindow());
        window->attachFile(m_third);
        const QByteArray held("line\r\nbinary \0\xfe end", 19);
        window->addAttachment(u"a/b:c?.eml"_s, u"message/rfc822"_s, QString(), held, false);
        // Each of the 200 characters takes 3 bytes in UTF-8, so the name is 604 bytes long with
        // its suffix. Within the 240 bytes allowed below, 78 characters and ".txt" fit: 78 * 3 + 4
        // = 238.
        const QString longName = QString(200, QChar(0x65E5)) + u".txt"_s;
        window->addAttachment(longName, u"text/plain"_s, QString(), QByteArray("long"), false);
        // Used as it is, this name would mean the parent directory instead of a file.
        window->addAttachment(u".."_s, QString(), QString(), QByteArray("dots"), false);
        SendWindowAttachmentView *view = window->attachmentView();
        QList<QListWidgetItem *> rows;
        for (int row = 0; row < view->count(); ++row)
            rows << view->item(row);

        std::unique_ptr<QMimeData> data(view->mimeData(rows));
        QVERIFY(data);
        QCOMPARE(view->mimeTypes(), QStringList{u"text/uri-list"_s});
        const QList<QUrl> urls = data->urls();
        QCOMPARE(urls.size(), 4);
        QCOMPARE(urls[0].toLocalFile(), m_third);

        const QFileInfo copy(urls[1].toLocalFile());
        // The slash becomes "-", the colon ";" and the question mark "#"; the suffix is kept.
        QCOMPARE(copy.fileName(), u"a-b;c#.eml"_s);
        QCOMPARE(readFile(copy.filePath()), held);
        QCOMPARE(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                       | QFile::WriteOther),
                 QFile::Permissions());
        // The directory is closed to group and others too, so they can neither list it nor reach
        // the file through it.
        QCOMPARE(QFileInfo(copy.path()).permissions()
                         & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup
                            | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(registeredTemporaryFiles().contains(copy.filePath()));

        const QFileInfo fitted(urls[2].toLocalFile());
        // Shortening has to cut the stem and keep the suffix, and must not split a character in
        // the middle of its bytes.
        QVERIFY(fitted.fileName().endsWith(u".txt"_s));
        QVERIFY(fitted.fileName().toUtf8().size() <= 240);
        QVERIFY(fitted.fileName().startsWith(u"日日日"_s));
        QCOMPARE(readFile(fitted.filePath()), QByteArray("long"));

        QCOMPARE(readFile(urls[3].toLocalFile()), QByteArray("dots"));
        QVERIFY(QFileInfo(urls[3].toLocalFile()).dir() != QDir(m_files.path()));
    }

    // A file that cannot be made ends the list: the rows before it are
    // offered, the later ones are not.
    void dragOutStopsAtAFileThatCannotBeMade()
    {
        std::unique_ptr<SendWindow> window(openWindow());
        window->attachFile(m_first);
        // The only row of the three that needs a new file; its neighbours are on disk already.
        window->addAttachment(u"held.bin"_s, QString(), QString(), QByteArray("x"), false);
        window->attachFile(m_second);
        SendWindowAttachmentView *view = window->attachmentView();
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray tmp = qgetenv("TMPDIR");
        // The configured directory and both environment variables point to a directory that does
        // not exist, so that no fallback among them can succeed.
        setConfigString(Cfg::TempDir, m_files.path() + u"/missing"_s);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_files.path() + u"/missing"_s));
        qputenv("TMPDIR", QFile::encodeName(m_files.path() + u"/missing"_s));
        MessageBoxRecorder boxes;
        std::unique_ptr<QMimeData> data(
                view->mimeData({view->item(0), view->item(1), view->item(2)}));
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the later code with unusable directories.
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", tmp);
        setConfigString(Cfg::TempDir, QString());
        // m_second exists and could be offered, but it comes after the row that failed.
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(m_first)});
    }

private:
    // Removes the directory and the files in it when the test object is destroyed.
    QTemporaryDir m_files;
    QString m_first;
    QString m_second;
    QString m_third;
};

QUILLOMAR_TEST_MAIN(TestSendWindowAttaching)
#include "tst_SendWindowAttaching.moc"
