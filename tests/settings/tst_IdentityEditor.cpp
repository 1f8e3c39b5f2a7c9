/*
 * Drives identity editor windows through their real widgets and checks what reaches the identity,
 * its signature and tagline files and the saved index. A test creates an Identity, opens one or
 * more editors on it, changes fields, clicks a button found by caption or role, then reads the
 * identity back. Message boxes are recorded and the file chooser is replaced by a lambda, so no
 * test waits for a user. Identities, their files and the chooser are shared by the whole process,
 * so cleanup() has to reset them between tests.
 */
#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "folders/GroupEdit.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/identities/IdentityEditor.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "widgets/OpenFileName.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fills in only name, address and flags, leaving signature, reply address, host name and key text
// empty. The raw pointer is not the caller's to track: the identity turns up in
// Identity::identities(), and cleanup() drops it through Identity::clearAll().
Identity *makeIdentity(const QString &name, const QString &address, int flags = 0)
{
    return new Identity(name, address, QString(), QString(), QString(), flags, 0, 0, QString(),
                        QString(), 0);
}

// Compares the whole caption, including the & that marks the shortcut letter, so "&Save" matches
// and "Save" does not. The search covers nested children too and returns the first match, so the
// window passed in must be narrow enough to hold the caption once.
QPushButton *buttonNamed(QWidget *window, const QString &text)
{
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The signature group's "&Save" (the taglines page has one too).
QPushButton *signatureButton(IdentityEditor *editor, const QString &text)
{
    // The parent of the text editor is the signature group, which keeps the search away from
    // buttons on the other pages.
    return buttonNamed(editor->signatureEditor()->parentWidget(), text);
}

// Finds a button by its role in the dialog's button box, so the tests do not depend on the
// captions of OK and Apply. The first button with the role wins, and the cast relies on the box
// holding push buttons.
QPushButton *dialogButton(IdentityEditor *editor, QDialogButtonBox::ButtonRole role)
{
    auto *box = editor->findChild<QDialogButtonBox *>();
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == role)
            return static_cast<QPushButton *>(button);
    }
    return nullptr;
}

void pressOk(IdentityEditor *editor)
{
    dialogButton(editor, QDialogButtonBox::AcceptRole)->click();
}

void pressApply(IdentityEditor *editor)
{
    dialogButton(editor, QDialogButtonBox::ApplyRole)->click();
}

// A short write counts as failure. The QFile destructor closes the file on return, which flushes
// the bytes before the caller has the editor read them.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Keeps the order of the box, so comparisons check the sorting of the entries as well as their
// presence.
QStringList comboItems(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Qt Test runs each private slot as a test, feeds it the rows of the slot with the same name plus
// _data, and treats initTestCase() and cleanup() as hooks. Editors that are closed by OK, Cancel
// or removal of their identity are created with new, because closing them also deletes them; a
// test that only presses Apply can keep its editor on the stack.
class TestIdentityEditor : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test. The configuration is loaded first, and a failure there
    // leaves the dialogs uninstalled.
    void initTestCase()
    {
        QVERIFY(loadConfig());
        installAccountDialogs();
    }

    // Runs after every test and every data row, also when a check failed and the test returned
    // early with windows still open. Editors go first, while their identities still exist; then
    // the files, whose names come from the identities; the identities go last.
    void cleanup()
    {
        // Drops the lambda a test installed. One of them captures local variables by reference,
        // and those are gone once that test has returned.
        setOpenFileDialog({});
        // Guarded: deleting one window may take others with it.
        QList<QPointer<IdentityEditor>> editors;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *editor = qobject_cast<IdentityEditor *>(window))
                editors.append(editor);
        }
        for (const QPointer<IdentityEditor> &editor : editors)
            delete editor.data();
        // Ids start again at 1 after clearAll: files left on disk would
        // belong to the next test's identities.
        for (Identity *identity : Identity::identities()) {
            // The result is ignored on purpose, as a file that cannot be deleted should not turn a
            // finished test into a failed one.
            for (const QString &name : identity->signatureNames())
                (void)identity->deleteSignature(name);
            QFile::remove(identity->taglinesFile());
        }
        Identity::clearAll();
    }

    // The default signature is "Work" although "Home" is listed first, so the test can tell
    // choosing the default from choosing the first entry.
    void fieldsStartFromTheIdentity()
    {
        auto *identity = new Identity(u"Ann"_s, u"ann@example.org"_s, u"Org"_s, u"Work"_s,
                                      u"reply@example.org"_s,
                                      Identity::AppendTagline | Identity::NoSignatureSeparator, 0,
                                      0, u"host.example.org"_s, u"0xABCDEF"_s, 0);
        QVERIFY(identity->writeSignature(u"Home"_s, u"home"_s));
        // Signature text comes back with a closing line break: "work\nline" is shown below as
        // "work\nline\n".
        QVERIFY(identity->writeSignature(u"Work"_s, u"work\nline"_s));
        QVERIFY(identity->writeTaglines(u"one\ntwo\n"_s));
        IdentityEditor editor(nullptr, identity);
        QCOMPARE(editor.windowTitle(), u"Identity Properties"_s);
        QCOMPARE(editor.nameField()->text(), u"Ann"_s);
        QCOMPARE(editor.addressField()->text(), u"ann@example.org"_s);
        QCOMPARE(editor.organisationField()->text(), u"Org"_s);
        QCOMPARE(editor.replyToField()->text(), u"reply@example.org"_s);
        QCOMPARE(editor.hostNameField()->text(), u"host.example.org"_s);
        QCOMPARE(editor.gnupgField()->text(), u"0xABCDEF"_s);
        QVERIFY(editor.taglineBox()->isChecked());
        // The flag is the reverse of the box: NoSignatureSeparator set on the identity means the
        // box is unticked.
        QVERIFY(!editor.separatorBox()->isChecked());
        QCOMPARE(comboItems(editor.defaultSignatureBox()), (QStringList{u"Home"_s, u"Work"_s}));
        QCOMPARE(editor.defaultSignatureBox()->currentText(), u"Work"_s);
        QCOMPARE(editor.signatureNameBox()->currentText(), u"Work"_s);
        QCOMPARE(editor.signatureEditor()->toPlainText(), u"work\nline\n"_s);
        QCOMPARE(editor.taglinesEditor()->toPlainText(), u"one\ntwo\n"_s);
    }

    // Everything typed reaches the identity as typed, on Apply.
    void applyStoresTheFields()
    {
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        auto *sent = new Group(u"Sent copies"_s, Group::FolderType, nullptr);
        IdentityEditor editor(nullptr, identity);
        editor.show();
        // The blanks at both ends are deliberate; a trimmed name would fail the comparison after
        // Apply.
        editor.nameField()->setText(u" Ann B. "_s);
        editor.addressField()->setText(u"annb@example.org"_s);
        editor.organisationField()->setText(u"New Org"_s);
        editor.replyToField()->setText(u"r@example.org"_s);
        editor.hostNameField()->setText(u"h.example.org"_s);
        editor.gnupgField()->setText(u"Ann B"_s);
        editor.sentMailField()->setGroup(sent);
        editor.separatorBox()->setChecked(false);
        editor.taglineBox()->setChecked(true);
        QCOMPARE(identity->name(), u"Ann"_s); // nothing before Apply
        pressApply(&editor);
        QVERIFY(editor.isVisible());
        QCOMPARE(identity->name(), u" Ann B. "_s);
        QCOMPARE(identity->address(), u"annb@example.org"_s);
        QCOMPARE(identity->organisation(), u"New Org"_s);
        QCOMPARE(identity->replyTo(), u"r@example.org"_s);
        QCOMPARE(identity->hostName(), u"h.example.org"_s);
        QCOMPARE(identity->gnupgUserId(), u"Ann B"_s);
        QCOMPARE(identity->sentMailId(), sent->id());
        // The field for sent news was not touched, so its id must stay 0 even though the sent mail
        // folder was set in the same Apply.
        QCOMPARE(identity->sentNewsId(), 0);
        QVERIFY(!identity->usesSignatureSeparator());
        QVERIFY(identity->appendsTagline());
    }

    // OK checks first and closes only when the check passes: a refused
    // address keeps the editor open with every edit, nothing stored.
    void okChecksTheAddressFirst_data()
    {
        // Each row gives the typed name and address and whether OK should take them. Only the
        // address decides: an empty name passes, while an empty address, one with a blank, or a
        // domain without a dot such as "localhost" is refused.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << u"Ann"_s << u"ann@example.org"_s << true;
        QTest::newRow("empty name is an identity too") << QString() << u"ann@example.org"_s
                                                      << true;
        QTest::newRow("full stop in the name") << u"Ann B. Example"_s << u"ann@example.org"_s
                                              << true;
        QTest::newRow("one-label domain") << u"Ann"_s << u"ann@localhost"_s << false;
        QTest::newRow("empty address") << u"Ann"_s << QString() << false;
        QTest::newRow("blank in the address") << u"Ann"_s << u"ann @example.org"_s << false;
    }

    void okChecksTheAddressFirst()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        Identity *identity = makeIdentity(u"Old"_s, u"old@example.org"_s);
        auto *editor = new IdentityEditor(nullptr, identity);
        // The guard turns null when the editor is deleted, which lets the test watch for that
        // without touching a dead object.
        QPointer<IdentityEditor> guard(editor);
        editor->show();
        editor->nameField()->setText(name);
        editor->addressField()->setText(address);
        editor->organisationField()->setText(u"Typed"_s);
        // Must exist before the click, since it has to catch the message that OK raises during the
        // click.
        MessageBoxRecorder boxes;
        pressOk(editor);
        if (accepted) {
            QVERIFY(boxes.noneAsked());
            QCOMPARE(identity->name(), name);
            QCOMPARE(identity->address(), address);
            // The deletion happens later, from the event loop, so the check has to keep processing
            // events until the guard is null.
            QTRY_VERIFY(!guard);
        } else {
            QCOMPARE(boxes.texts(), QStringList{u"Your name and/or e-mail address is invalid"_s});
            QVERIFY(editor->isVisible());
            QCOMPARE(identity->name(), u"Old"_s);
            QCOMPARE(identity->organisation(), QString());
            QCOMPARE(editor->organisationField()->text(), u"Typed"_s);
            // A refused OK leaves the window alive, so this branch has to delete it itself.
            delete editor;
        }
    }

    // Always one primary: its box is ticked and fixed; ticking another
    // identity's box moves the mark there, and a stale editor of the former
    // primary never takes it back.
    void primaryMarkMoves()
    {
        // Both editors are opened while First is still primary; that is what makes firstEditor out
        // of date once the mark has moved.
        Identity *first = makeIdentity(u"First"_s, u"first@example.org"_s, Identity::Primary);
        Identity *second = makeIdentity(u"Second"_s, u"second@example.org"_s);
        IdentityEditor firstEditor(nullptr, first);
        IdentityEditor secondEditor(nullptr, second);
        QVERIFY(firstEditor.primaryBox()->isChecked());
        QVERIFY(!firstEditor.primaryBox()->isEnabled());
        QVERIFY(!secondEditor.primaryBox()->isChecked());
        QVERIFY(secondEditor.primaryBox()->isEnabled());

        secondEditor.primaryBox()->setChecked(true);
        pressApply(&secondEditor);
        QCOMPARE(Identity::primary(), second);
        QVERIFY(!first->isPrimary());
        QVERIFY(!secondEditor.primaryBox()->isEnabled());

        // This editor was filled when its identity held the mark, so applying it must not write
        // that old state back.
        pressApply(&firstEditor);
        QCOMPARE(Identity::primary(), second);
        QVERIFY(!first->isPrimary());
    }

    // The signature buttons act on the files at once: save creates or
    // replaces, the first saved name becomes the default, delete clears it.
    void signatureFiles()
    {
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        auto *editorWindow = new IdentityEditor(nullptr, identity);
        QPointer<IdentityEditor> guard(editorWindow);
        // This reference is valid only until the editor deletes itself after reject(); the last
        // check therefore uses the identity alone.
        IdentityEditor &editor = *editorWindow;
        QCOMPARE(editor.signatureNameBox()->currentText(), QString());
        QCOMPARE(editor.defaultSignatureBox()->count(), 0);
        editor.signatureNameBox()->setEditText(u"Home"_s);
        editor.signatureEditor()->setPlainText(u"Ann at home"_s);
        signatureButton(&editor, u"&Save"_s)->click();
        QCOMPARE(identity->signature(u"Home"_s), u"Ann at home\n"_s);
        QCOMPARE(identity->defaultSignature(), u"Home"_s);
        QCOMPARE(editor.defaultSignatureBox()->currentText(), u"Home"_s);

        // No rename: another name is a second file, the default stays.
        editor.signatureNameBox()->setEditText(u"Away"_s);
        // Only the name was changed, so the editor still holds "Ann at home" and "Away" is saved
        // with that text. The Return check further down expects exactly this text for "Away".
        signatureButton(&editor, u"&Save"_s)->click();
        QCOMPARE(identity->signatureNames(), (QStringList{u"Away"_s, u"Home"_s}));
        QCOMPARE(identity->defaultSignature(), u"Home"_s);
        QCOMPARE(comboItems(editor.signatureNameBox()), (QStringList{u"Away"_s, u"Home"_s}));

        // Choosing a listed name shows its text; Return in the name field
        // confirms a name, never the dialog; a new name keeps the text.
        editor.slotSigSelected(u"Home"_s);
        QCOMPARE(editor.signatureEditor()->toPlainText(), u"Ann at home\n"_s);
        // The window has to be visible before Return is sent, otherwise the isVisible() check
        // could not show that the dialog stayed open.
        editor.show();
        editor.signatureEditor()->setPlainText(u"scratch"_s);
        editor.signatureNameBox()->setEditText(u"Brand new"_s);
        QTest::keyClick(editor.signatureNameBox()->lineEdit(), Qt::Key_Return);
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.signatureEditor()->toPlainText(), u"scratch"_s);
        editor.signatureNameBox()->setEditText(u"Away"_s);
        // "Away" is a saved name, so Return loads its file over "scratch"; with the unknown name
        // "Brand new" the text was left alone.
        QTest::keyClick(editor.signatureNameBox()->lineEdit(), Qt::Key_Return);
        QCOMPARE(editor.signatureEditor()->toPlainText(), u"Ann at home\n"_s);
        // Goes back to the default signature, so that the delete below removes "Home" and not
        // "Away".
        editor.slotSigSelected(u"Home"_s);

        // Deleting the default empties the default at once; Cancel does not
        // bring the file back.
        signatureButton(&editor, u"&Delete"_s)->click();
        QCOMPARE(identity->signatureNames(), QStringList{u"Away"_s});
        QCOMPARE(identity->defaultSignature(), QString());
        // An index of -1 means nothing is chosen: the default does not slide on to "Away",
        // although that file still exists.
        QCOMPARE(editor.defaultSignatureBox()->currentIndex(), -1);
        QCOMPARE(editor.signatureNameBox()->currentText(), QString());
        QCOMPARE(editor.signatureEditor()->toPlainText(), QString());
        editor.reject();
        QTRY_VERIFY(!guard);
        QCOMPARE(identity->signatureNames(), QStringList{u"Away"_s});
    }

    // With files but no default, an untouched editor makes the first listed
    // name the default on apply.
    void firstListedSignatureBecomesTheDefault()
    {
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        QVERIFY(identity->writeSignature(u"b"_s, u"B"_s));
        // Written second but listed first, so "A" being shown proves that the order of the list
        // counts and not the order of creation.
        QVERIFY(identity->writeSignature(u"A"_s, u"A"_s));
        IdentityEditor editor(nullptr, identity);
        QCOMPARE(editor.signatureEditor()->toPlainText(), u"A\n"_s);
        pressApply(&editor);
        QCOMPARE(identity->defaultSignature(), u"A"_s);
    }

    void refusedSignatureNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("slash") << u"a/b"_s;
        // Builds a three-character name with a null character in the middle, which a plain C
        // string would cut down to "a".
        QTest::newRow("nul") << u"a"_s + QChar(0) + u"b"_s;
    }

    // A name the signature folder refuses gets a message and writes
    // nothing, on "&Save" and on OK after the text was edited (the editor
    // stays open then, so the text is not lost).
    void refusedSignatureNames()
    {
        QFETCH(QString, name);
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        auto *editor = new IdentityEditor(nullptr, identity);
        editor->show();
        editor->signatureNameBox()->setEditText(name);
        editor->signatureEditor()->setPlainText(u"text"_s);
        MessageBoxRecorder boxes;
        signatureButton(editor, u"&Save"_s)->click();
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(boxes.texts().first().contains(u"signature name"_s));
        // The text was edited, so OK tries to save it under the same refused name and raises the
        // second message.
        pressOk(editor);
        QCOMPARE(boxes.requests().size(), 2);
        QVERIFY(editor->isVisible());
        QCOMPARE(identity->signatureNames(), QStringList());
        // The name "x" serves only to obtain the path of the signature folder. The folder must
        // have no entries at all, which depends on cleanup() having removed the files of earlier
        // tests.
        QVERIFY(QDir(QFileInfo(identity->signatureFile(u"x"_s)).path())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                        .isEmpty());
        delete editor;
    }

    // OK saves text the user changed, under the name shown, and the
    // taglines the user changed.
    void okSavesEditedTexts()
    {
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        auto *editor = new IdentityEditor(nullptr, identity);
        editor->show();
        editor->signatureNameBox()->setEditText(u"Mine"_s);
        editor->signatureEditor()->setPlainText(u"typed"_s);
        editor->taglinesEditor()->setPlainText(u"a tagline"_s);
        pressOk(editor);
        // The signature gains a closing line break when saved, from "typed" to "typed\n", while
        // the taglines below come back exactly as typed.
        QCOMPARE(identity->signature(u"Mine"_s), u"typed\n"_s);
        QCOMPARE(identity->defaultSignature(), u"Mine"_s);
        QCOMPARE(identity->taglines(), u"a tagline"_s);
    }

    // What OK confirmed is in "Identities/Index" at once, not at the next
    // periodic save.
    void okWritesTheIdentityFileAtOnce()
    {
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        // Saves the identity before the edit, so the organisation found in the file later can only
        // have been written by OK.
        QVERIFY(Identity::saveAll(true));
        auto *editor = new IdentityEditor(nullptr, identity);
        editor->show();
        QTest::keyClicks(editor->organisationField(), u"Pluto Works"_s);
        pressOk(editor);
        QFile file(configPathOrEmpty(u"Identities/Index"_s, false));
        // An empty path from the lookup fails here as well, because a QFile without a name cannot
        // be opened.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Pluto Works"));
        QVERIFY(!Identity::changed());
    }

    void importReadsUtf8Lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("CRLF") << QByteArray("one\r\ntwo\r\n") << u"one\ntwo\n"_s;
        QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << u"one\ntwo\n"_s;
        // A CR LF pair counts as one line break and each lone CR as one: "a", two breaks, "b", one
        // break, "c", one break. Converting every CR by itself first would leave an extra empty
        // line after "b".
        QTest::newRow("mixed") << QByteArray("a\r\rb\r\nc\n") << u"a\n\nb\nc\n"_s;
        // The literal is split after \x9f because a hex escape takes in every hex digit that
        // follows, and the "e" of the word would become part of it.
        QTest::newRow("UTF-8") << QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x94 Ann\n")
                               << u"Grüße — Ann\n"_s;
    }

    // Import fills the editor only: OK alone does not save it; "&Save" does.
    void importReadsUtf8Lines()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"sig.txt"_s);
        QVERIFY(writeFile(path, bytes));
        QString asked;
        // Stands in for the file chooser: it notes the caption and filter it was given and returns
        // the prepared path as the user's choice. It refers to local variables, so it must not be
        // called after this test ends.
        setOpenFileDialog([&](QWidget *, const QString &caption, const QString &, const QString &
                                      filter) {
            asked = caption + u'|' + filter;
            return path;
        });
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        QVERIFY(identity->writeSignature(u"Old"_s, u"old"_s));
        auto *editor = new IdentityEditor(nullptr, identity);
        editor->show();
        signatureButton(editor, u"&Import..."_s)->click();
        QCOMPARE(asked, u"Open|Text Files (*.txt);;All Files (*)"_s);
        QTEST(editor->signatureEditor()->toPlainText(), "text");
        // Import replaces the text but keeps the name, which does not change to that of the
        // imported file.
        QCOMPARE(editor->signatureNameBox()->currentText(), u"Old"_s);
        pressOk(editor);
        // Imported text does not count as an edit by the user, so OK leaves the old file as it
        // was; typed text would have been saved.
        QCOMPARE(identity->signature(u"Old"_s), u"old\n"_s);
    }

    void importOfAnUnreadableFile()
    {
        setOpenFileDialog([](QWidget *, const QString &, const QString &, const QString &) {
            // The directory does not exist, so opening the file fails although the chooser
            // reported a choice.
            return u"/nonexistent/signature.txt"_s;
        });
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        IdentityEditor editor(nullptr, identity);
        editor.signatureEditor()->setPlainText(u"kept"_s);
        MessageBoxRecorder boxes;
        signatureButton(&editor, u"&Import..."_s)->click();
        QCOMPARE(boxes.texts(), QStringList{u"Unable to read file"_s});
        // A failed read must leave the text already in the editor alone, not clear it.
        QCOMPARE(editor.signatureEditor()->toPlainText(), u"kept"_s);
    }

    // An identity removed while its editor is open closes the editor, which
    // never applies to it.
    void removedIdentityClosesItsEditors()
    {
        Identity *identity = makeIdentity(u"Ann"_s, u"ann@example.org"_s);
        Identity *other = makeIdentity(u"Bo"_s, u"bo@example.org"_s);
        QPointer<IdentityEditor> editor = new IdentityEditor(nullptr, identity);
        QPointer<IdentityEditor> second = new IdentityEditor(nullptr, identity);
        QPointer<IdentityEditor> unrelated = new IdentityEditor(nullptr, other);
        for (IdentityEditor *e : {editor.data(), second.data(), unrelated.data()})
            e->show();
        // Leaves an unsaved change in the editor, so that the later click on Apply would have
        // something to store.
        editor->nameField()->setText(u"Changed"_s);
        delete identity;
        // The window is hidden during the deletion of the identity, but the object lives on until
        // the event loop runs. That gap is what the next click uses.
        QVERIFY(!editor->isVisible());
        pressApply(editor); // a stray click before it is gone
        // Both editors of the removed identity must go, not just the first one found.
        QTRY_VERIFY(!editor && !second);
        QVERIFY(unrelated && unrelated->isVisible());
        QCOMPARE(other->name(), u"Bo"_s);
        delete unrelated;
    }

    void screenshots()
    {
        auto *identity = new Identity(u"Ann Example"_s, u"ann@example.org"_s, u"Example Ltd"_s,
                                      QString(), QString(), Identity::Primary, 0, 0, QString(),
                                      QString(), 0);
        QVERIFY(identity->writeSignature(u"Default"_s, u"Ann Example\nExample Ltd\n"_s));
        QVERIFY(identity->setDefaultSignature(u"Default"_s));
        IdentityEditor editor(nullptr, identity);
        editor.show();
        auto *tabs = editor.findChild<QTabWidget *>();
        // The names follow the order of the tabs and become part of the picture names, such as
        // "identity-editor-details". A page added or moved in the editor needs the same change
        // here and in the loop limit.
        const char *pages[] = {"details", "signatures", "taglines", "advanced"};
        for (int i = 0; i < 4; ++i) {
            tabs->setCurrentIndex(i);
            QVERIFY(keepPicture(&editor, u"identity-editor-"_s + QLatin1String(pages[i])));
        }
    }
};

// The include below brings in the generated meta-object code. It is needed because the Q_OBJECT
// class is declared in a source file and not in a header.
QUILLOMAR_TEST_MAIN(TestIdentityEditor)
#include "tst_IdentityEditor.moc"
