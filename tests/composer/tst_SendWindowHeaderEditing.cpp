// The compose window's rebuilding commands and its signature choice:
// editing the header block as text and reading it back (into the data, the
// fields and the message exim receives), the mail/news switch, and the
// signature submenu and pop-up.

#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "outgoing/OutgoingAttachment.h"
#include "composer/SendAttachmentItem.h"
#include "composer/SendWindow.h"
#include "composer/SendWindowAttachmentView.h"
#include "composer/SendWindowTextEdit.h"
#include "folders/GroupEdit.h"
#include "message/Message.h"
#include "protocols/TSocket.h"
#include "protocols/smtp/SMTPSender.h"
#include "store/Group.h"
#include "support/EximServer.h"
#include "support/FetcherRecorder.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"
#include "widgets/AddressEdit.h"
#include "widgets/ChooserFields.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both identities are created once in initTestCase and shared by the tests after it. The cleanup
// between tests removes windows and accounts but leaves these two in place.
Identity *me = nullptr;     // "plain" (default) and "formal & brief"
Identity *bare = nullptr;   // no signatures at all

// The caller owns the window. Most tests hold it in a unique_ptr, but editedHeadersReachExim uses
// a QPointer, since sending closes and deletes the window. Mode 1 is mail and 6 is news: the
// switch tests go from one to the other and back.
SendWindow *openWindow(int mode)
{
    return new SendWindow(mode, nullptr, nullptr, 0, QString(), false, nullptr, QString(),
                          QString());
}

// The block with every line of the named header (and its continuation
// lines) taken out, and line, when not empty, added at its end.
QString withHeaderLine(const QString &block, const QString &name, const QString &line)
{
    QStringList kept;
    // Carries the verdict on a header over to its continuation lines, which have no name of their
    // own to compare.
    bool skipping = false;
    // Blank lines are dropped here, so the result has no empty line that would end a header block
    // early; the final newline is put back in the return.
    for (const QString &each : block.split(u'\n', Qt::SkipEmptyParts)) {
        // A folded line shares the fate of the header above it. With "To: Ann,\n Bo" and the name
        // "To", both lines go; under another header the continuation stays.
        if (each.startsWith(u' ') || each.startsWith(u'\t')) {
            if (!skipping)
                kept << each;
            continue;
        }
        // For a line without a colon, section() gives back the whole line, so "Nonsense without a
        // colon" does not match the name "Nonsense" and is kept.
        skipping = each.section(u':', 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0;
        if (!skipping)
            kept << each;
    }
    // An empty line argument makes the call a plain deletion, which is how the "To deleted" row
    // works.
    if (!line.isEmpty())
        kept << line;
    // The closing newline lets a caller append a further header directly, as
    // headerEditingRoundTrip does with X-Added-By-Hand.
    return kept.join(u'\n') + u'\n';
}

// Turns the field named in a data row into text, so that one comparison serves strings and flags
// alike. The names are this test's own keys, such as "replyTo", not header names.
QString dataValue(const OutgoingMessage &data, const QString &field)
{
    if (field == "from"_L1)
        return data.fromText;
    if (field == "to"_L1)
        return data.to;
    if (field == "cc"_L1)
        return data.cc;
    if (field == "bcc"_L1)
        return data.bcc;
    if (field == "subject"_L1)
        return data.subject;
    if (field == "replyTo"_L1)
        return data.replyTo;
    if (field == "newsgroups"_L1)
        return data.newsgroups;
    if (field == "followupTo"_L1)
        return data.followupTo;
    // The two flags fold into one word, with high tested first; "normal" means that neither is
    // set.
    if (field == "importance"_L1)
        return data.highImportance ? u"high"_s : data.lowImportance ? u"low"_s : u"normal"_s;
    if (field == "receipt"_L1)
        return data.requestReceipt ? u"yes"_s : u"no"_s;
    // A misspelt key yields "?" and not an empty string, so it cannot pass by accident in a row
    // that expects an empty value.
    return u"?"_s;
}

// The text is matched with its mnemonic ampersand, so a change of the label or its shortcut letter
// makes this return null.
QMenu *messageMenu(SendWindow *window)
{
    for (QAction *entry : window->menuBar()->actions()) {
        if (entry->text() == "&Message"_L1)
            return entry->menu();
    }
    return nullptr;
}

// The signature submenu the Message menu holds after opening: its last item.
QMenu *openedSignatureMenu(SendWindow *window)
{
    QMenu *message = messageMenu(window);
    // The signal is emitted by hand in place of opening the menu, so whatever is connected to it
    // refreshes the submenu without a pop-up that would wait for input.
    emit message->aboutToShow();
    // This relies on the signature submenu being the last entry; an item added after it in the
    // Message menu would be returned in its place.
    return message->actions().constLast()->menu();
}

// Keeps the newline of the last header, so a search for "\nName: value\n" also finds that one. For
// "A: b\n\nHi" the blank line is found at 4 and five bytes are kept, "A: b\n". Without a blank
// line, indexOf gives -1 and the result is empty.
QByteArray headerBlock(const QByteArray &bytes)
{
    return bytes.left(bytes.indexOf("\n\n") + 1);
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for its namesake, which then runs once for each row, with init and cleanup around each
// run.
class TestSendWindowHeaderEditing : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the tests. If a check fails here, Qt Test skips the test functions, so
    // none of them runs without the store and the identities.
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        me = new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, u"plain"_s, {},
                          Identity::Primary, 0, 0, {}, {}, 0);
        QVERIFY(me->writeSignature(u"plain"_s, u"Plainly me\n"_s));
        // The ampersand in the name is deliberate input: menus must show it doubled as "formal &&
        // brief", while the entry's data keeps the plain name.
        QVERIFY(me->writeSignature(u"formal & brief"_s, u"Yours faithfully\nMe\n"_s));
        bare = new Identity(u"Bare"_s, u"bare@example.org"_s, {}, {}, {}, 0, 0, 0, {}, {}, 0);
    }

    // Options set by one test or row, such as EditHeaders or AutoSend, must not reach the next.
    // The interval is set after the reset, which would otherwise overwrite it.
    void init()
    {
        resetConfigDefaults();
        setConfigInt(Cfg::SendAutoSaveInterval, 0);
    }

    void cleanup()
    {
        dropPendingModalActions();
        setMessageBoxHandler(nullptr);
        // A local copy of the list is deleted from, so a window's destructor may change the list
        // of open windows without disturbing the loop. This catches the window of
        // editedHeadersReachExim when a check there fails before it has closed; those held by a
        // unique_ptr are gone by now.
        const QList<SendWindow *> windows = SendWindow::sendWindows();
        qDeleteAll(windows);
        // Also disposes of the account that editedHeadersReachExim registers and does not delete
        // itself.
        Account::clearAll();
    }

    // ---- Header editing ----

    // The editor shows the block the message would go with; what the user
    // changes there comes back into the data and the rebuilt fields, in
    // any script, and whatever else the block held is dropped.
    void headerEditingRoundTrip_data()
    {
        // In each row the lines of "header" are taken out of the shown block and "line" is put at
        // its end. Then "field", a key of dataValue, must read as "expected".
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("line"); // empty: the header's lines are deleted
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        QTest::newRow("To deleted") << 1 << u"To"_s << QString() << u"to"_s << QString();
        // The line break and the leading space of the continuation come back as one space between
        // the two addresses.
        QTest::newRow("To folded over two lines")
                << 1 << u"To"_s << u"To: Ann <ann@example.org>,\n Bo <bo@example.org>"_s
                << u"to"_s << u"Ann <ann@example.org>, Bo <bo@example.org>"_s;
        QTest::newRow("subject typed beyond Latin-1")
                << 1 << u"Subject"_s << u"Subject: Grüße – ok ✓ 日本"_s << u"subject"_s
                << u"Grüße – ok ✓ 日本"_s;
        // An encoded word typed by the user is decoded on reading: =C3=BC gives ü and =C3=9F gives
        // ß, so the data holds readable text.
        QTest::newRow("subject as encoded word")
                << 1 << u"Subject"_s << u"Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?="_s
                << u"subject"_s << u"Grüße"_s;
        // The typed name is "CC" where the header is called "Cc", so this row also covers field
        // names in another case.
        QTest::newRow("Cc added, name in Cyrillic")
                << 1 << u"Cc"_s << u"CC: Иван <ivan@example.org>"_s << u"cc"_s
                << u"Иван <ivan@example.org>"_s;
        QTest::newRow("Bcc added") << 1 << u"Bcc"_s << u"Bcc: hidden@example.org"_s << u"bcc"_s
                                   << u"hidden@example.org"_s;
        QTest::newRow("Reply-To added") << 1 << u"Reply-To"_s << u"Reply-To: r@example.org"_s
                                        << u"replyTo"_s << u"r@example.org"_s;
        QTest::newRow("From of another address")
                << 1 << u"From"_s << u"From: Other <other@example.org>"_s << u"from"_s
                << u"Other <other@example.org>"_s;
        // Beyond the capitals, the value has two spaces before it and one after, which must be
        // trimmed before it is compared.
        QTest::newRow("importance high, any case")
                << 1 << u"Importance"_s << u"Importance:  HIGH "_s << u"importance"_s
                << u"high"_s;
        QTest::newRow("importance low") << 1 << u"Importance"_s << u"importance: low"_s
                                        << u"importance"_s << u"low"_s;
        QTest::newRow("unknown importance is normal")
                << 1 << u"Importance"_s << u"Importance: urgent"_s << u"importance"_s
                << u"normal"_s;
        // This header and Return-Receipt-To in the next row each set the same requestReceipt flag
        // on their own.
        QTest::newRow("receipt by Disposition-Notification-To")
                << 1 << u"Disposition-Notification-To"_s
                << u"Disposition-Notification-To: me@example.org"_s << u"receipt"_s << u"yes"_s;
        QTest::newRow("receipt by Return-Receipt-To")
                << 1 << u"Return-Receipt-To"_s << u"Return-Receipt-To: me@example.org"_s
                << u"receipt"_s << u"yes"_s;
        QTest::newRow("newsgroups edited") << 6 << u"Newsgroups"_s
                                           << u"Newsgroups: alpha.one, alpha.two"_s
                                           << u"newsgroups"_s << u"alpha.one, alpha.two"_s;
        QTest::newRow("followup set") << 6 << u"Followup-To"_s << u"Followup-To: alpha.two"_s
                                      << u"followupTo"_s << u"alpha.two"_s;
        // Such a line has no field to go to. The row looks at the subject instead, to show that
        // the valid headers around it are still read.
        QTest::newRow("a line without a colon changes nothing")
                << 1 << u"Nonsense"_s << u"Nonsense without a colon"_s << u"subject"_s
                << u"Plans"_s;
    }

    void headerEditingRoundTrip()
    {
        QFETCH(int, mode);
        QFETCH(QString, header);
        QFETCH(QString, line);
        QFETCH(QString, field);
        QFETCH(QString, expected);

        std::unique_ptr<SendWindow> window(openWindow(mode));
        window->show();
        // A news window has no To field, so its getter returns null and the newsgroups field gets
        // the text instead.
        if (window->toField())
            window->toField()->lineEdit()->setText(u"Bo <bo@example.org>"_s);
        else
            window->newsgroupsField()->nameField()->setText(u"alpha.one"_s);
        window->subjectField()->setText(u"Plans"_s);
        // Filling in the fields may have marked the window. Clearing the mark here lets the checks
        // below tell what switching the view and editing the block do to it.
        window->setModified(false);

        window->action(u"EditHeaders"_s)->setChecked(true);
        QVERIFY(window->isEditingHeaders());
        // The form's fields are gone while the block is edited and their getters return null.
        // Field pointers taken before the switch must not be used after it; fetch them again.
        QVERIFY(!window->subjectField() && !window->fromField() && !window->ccField());
        QVERIFY(!window->isModified());
        const QString shown = window->headerEditor()->toPlainText();
        // The newlines on both sides make this match a whole header line and not a part of a
        // longer one.
        QVERIFY2(shown.contains(u"\nSubject: Plans\n"_s), qPrintable(shown));
        // From may be the first line of the block, where no newline precedes it, hence the two
        // forms.
        QVERIFY2(shown.startsWith(u"From: Me Myself <me@example.org>\n"_s)
                         || shown.contains(u"\nFrom: Me Myself <me@example.org>\n"_s),
                 qPrintable(shown));

        window->headerEditor()->setPlainText(withHeaderLine(shown, header, line)
                                             + u"X-Added-By-Hand: dropped\n"_s);
        QVERIFY(window->isModified());
        // Unchecking the action is what reads the block back into the data and rebuilds the form.
        window->action(u"EditHeaders"_s)->setChecked(false);
        QVERIFY(!window->headerEditor());
        QCOMPARE(dataValue(window->message(), field), expected);

        // The fields show it again and give it back as it is.
        QVERIFY(window->subjectField() && window->fromField());
        // The data already held the value from the block. Reading the fields into it again shows
        // that the rebuilt form carries the value too and does not overwrite it with something
        // else.
        window->readHeaderFields();
        QCOMPARE(dataValue(window->message(), field), expected);
        if (field == "to"_L1)
            QCOMPARE(window->toField()->lineEdit()->text(), expected);
        // For "normal" both comparisons expect false, so neither action may be left checked.
        if (field == "importance"_L1) {
            QCOMPARE(window->action(u"HighImportance"_s)->isChecked(), expected == "high"_L1);
            QCOMPARE(window->action(u"LowImportance"_s)->isChecked(), expected == "low"_L1);
        }
        // These values belong to the advanced rows. The window has to open those rows by itself,
        // or a header that the user typed would be out of sight.
        if (field == "bcc"_L1 || field == "replyTo"_L1 || field == "followupTo"_L1)
            QVERIFY(window->showsAdvancedHeaders());

        // What was not read back is gone from the next block.
        window->action(u"EditHeaders"_s)->setChecked(true);
        // Checking the action again builds a new block from the data, and the data has no place
        // for an unknown header.
        QVERIFY(!window->headerEditor()->toPlainText().contains(u"X-Added-By-Hand"_s));
    }

    // While the block is edited, the commands that change what it shows are
    // off; they come back with the form. The option opens windows that way.
    void commandsWhileEditing()
    {
        const QStringList guarded = {u"ShowAdvanced"_s, u"RequestReceipt"_s, u"AllowArchive"_s,
                                     u"LowImportance"_s, u"HighImportance"_s,
                                     u"ToggleMailNews"_s, u"ChooseSig"_s};
        // The option has to be set before the window is made, as the next lines expect the block
        // to be open from the start.
        setConfigBool(Cfg::EditHeaders, true);
        std::unique_ptr<SendWindow> window(openWindow(1));
        QVERIFY(window->isEditingHeaders());
        QVERIFY(window->action(u"EditHeaders"_s)->isChecked());
        QVERIFY(!window->isModified());
        for (const QString &name : guarded)
            QVERIFY2(!window->action(name)->isEnabled(), qPrintable(name));
        // The submenu has no From field to go by.
        QVERIFY(!openedSignatureMenu(window.get())->isEnabled());

        // Going back without an edit must leave the window unmodified, even though the form is
        // built anew.
        window->action(u"EditHeaders"_s)->setChecked(false);
        for (const QString &name : guarded)
            QVERIFY2(window->action(name)->isEnabled(), qPrintable(name));
        QVERIFY(!window->isModified());
        // The submenu gets its state when the Message menu opens, so the menu is opened again
        // here; the earlier result says nothing about the form.
        QVERIFY(openedSignatureMenu(window.get())->isEnabled());

        // For a person to look at: the block as the editor shows it.
        window->resize(640, 480);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->toField()->lineEdit()->setText(u"Ann <ann@example.org>, Bo <bo@example.org>"_s);
        window->subjectField()->setText(u"Grüße aus Köln"_s);
        window->bodyEditor()->setPlainText(u"Hello Ann,\n\nsee you at noon.\n"_s);
        window->action(u"EditHeaders"_s)->setChecked(true);
        QVERIFY(keepPicture(window.get(), u"compose-header-editing"_s));
    }

    // The Edit menu acts on the text that has the focus: the header block
    // while it is edited and focused, else the message text.
    void editCommandsFollowTheFocus()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->show();
        // A widget can take the keyboard focus just in the active window, so the focus checks
        // below depend on this activation.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->toField()->lineEdit()->setText(u"Ann <ann@example.org>"_s);
        window->bodyEditor()->setPlainText(u"Body text."_s);
        window->action(u"EditHeaders"_s)->setChecked(true);
        MessageEdit *headers = window->headerEditor();
        // Kept as the reference for what Copy, Undo and the final check must give.
        const QString block = headers->toPlainText();
        QVERIFY(block.contains(u"ann@example.org"_s));

        headers->setFocus();
        // Focus may arrive with a later event, so the check is retried while events are processed.
        QTRY_VERIFY(headers->hasFocus());
        window->action(u"SelectAll"_s)->trigger();
        window->action(u"Copy"_s)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), block);
        // The selection made by SelectAll is still in place, so Cut empties the block. The
        // unchanged body shows that the command did not go to the other editor.
        window->action(u"Cut"_s)->trigger();
        QCOMPARE(headers->toPlainText(), QString());
        QCOMPARE(window->bodyEditor()->toPlainText(), u"Body text."_s);
        window->action(u"Undo"_s)->trigger();
        QCOMPARE(headers->toPlainText(), block);

        window->bodyEditor()->setFocus();
        QTRY_VERIFY(window->bodyEditor()->hasFocus());
        window->action(u"SelectAll"_s)->trigger();
        window->action(u"Copy"_s)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), u"Body text."_s);
        // Select and copy now went to the body; the block has to be as Undo left it.
        QCOMPARE(headers->toPlainText(), block);
    }

    // The block as edited is what goes out: exim receives the message at
    // the address typed into the block, with its subject intact.
    void editedHeadersReachExim()
    {
        // Keeps the message in the outbox until the SMTPSender made below takes it from there, so
        // the transfer runs under the test's control.
        setConfigBool(Cfg::AutoSend, false);
        setConfigInt(Cfg::DisabledWarnings, -1);
        EximServer exim;
        exim.addUser(u"me"_s, u"exim-secret"_s);
        QVERIFY2(exim.start(), qPrintable(exim.errorString()));
        TSocket::addTrustedCertificates(exim.certificates().caCertificates());
        // Both the old and the new recipient have a mailbox. That way, an empty one for Bo means
        // that nothing was sent to him, not that the server refused him.
        QVERIFY(exim.addMailbox(u"ann@example.net"_s));
        QVERIFY(exim.addMailbox(u"bo@example.net"_s));
        AccountSettings settings;
        settings.name = u"exim"_s;
        settings.type = Account::Smtp;
        settings.host = u"localhost"_s;
        settings.port = exim.openPort();
        auto *account = new Account(settings);

        MessageBoxRecorder boxes;
        // The QPointer turns null when the window is deleted, which is how the test sees that
        // sending closed it.
        QPointer<SendWindow> window = openWindow(1);
        window->toField()->lineEdit()->setText(u"bo@example.net"_s);
        window->subjectField()->setText(u"Old subject"_s);
        window->bodyEditor()->setPlainText(u"See you in Köln."_s);
        window->action(u"EditHeaders"_s)->setChecked(true);
        QString block = window->headerEditor()->toPlainText();
        // Each call works on the result of the one before. The first two replace what the form
        // supplied; X-Hand is a header for which the form has no field.
        block = withHeaderLine(block, u"To"_s, u"To: Ann <ann@example.net>"_s);
        block = withHeaderLine(block, u"Subject"_s, u"Subject: Grüße aus Köln"_s);
        block = withHeaderLine(block, u"X-Hand"_s, u"X-Hand: typed"_s);
        window->headerEditor()->setPlainText(block);
        // Sent with the block still open for editing. This is why X-Hand reaches the server here,
        // while headerEditingRoundTrip sees an unknown header dropped on the way back to the form.
        window->slotSend();
        QVERIFY(boxes.noneAsked());
        // Deletion by deleteLater waits for an event loop, and none is running here, so the
        // pending deletions are carried out by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());

        SMTPSender sender(account, Group::outbox());
        FetcherRecorder recorder(&sender);
        // The start is queued, so the transfer begins once waitForEnd processes events, with the
        // recorder already attached.
        QMetaObject::invokeMethod(&sender, &SMTPSender::startTransfer, Qt::QueuedConnection);
        QVERIFY(recorder.waitForEnd(120000));
        QVERIFY2(recorder.completed(), qPrintable(recorder.fatalText()));
        // The end of the SMTP transfer does not mean delivery: exim puts the message into the
        // mailbox in its own time. Bo's mailbox is therefore checked after this wait.
        QVERIFY2(exim.waitForMessages(u"ann@example.net"_s, 1),
                 exim.mainLog().right(2000).constData());
        QCOMPARE(exim.messages(u"bo@example.net"_s).size(), 0);
        const QByteArray got = exim.messages(u"ann@example.net"_s).first();
        const Message received(got);
        QCOMPARE(received.subject(), u"Grüße aus Köln"_s);
        QCOMPARE(received.to(), u"Ann <ann@example.net>"_s);
        QVERIFY(headerBlock(got).contains("\nX-Hand: typed\n"));
        QVERIFY(!headerBlock(got).contains("Old subject"));
        QVERIFY(!got.contains("X-TOVREL-"));
    }

    // ---- The mail/news switch ----

    void switchedModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("switched");
        // Pairs of mode and expected result. The switch is not always its own inverse: 4 goes to
        // 1, but 1 goes to 6; 14 goes to 15, but 15 goes to 13. The modes in the last four pairs
        // stay as they are.
        const int table[][2] = {{1, 6},   {4, 1},   {5, 1},   {6, 1},   {7, 9},   {8, 10},
                                {9, 7},   {10, 8},  {11, 6},  {12, 6},  {13, 15}, {14, 15},
                                {15, 13}, {17, 6},  {18, 6},  {19, 6},  {20, 6},  {21, 6},
                                {22, 22}, {16, 16}, {2, 2},   {3, 3}};
        for (const auto &row : table)
            QTest::addRow("%d to %d", row[0], row[1]) << row[0] << row[1];
    }

    void switchedModes()
    {
        QFETCH(int, mode);
        QFETCH(int, switched);
        // The mapping is called without a window, so this covers the table alone;
        // switchKeepsTheMessage covers what the window does with it.
        QCOMPARE(int(SendWindow::toggledMailNewsMode(ComposeMode(mode))), switched);
    }

    // The switch keeps the data, the body and the attachments, builds the
    // rows of the other kind, renames the send command, and neither marks
    // the window modified nor clears a mark.
    void switchKeepsTheMessage()
    {
        std::unique_ptr<SendWindow> window(openWindow(1));
        window->show();
        window->toField()->lineEdit()->setText(u"bo@example.org"_s);
        window->ccField()->lineEdit()->setText(u"cy@example.org"_s);
        window->subjectField()->setText(u"Plans"_s);
        window->bodyEditor()->setPlainText(u"Body text\n"_s);
        window->attachFile(u"/tmp/notes.txt"_s);
        // The explicit length is needed because the bytes begin with a zero, at which a plain C
        // string would end. One attachment is known by its path and the other by bytes in memory,
        // so both kinds pass through the switch.
        window->addAttachment(u"held.bin"_s, u"application/octet-stream"_s, QString(),
                              QByteArray("\0\1\2", 3), false);
        window->setModified(false);
        // Fetched before the switch and read after it: the same action has to be renamed, not
        // replaced by another.
        QAction *send = window->action(u"SendMail"_s);
        QVERIFY(send);

        window->action(u"ToggleMailNews"_s)->trigger();
        QCOMPARE(window->mode(), ComposeMode::PostNews);
        QVERIFY(!window->toField() && window->newsgroupsField());
        QCOMPARE(window->ccLabel()->text(), u"Mail &copy to:"_s);
        QCOMPARE(window->ccField()->lineEdit()->text(), u"cy@example.org"_s);
        QCOMPARE(window->subjectField()->text(), u"Plans"_s);
        QCOMPARE(window->bodyEditor()->toPlainText(), u"Body text\n"_s);
        // The news form has no To field, so the address lives on in the data alone until the
        // switch back fills the field from it.
        QCOMPARE(window->message().to, u"bo@example.org"_s);
        QVERIFY(window->bodyEditor()->isVisible());
        SendWindowAttachmentView *view = window->attachmentView();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->count(), 2);
        const QList<SendAttachmentItem *> items = view->attachmentItems();
        QCOMPARE(items[0]->attachment()->path(), u"/tmp/notes.txt"_s);
        QCOMPARE(items[1]->attachment()->name(), u"held.bin"_s);
        // The comparison with an optional fails for missing data as well as for altered bytes.
        QCOMPARE(items[1]->attachment()->heldData(), std::optional(QByteArray("\0\1\2", 3)));
        QCOMPARE(send->text(), u"&Post News Message"_s);
        QCOMPARE(send->statusTip(), u"Post this message now, by news, and close the window"_s);
        QVERIFY(window->windowTitle().startsWith(u"Post message to newsgroup"_s));
        QVERIFY(!window->isModified());
        QVERIFY(!window->isWindowModified());

        // The opposite case to the one above: a window that was already modified has to stay so
        // through the switch.
        window->setModified(true);
        window->action(u"ToggleMailNews"_s)->trigger();
        QCOMPARE(window->mode(), ComposeMode::SendMail);
        QCOMPARE(window->toField()->lineEdit()->text(), u"bo@example.org"_s);
        QCOMPARE(window->ccLabel()->text(), u"&CC:"_s);
        QCOMPARE(window->attachmentView()->count(), 2);
        QCOMPARE(send->text(), u"&Send Mail Message"_s);
        QVERIFY(window->isModified());
        QVERIFY(window->isWindowModified());
        // Text typed into the rebuilt body is an edit like any other.
        QTest::keyClicks(window->bodyEditor(), u"x"_s);
        QVERIFY(window->isTextModified());
    }

    // The filing folder and the encoding follow the new kind of message.
    void switchSettlesFilingAndEncoding_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("options"); // boolean options set on
        QTest::addColumn<bool>("fileInInbox");    // the window files in the inbox first
        QTest::addColumn<QString>("folder");      // "sentMail", "sentNews", "inbox", "none"
        QTest::addColumn<bool>("useMime");
        QTest::addColumn<bool>("useYEnc");

        const QStringList keep = {u"KeepSentMail"_s, u"KeepSentNews"_s};
        QTest::newRow("to news, MIME") << 1 << keep + QStringList{u"UseMIMEForNews"_s} << false
                                       << u"sentNews"_s << true << false;
        // MIME and yEnc are both false in a row where uuencode is expected; UseUU is checked
        // exactly then.
        QTest::newRow("to news, yEnc") << 1 << keep + QStringList{u"UseYEncForNews"_s} << false
                                       << u"sentNews"_s << false << true;
        QTest::newRow("to news, uuencode") << 1 << keep << false << u"sentNews"_s << false
                                           << false;
        QTest::newRow("MIME wins over yEnc")
                << 1 << keep + QStringList{u"UseMIMEForNews"_s, u"UseYEncForNews"_s} << false
                << u"sentNews"_s << true << false;
        QTest::newRow("to mail, MIME") << 6 << keep + QStringList{u"UseMIMEForMail"_s} << false
                                       << u"sentMail"_s << true << false;
        // The yEnc option concerns news, so a switch to mail ignores it and falls back to
        // uuencode.
        QTest::newRow("to mail, never yEnc")
                << 6 << keep + QStringList{u"UseYEncForNews"_s} << false << u"sentMail"_s
                << false << false;
        // With KeepSentNews off there is no folder to file in, and fileInGroup must be null.
        QTest::newRow("news copies not kept") << 1 << QStringList{u"KeepSentMail"_s} << false
                                              << u"none"_s << false << false;
        QTest::newRow("a set folder stays with FileInSameFolder")
                << 1 << keep + QStringList{u"FileInSameFolder"_s} << true << u"inbox"_s << false
                << false;
        QTest::newRow("a set folder goes without it")
                << 1 << keep << true << u"sentNews"_s << false << false;
    }

    void switchSettlesFilingAndEncoding()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, options);
        QFETCH(bool, fileInInbox);
        QFETCH(QString, folder);
        QFETCH(bool, useMime);
        QFETCH(bool, useYEnc);

        // The window opens before the options are set, so the values found at the end come from
        // the switch and not from the opening.
        std::unique_ptr<SendWindow> window(openWindow(mode));
        const QList<QPair<Cfg::Key, QString>> keys = {
                {Cfg::KeepSentMail, u"KeepSentMail"_s},
                {Cfg::KeepSentNews, u"KeepSentNews"_s},
                {Cfg::UseMIMEForNews, u"UseMIMEForNews"_s},
                {Cfg::UseYEncForNews, u"UseYEncForNews"_s},
                {Cfg::UseMIMEForMail, u"UseMIMEForMail"_s},
                {Cfg::FileInSameFolder, u"FileInSameFolder"_s}};
        // Options that the row does not name are switched off, so the defaults have no say in the
        // result.
        for (const auto &[key, name] : keys)
            setConfigBool(key, options.contains(name));
        // The folder is set in the data by hand before the switch. It survives just with
        // FileInSameFolder; without that option the Sent News folder takes its place.
        if (fileInInbox)
            window->message().fileInGroup = Group::inbox();
        window->slotToggleMailNews();
        Group *expected = folder == "sentMail"_L1 ? Group::sentMail()
                : folder == "sentNews"_L1         ? Group::sentNews()
                : folder == "inbox"_L1            ? Group::inbox()
                                                  : nullptr;
        QCOMPARE(window->message().fileInGroup, expected);
        QCOMPARE(window->message().useMime, useMime);
        QCOMPARE(window->message().useYEnc, useYEnc);
        QCOMPARE(window->action(u"UseMIME"_s)->isChecked(), useMime);
        QCOMPARE(window->action(u"UseYEnc"_s)->isChecked(), useYEnc);
        QCOMPARE(window->action(u"UseUU"_s)->isChecked(), !useMime && !useYEnc);
    }

    // ---- Signatures ----

    // The submenu lists the signatures of the identity the From field
    // names, and is greyed when there is nothing to choose; so is the
    // ChooseSig command.
    void signatureMenu_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("entries"); // empty: the submenu is greyed
        // The entries are expected with "formal" first, though "plain" was written first. The
        // doubled ampersand is how Qt menus show a single one.
        QTest::newRow("identity with signatures")
                << u"Me Myself <me@example.org>"_s
                << QStringList{u"formal && brief"_s, u"plain"_s};
        // The address is recognised without a display name and regardless of case.
        QTest::newRow("address in another case")
                << u"ME@Example.ORG"_s << QStringList{u"formal && brief"_s, u"plain"_s};
        QTest::newRow("identity without signatures") << u"Bare <bare@example.org>"_s
                                                     << QStringList();
        QTest::newRow("no identity") << u"Stranger <x@example.net>"_s << QStringList();
    }

    void signatureMenu()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, entries);

        std::unique_ptr<SendWindow> window(openWindow(1));
        // As typed: the field reports each change.
        window->fromField()->setEditText(from);
        QMenu *signatures = openedSignatureMenu(window.get());
        QVERIFY(signatures);
        QCOMPARE(signatures->title(), u"&Choose Signature"_s);
        QCOMPARE(signatures->isEnabled(), !entries.isEmpty());
        QStringList texts;
        for (QAction *entry : signatures->actions())
            texts << entry->text();
        // The whole list is compared, so in the rows without entries the submenu must be empty as
        // well as greyed.
        QCOMPARE(texts, entries);
        QCOMPARE(window->action(u"ChooseSig"_s)->isEnabled(), !entries.isEmpty());

        // Opened again, the menu holds one submenu, not two.
        const qsizetype items = messageMenu(window.get())->actions().size();
        (void)openedSignatureMenu(window.get());
        QCOMPARE(messageMenu(window.get())->actions().size(), items);
    }

    // A signature picked by name replaces the block at the end of the body,
    // keeps the text above it and the modified state, and can be undone.
    void signatureChosenReplacesTheBlock_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        // The text up to the blank line stays, and everything from the "-- " line on gives way to
        // the new signature.
        QTest::newRow("old block replaced")
                << u"Hello\n\n-- \nPlainly me\n"_s
                << u"Hello\n\n-- \nYours faithfully\nMe\n"_s;
        // "Hello" lacks a final newline and "a -- b\n" in the next row has one, yet both end up
        // with exactly one blank line before the separator.
        QTest::newRow("no block yet") << u"Hello"_s << u"Hello\n\n-- \nYours faithfully\nMe\n"_s;
        QTest::newRow("separator inside a line is no block")
                << u"a -- b\n"_s << u"a -- b\n\n-- \nYours faithfully\nMe\n"_s;
    }

    void signatureChosenReplacesTheBlock()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);

        std::unique_ptr<SendWindow> window(openWindow(1));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->bodyEditor()->setPlainText(body);
        // The marks are cleared after the body is set, so the checks below show the effect of the
        // signature alone.
        window->setTextModified(false);
        window->setModified(false);
        QMenu *signatures = openedSignatureMenu(window.get());
        QAction *formal = nullptr;
        for (QAction *entry : signatures->actions()) {
            // The entry is found by its data, which holds the plain name; its text has the doubled
            // ampersand.
            if (entry->data().toString() == "formal & brief"_L1)
                formal = entry;
        }
        QVERIFY(formal);
        formal->trigger();
        QCOMPARE(window->bodyEditor()->toPlainText(), expected);
        QVERIFY(!window->isModified());
        QVERIFY(!window->isTextModified());
        // One undo must bring back the old body entirely, so the replacement has to be a single
        // step in the history. It also restores the starting point for the pop-up below.
        window->bodyEditor()->undo();
        QCOMPARE(window->bodyEditor()->toPlainText(), body);

        // The pop-up of ChooseSig does the same.
        whenPopup(u"formal && brief"_s);
        window->action(u"ChooseSig"_s)->trigger();
        QCOMPARE(window->bodyEditor()->toPlainText(), expected);
    }
};

// The moc file is included after this because the Q_OBJECT class is defined in a source file and
// not in a header.
QUILLOMAR_TEST_MAIN(TestSendWindowHeaderEditing)
#include "tst_SendWindowHeaderEditing.moc"
