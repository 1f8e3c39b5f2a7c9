// The compose window as a window: what each mode builds, the list of open
// windows, the header fields as views of the message data, the attachment
// list, titles and the modified state, and closing.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "accounts/MailingList.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ProductInfo.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/SendWindowTextEdit.h"
#include "folders/GroupEdit.h"
#include "message/Charsets.h"
#include "message/Message.h"
#include "store/Group.h"
#include "support/ComposeFixtures.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/AddressEdit.h"
#include "widgets/ChooserFields.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The reply row of constructionPerMode depends on two details here: the doubled "RE: Re:" in the
// subject and the last line, which is already quoted.
const QByteArray source = "From: Ann <ann@example.org>\n"
                          "To: me@example.org, Bo <bo@example.org>\n"
                          "Cc: cy@example.org\n"
                          "Subject: RE: Re: Plans\n"
                          "Message-ID: <m2@example.org>\n"
                          "References: <m1@example.org>\n"
                          "\n"
                          "First line\n"
                          "> earlier\n";

// The caller gets a raw pointer and has to see to its end. Tests that never close the window wrap
// it in a unique_ptr; those that close it use a QPointer, because an accepted close makes the
// window delete itself and a unique_ptr would delete it twice.
SendWindow *openWindow(int mode, const Message *from = nullptr, Group *group = nullptr,
                       const QList<Group *> *groups = nullptr)
{
    return new SendWindow(mode, from, group, 0, QString(), false, groups, QString(), QString());
}

} // namespace

// QTest runs init before and cleanup after each test function and each data row, so a test starts
// without windows left by the one before, even when a failed check made that one return early.
class TestSendWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0,
                     {}, {}, 0);
    }

    void init()
    {
        // With 0 a new window gets no autosave timer, so no draft is stored behind a test's back
        // while it counts drafts or modified marks. Only optionsAtConstruction sets another value.
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
    }

    void cleanup()
    {
        dropPendingModalActions();
        // Handlers set by the tests capture local variables by reference, and those are gone once
        // the test has returned. The handler is taken away before the windows are deleted, so
        // nothing can call it on the way.
        setMessageBoxHandler(nullptr);
        // A copy: each window leaves the list as it goes.
        const QList<SendWindow *> windows = SendWindow::sendWindows();
        qDeleteAll(windows);
    }

    // Each mode builds its own rows, title and first focus; the template
    // modes are written as mail and as a resend.
    void constructionPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("withSource");
        // The mode the window reports can differ from the one it was opened with: 2 is expected to
        // become 1 and 3 to become 13, both with editingTemplate set.
        QTest::addColumn<int>("windowMode");
        QTest::addColumn<bool>("editingTemplate");
        QTest::addColumn<bool>("news");
        QTest::addColumn<QString>("focus"); // "to", "newsgroups" or "body"
        QTest::addColumn<QString>("title");

        QTest::newRow("new mail") << 1 << false << 1 << false << false << u"to"_s
                                  << u"Send mail"_s;
        QTest::newRow("new template") << 2 << false << 1 << true << false << u"to"_s
                                      << u"Edit template"_s;
        QTest::newRow("stored template") << 3 << true << 13 << true << false << u"to"_s
                                         << u"Edit template"_s;
        QTest::newRow("new posting") << 6 << false << 6 << false << true << u"newsgroups"_s
                                     << u"Post message to newsgroup"_s;
        QTest::newRow("reply") << 7 << true << 7 << false << false << u"body"_s
                               << u"Send reply by mail"_s;
        QTest::newRow("reply to all") << 8 << true << 8 << false << false << u"body"_s
                                      << u"Send reply by mail"_s;
        QTest::newRow("forward") << 11 << true << 11 << false << false << u"to"_s
                                 << u"Forward message by mail"_s;
        QTest::newRow("resend") << 13 << true << 13 << false << false << u"to"_s
                                << u"Resend message as mail"_s;
    }

    void constructionPerMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, withSource);
        QFETCH(int, windowMode);
        QFETCH(bool, editingTemplate);
        QFETCH(bool, news);
        QFETCH(QString, focus);
        QFETCH(QString, title);

        const Message message(source);
        std::unique_ptr<SendWindow> window(openWindow(mode, withSource ? &message : nullptr));
        QCOMPARE(int(window->mode()), windowMode);
        QCOMPARE(window->message().editingTemplate, editingTemplate);
        // A window has either a To or a Newsgroups field, and the other accessor returns null.
        // Later lines may therefore use toField() only in the mail rows.
        QCOMPARE(window->toField() == nullptr, news);
        QCOMPARE(window->newsgroupsField() == nullptr, !news);
        QVERIFY(window->fromField() && window->ccField() && window->subjectField());
        QCOMPARE(window->ccLabel()->text(), news ? u"Mail &copy to:"_s : u"&CC:"_s);
        // The advanced rows wait until asked for.
        QVERIFY(!window->bccField() && !window->fileInField() && !window->replyToField());
        // [*] is Qt's placeholder for the modified marker. windowTitle() returns it as set,
        // whether or not the marker is showing.
        QCOMPARE(window->windowTitle(), title + u" - "_s + productName() + u" [*]"_s);

        // Only the chosen branch is evaluated, so the field that is null in this mode isn't
        // touched. The casts are needed because the branches have different pointer types.
        QWidget *expected = focus == "to"_L1 ? static_cast<QWidget *>(window->toField()->lineEdit())
                : focus == "newsgroups"_L1   ? static_cast<QWidget *>(window->newsgroupsField()->nameField())
                                             : static_cast<QWidget *>(window->bodyEditor());
        window->show();
        // focusWidget() tells the widget only once the window is active, so the comparison has to
        // wait for that.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), expected);

        // Whatever the set-up filled in, a new window is unmodified.
        QVERIFY(!window->isModified());
        QVERIFY(!window->isWindowModified());
        // The reply traces back to source: the leading "RE:" becomes "Re:" and the second stays,
        // giving "Re: Re: Plans". The body gets one more quote mark per line, so "> earlier"
        // becomes "> > earlier".
        if (withSource && mode == 7) {
            QCOMPARE(window->toField()->lineEdit()->text(), u"Ann <ann@example.org>"_s);
            QCOMPARE(window->subjectField()->text(), u"Re: Re: Plans"_s);
            QVERIFY(window->bodyEditor()->toPlainText().contains(u"> First line\n> > earlier"_s));
        }
    }

    // The options the window is made with.
    void optionsAtConstruction()
    {
        // The options are taken up when a window is made, so they are set before openWindow. The
        // mail window further down sees the same MIME and yEnc settings and is expected to ignore
        // them.
        setConfigBool(Cfg::UseMIMEForNews, false);
        setConfigBool(Cfg::UseYEncForNews, true);
        setConfigBool(Cfg::ReceiptsByDefault, true);
        setConfigInt(Cfg::SendAutoSaveInterval, 30);
        std::unique_ptr<SendWindow> news(openWindow(6));
        QVERIFY(!news->message().useMime);
        QVERIFY(news->message().useYEnc);
        QVERIFY(news->message().requestReceipt);
        QCOMPARE(news->message().fileInGroup, Group::sentNews());
        QVERIFY(news->autosaveTimer() && news->autosaveTimer()->isActive());
        // The setting is in seconds, the timer in milliseconds: 30 gives 30000.
        QCOMPARE(news->autosaveTimer()->interval(), 30000);
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
        std::unique_ptr<SendWindow> mail(openWindow(1));
        QVERIFY(mail->message().useMime);
        QVERIFY(!mail->message().useYEnc);
        QCOMPARE(mail->message().fileInGroup, Group::sentMail());
        QVERIFY(!mail->autosaveTimer());
        QVERIFY(charsetName(mail->message().charsetMib).size() > 0);
        // Puts back the defaults for the tests that follow. The interval is set after it, so that
        // 0 is the value that lasts.
        resetConfigDefaults();
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
    }

    // A posting started on folders goes to their newsgroups; a mailing
    // list among them gets a mail copy at its posting address.
    void postingTakesItsGroups()
    {
        auto *news = new Group(u"alpha.one"_s, Group::NewsgroupType, nullptr);
        auto *other = new Group(u"alpha.two"_s, Group::NewsgroupType, nullptr);
        auto *listFolder = new Group(u"Dev list"_s, Group::MailingListType, nullptr);
        // Links the folder to a posting address; the Cc expected below comes from here, not from
        // the folder's name.
        new MailingList(0, u"Dev"_s, u"dev@example.org"_s, {}, {}, listFolder, 0, 0, {});

        std::unique_ptr<SendWindow> single(openWindow(6, nullptr, news));
        QCOMPARE(single->newsgroupsField()->text(), u"alpha.one"_s);

        // Four folders of three kinds: the two newsgroups are joined in list order, the mailing
        // list goes to Cc, and the inbox, being neither, adds nothing.
        const QList<Group *> groups = {news, Group::inbox(), listFolder, other};
        std::unique_ptr<SendWindow> several(openWindow(6, nullptr, nullptr, &groups));
        QCOMPARE(several->newsgroupsField()->text(), u"alpha.one, alpha.two"_s);
        several->readHeaderFields();
        QCOMPARE(several->message().cc, u"dev@example.org"_s);
    }

    // The list holds exactly the open windows, in the order they were made.
    void sendWindowsHoldsTheOpenOnes()
    {
        // A QPointer turns null when its window is destroyed, which lets the test see the deletion
        // and still index the others by creation order.
        QList<QPointer<SendWindow>> made;
        for (int i = 0; i < 6; ++i)
            made.append(openWindow(i % 2 ? 6 : 1));
        QCOMPARE(SendWindow::sendWindows().size(), 6);
        made[1]->close(); // unmodified: closes and deletes itself
        // A closing window is deleted through a deferred event, which waits for the event loop.
        // This carries it out at once, before the null checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Deleted without a close, so leaving the list can't depend on the close event.
        delete made[4].data();
        made[3]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(made[1].isNull() && made[3].isNull() && made[4].isNull());
        const QList<SendWindow *> expected = {made[0], made[2], made[5]};
        QCOMPARE(SendWindow::sendWindows(), expected);
    }

    // The fields show the data and give it back unchanged; a line feed
    // shows as a blank; a newsgroup the store does not know stays.
    void headerFieldsRoundTrip_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("bcc");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("newsgroups");
        QTest::addColumn<QString>("followupTo");
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<QString>("expectedTo");
        QTest::addColumn<QString>("expectedNewsgroups");

        QTest::newRow("mail with every row")
                << 1 << u"Bo <bo@example.org>"_s << u"cy@example.org"_s << u"di@example.org"_s
                << u"Grüße"_s << QString() << QString() << u"replies@example.org"_s
                << u"Bo <bo@example.org>"_s << QString();
        QTest::newRow("a line feed in To")
                << 1 << u"bo@example.org,\ncy@example.org"_s << QString() << QString()
                << u"Plans"_s << QString() << QString() << QString()
                << u"bo@example.org, cy@example.org"_s << QString();
        // nowhere.known is not in the store and must survive all the same. The comma comes back
        // with a blank after it.
        QTest::newRow("posting with unknown group")
                << 6 << QString() << u"copy@example.org"_s << QString() << u"Hello"_s
                << u"nowhere.known,alpha.one"_s << u"alpha.one"_s << QString() << QString()
                << u"nowhere.known, alpha.one"_s;
    }

    void headerFieldsRoundTrip()
    {
        QFETCH(int, mode);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, bcc);
        QFETCH(QString, subject);
        QFETCH(QString, newsgroups);
        QFETCH(QString, followupTo);
        QFETCH(QString, replyTo);
        QFETCH(QString, expectedTo);
        QFETCH(QString, expectedNewsgroups);

        std::unique_ptr<SendWindow> window(openWindow(mode));
        // The Bcc, Reply-To and file-in fields exist only while the advanced rows show. Without
        // this their values would have nowhere to go.
        window->slotToggleAdvanced(true);
        // A reference to the window's own data, so changes here are what the fields are filled
        // from and what readHeaderFields() writes into.
        OutgoingMessage &data = window->message();
        data.to = to;
        data.cc = cc;
        data.bcc = bcc;
        data.subject = subject;
        data.newsgroups = newsgroups;
        data.followupTo = followupTo;
        data.replyTo = replyTo;
        // These two are given the opposite of what the wipe below sets, true against false and
        // false against true, so a field that isn't read back shows up.
        data.highImportance = true;
        data.allowArchiving = false;
        data.fileInGroup = Group::inbox();
        QVERIFY(window->fileInField() && window->replyToField());
        QCOMPARE(window->bccField() == nullptr, mode == 6);
        QCOMPARE(window->followupToField() == nullptr, mode != 6);
        // The direction is from the data to the fields; readHeaderFields() goes the other way.
        window->writeHeaderFields();
        if (window->toField())
            QVERIFY(!window->toField()->lineEdit()->text().contains(u'\n'));

        // Wipe the data: only the fields can bring it back.
        data.to.clear();
        data.cc.clear();
        data.bcc.clear();
        data.subject.clear();
        data.newsgroups.clear();
        data.followupTo.clear();
        data.replyTo.clear();
        data.highImportance = false;
        data.allowArchiving = true;
        data.fileInGroup = nullptr;
        window->readHeaderFields();
        QCOMPARE(data.to, expectedTo);
        QCOMPARE(data.cc, cc);
        QCOMPARE(data.bcc, mode == 6 ? QString() : bcc);
        QCOMPARE(data.subject, subject);
        QCOMPARE(data.newsgroups, expectedNewsgroups);
        QCOMPARE(data.followupTo, followupTo);
        QCOMPARE(data.replyTo, replyTo);
        QVERIFY(data.highImportance);
        QVERIFY(!data.allowArchiving);
        QCOMPARE(data.fileInGroup, Group::inbox());
        QCOMPARE(data.fromText, u"Me Myself <me@example.org>"_s);
    }

    // Showing and hiding the advanced rows never marks the message
    // modified, and what was typed there survives in the data.
    void advancedRowsKeepTheirValues()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        QAction *advanced = window->action(u"ShowAdvanced"_s);
        QVERIFY(advanced && !advanced->isChecked());
        advanced->setChecked(true);
        QVERIFY(window->showsAdvancedHeaders());
        QVERIFY(window->bccField());
        window->bccField()->lineEdit()->setText(u"hidden@example.org"_s);
        QVERIFY(window->isModified()); // an edit, as in To
        // Cleared so that a mark seen after this point can only come from hiding or showing the
        // rows.
        window->setModified(false);
        advanced->setChecked(false);
        QVERIFY(!window->bccField() && !window->replyToField() && !window->fileInField());
        // With the field gone, the data is the only place left for the text, so hiding must have
        // stored it first.
        QCOMPARE(window->message().bcc, u"hidden@example.org"_s);
        QVERIFY(!window->isModified());
        advanced->setChecked(true);
        // The new field is filled from the data. setText() marked the window modified above, yet
        // this filling must not.
        QCOMPARE(window->bccField()->lineEdit()->text(), u"hidden@example.org"_s);
        QVERIFY(!window->isModified());
        QVERIFY(!window->isWindowModified());
    }

    // Editing marks the window modified and shows the marker; the text
    // flag never clears it.
    void modifiedState()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->show();
        QVERIFY(!window->isModified());
        QTest::keyClicks(window->subjectField(), u"Hi"_s);
        QVERIFY(window->isModified());
        QVERIFY(window->isWindowModified());
        // Typing in the subject sets the window's state alone; the text flag is for the body.
        QVERIFY(!window->isTextModified());
        // Clearing the text flag must leave the wider state as it is, or a changed subject would
        // be lost on closing without a question.
        window->setTextModified(false);
        QVERIFY(window->isModified());
        window->setModified(false);
        QVERIFY(!window->isWindowModified());
        QTest::keyClicks(window->bodyEditor(), u"x"_s);
        QVERIFY(window->isTextModified());
        QVERIFY(window->isModified());
    }

    void titles_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("editingTemplate");
        QTest::addColumn<QString>("title");
        QTest::newRow("mailto") << 17 << false << u"Send mail"_s;
        QTest::newRow("template reply") << 5 << false << u"Respond using template"_s;
        QTest::newRow("followup") << 10 << false << u"Post followup message to newsgroup"_s;
        QTest::newRow("list author") << 19 << false << u"Send reply by mail"_s;
        QTest::newRow("list") << 21 << false << u"Post followup message to mailing list"_s;
        QTest::newRow("list post") << 18 << false << u"Post message to mailing list"_s;
        QTest::newRow("news resend") << 15 << false << u"Resend message as news"_s;
        QTest::newRow("supersede") << 22 << false << u"Supersede message to newsgroup"_s;
        QTest::newRow("stored resend") << 16 << false << u"Compose message"_s;
        // A number outside the known modes shares the general title with mode 16 instead of
        // failing.
        QTest::newRow("out of range") << 99 << false << u"Compose message"_s;
        // Mode 7 alone would give "Send reply by mail"; the template flag takes precedence.
        QTest::newRow("template wins") << 7 << true << u"Edit template"_s;
    }

    void titles()
    {
        QFETCH(int, mode);
        QFETCH(bool, editingTemplate);
        QFETCH(QString, title);
        QCOMPARE(SendWindow::titleForMode(ComposeMode(mode), editingTemplate), title);
    }

    // The list of attachments: Delete removes every selected row and
    // hides an emptied list; a right click adds its row to the selection
    // before the menu removes; a blank path attaches nothing.
    void attachmentList()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->show();
        QVERIFY(!window->attachmentView());
        window->attachFile(u"   "_s);
        QVERIFY(!window->attachmentView());
        QVERIFY(!window->isModified());

        // The path is trimmed before use, so the blanks don't reach the row or the stored path.
        window->attachFile(u" notes.txt "_s);
        QVERIFY(window->isModified());
        // Attaching a file marked the window modified. The adds below are made with false as the
        // last argument and must leave it unmarked, so the mark is cleared first.
        window->setModified(false);
        for (const char *name : {"a.bin", "b.bin", "c.bin"})
            window->addAttachment(QString::fromLatin1(name), u"application/octet-stream"_s,
                                  QString(), QByteArray("data"), false);
        SendWindowAttachmentView *view = window->attachmentView();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->count(), 4);
        QCOMPARE(view->item(0)->text(), u"notes.txt"_s);
        QCOMPARE(view->attachmentItems().first()->attachment()->path(), u"notes.txt"_s);
        QVERIFY(!window->isModified());
        int tallest = 0;
        for (int row = 0; row < view->count(); ++row)
            tallest = qMax(tallest, view->visualItemRect(view->item(row)).height());
        QCOMPARE(view->sizeHint().height(), tallest);

        // Delete with three rows selected removes all three.
        for (int row = 1; row < 4; ++row)
            view->item(row)->setSelected(true);
        // One key press gives one signal, however many rows are selected. Rows 1 to 3 go, which
        // leaves one of four, and the list stays visible.
        QSignalSpy deleted(view, &SendWindowAttachmentView::deletePressed);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(view->count(), 1);
        QVERIFY(view->isVisible());

        // A right click on an unselected row joins the selection.
        window->addAttachment(u"d.bin"_s, QString(), QString(), QByteArray("d"), false);
        // Row 0 is selected and row 1, d.bin, is clicked. Removing both proves that the click
        // added to the selection and didn't replace it; one row would be left otherwise.
        view->item(0)->setSelected(true);
        // Arranged before the call, because the slot returns only after the menu has been dealt
        // with.
        whenPopup(u"&Remove Attachment"_s);
        window->slotShowAttachmentsMenu(view->item(1));
        QCOMPARE(view->count(), 0);
        // An emptied list is hidden, not destroyed, so view stays usable and takes the next
        // attachment.
        QVERIFY(view->isHidden());

        // Closing the menu removes nothing; on empty space nothing joins.
        window->addAttachment(u"e.bin"_s, QString(), QString(), QByteArray("e"), false);
        whenPopup(QString());
        window->slotShowAttachmentsMenu(nullptr);
        QCOMPARE(view->count(), 1);
        whenPopup(u"&Remove Attachment"_s);
        window->slotShowAttachmentsMenu(nullptr);
        QCOMPARE(view->count(), 1); // nothing was selected
        QVERIFY(!window->isModified());
    }

    // What the set-up attaches is in the attachment list and goes with the
    // message, byte for byte: the parts after the text of a message
    // forwarded by mail, the message itself forwarded as an attachment,
    // the parts of a message resent.
    void setUpAttachmentsGoWithTheMessage_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("types");

        QTest::newRow("forward by mail")
                << 11 << QStringList{u"all-bytes.bin"_s, u"notes.txt"_s}
                << QStringList{u"application/octet-stream"_s, u"text/plain"_s};
        QTest::newRow("forward as attachment")
                << 12 << QStringList{u"Files.eml"_s} << QStringList{u"message/rfc822"_s};
        QTest::newRow("resend by mail")
                << 13 << QStringList{u"all-bytes.bin"_s, u"notes.txt"_s}
                << QStringList{u"application/octet-stream"_s, u"text/plain"_s};
    }

    void setUpAttachmentsGoWithTheMessage()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, names);
        QFETCH(QStringList, types);

        Group *inbox = Group::inbox();
        const int article = inbox->storeMessage(Message(messageWithTwoFiles()));
        QVERIFY(article > 0);
        // Hides the constant of the same name above. Declared before the window, it lives until
        // after the window is gone.
        const Message source(inbox->messageData(article, false), inbox, article);

        std::unique_ptr<SendWindow> window(openWindow(mode, &source));
        SendWindowAttachmentView *view = window->attachmentView();
        QVERIFY(view);
        QStringList shown;
        for (int row = 0; row < view->count(); ++row)
            shown << view->item(row)->text();
        QCOMPARE(shown, names);

        window->toField()->lineEdit()->setText(u"cy@example.org"_s);
        // The draft is the way to see the message as built: it is read back from the folder and
        // taken apart.
        const int draft = window->saveDraft(true);
        QVERIFY(draft > 0);
        Message saved(Group::drafts()->messageData(draft, false));
        saved.buildStructure();
        QStringList savedNames;
        QStringList savedTypes;
        QList<QByteArray> savedData;
        // Parts are numbered from 1 up to and including partCount(). Those without a name, such as
        // the text, are passed over.
        for (int part = 1; part <= saved.partCount(); ++part) {
            if (saved.partName(part).isEmpty())
                continue;
            savedNames << saved.partName(part);
            savedTypes << saved.partContentType(part, true);
            savedData << saved.partData(part);
        }
        QCOMPARE(savedNames, names);
        QCOMPARE(savedTypes, types);
        if (mode == 12) {
            // The forwarded message is one part and its file stays encoded inside, so it is looked
            // for as base64. toBase64() gives no line breaks, so that text has to sit on a single
            // line.
            QVERIFY(savedData.constFirst().startsWith("From: Ann <ann@example.org>"));
            QVERIFY(savedData.constFirst().contains(everyByteValue().toBase64()));
        } else {
            QCOMPARE(savedData, (QList<QByteArray>{everyByteValue(), notesFileText()}));
        }
    }

    // Closing a modified window asks; only the first button closes it, and
    // an autosaved draft goes with the window while a kept one stays.
    void closeQuestion_data()
    {
        QTest::addColumn<bool>("modify");
        // -1 means that no box is expected and no answer is queued; 1 and 2 are the buttons in the
        // order of the list checked below.
        QTest::addColumn<int>("answer"); // 0: the box closed
        QTest::addColumn<bool>("keepDraft");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("draftLeft");
        QTest::newRow("unmodified closes unasked") << false << -1 << false << true << false;
        QTest::newRow("discard") << true << 1 << false << true << false;
        QTest::newRow("discard keeps a saved draft") << true << 1 << true << true << true;
        QTest::newRow("resume editing") << true << 2 << false << false << true;
        QTest::newRow("box closed") << true << 0 << false << false << true;
    }

    void closeQuestion()
    {
        QFETCH(bool, modify);
        QFETCH(int, answer);
        QFETCH(bool, keepDraft);
        QFETCH(bool, closes);
        QFETCH(bool, draftLeft);

        Group *drafts = Group::drafts();
        const qsizetype before = liveMessageTexts(drafts).size();
        MessageBoxRecorder boxes;
        QPointer<SendWindow> window = openWindow(1);
        window->show();
        QTest::keyClicks(window->bodyEditor(), u"Meet at ten."_s);
        // As the autosave does: quietly, the mark stays.
        QVERIFY(window->saveDraft(true) != 0);
        QCOMPARE(liveMessageTexts(drafts).size(), before + 1);
        window->message().keepDraft = keepDraft;
        // Typing has marked the window modified. This replaces that state with the row's, so
        // "unmodified" is tested with text in the body.
        window->setModified(modify);
        if (answer >= 0)
            boxes.queueAnswer(answer);
        QCOMPARE(window->close(), closes);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(window.isNull(), closes);
        QCOMPARE(boxes.requests().size(), answer >= 0 ? 1 : 0);
        if (answer >= 0) {
            const MessageBoxRequest &question = boxes.requests().constFirst();
            QCOMPARE(question.buttons, QStringList({u"&Discard Changes and Close"_s,
                                                    u"&Resume Editing"_s}));
            // Resume is the default, so a hasty Enter keeps the text.
            QCOMPARE(question.defaultButton, 2);
        }
        // A window that stays open keeps its draft: resuming expects before + 1, discarding
        // expects before unless keepDraft was set.
        QCOMPARE(liveMessageTexts(drafts).size(), before + (draftLeft || !closes ? 1 : 0));
        delete window.data();
        // Tidy the drafts for the next row.
        for (int article : drafts->allArticles())
            (void)drafts->deleteMessage(article, false, false, true);
    }

    // While a send waits for an answer, the window refuses to close: a
    // close from inside the question (the user, or the main window's quit)
    // never deletes the window under the send.
    void closeRefusedWhileSendWaits()
    {
        // With no account the send can't complete and stops at a box, which is the moment the
        // handler below needs.
        Account::clearAll();
        QPointer<SendWindow> window = openWindow(1);
        window->show();
        window->toField()->lineEdit()->setText(u"bo@example.org"_s);
        QTest::keyClicks(window->bodyEditor(), u"Hello"_s);
        int asked = 0;
        // Starts as true so that a handler that is never called can't pass for a refusal.
        bool closedInside = true;
        setMessageBoxHandler([&](const MessageBoxRequest &) {
            ++asked;
            closedInside = window->close();
            // If the close had been accepted, this would delete the window here, while slotSend()
            // is still running in it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            return MessageBoxAnswer{1, false};
        });
        // No account to send with: the send stops after a box.
        window->slotSend();
        setMessageBoxHandler(nullptr);
        QVERIFY(asked >= 1);
        QVERIFY(!closedInside);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        // The busy state must have ended with the send; the second half needs a close that gets as
        // far as its question.
        QVERIFY(!window->isBusy());

        // The same holds for the close question itself: a second close
        // event while it is open is refused.
        int questions = 0;
        setMessageBoxHandler([&](const MessageBoxRequest &) {
            ++questions;
            // Sent as an event, since QWidget::close() returns at once when the widget is already
            // closing and would not reach the window's handler. A new close event counts as
            // accepted, so a refusal has to ignore it.
            QCloseEvent again;
            QApplication::sendEvent(window, &again);
            closedInside = again.isAccepted();
            return MessageBoxAnswer{2, false};
        });
        QVERIFY(!window->close());
        setMessageBoxHandler(nullptr);
        // The inner close event must be refused without a question of its own.
        QCOMPARE(questions, 1);
        QVERIFY(!closedInside);
        QVERIFY(!window.isNull());
        delete window.data();
    }
};

QUILLOMAR_TEST_MAIN(TestSendWindow)
#include "tst_SendWindow.moc"
