/*
 * Exercises form fields for identities, accounts, files, sounds, fonts and addresses, with plain
 * functions standing in for the dialogs they would open. init() sets up two identities, a file
 * dialog and an alias expander for each test; single tests add a directory chooser, font chooser
 * or address picker, and cleanup() removes them all. The file dialog function shares two members
 * with the tests: a test puts the answer in m_chosenFile before triggering a field, and reads from
 * m_startSeen where the dialog was told to start. Slots of the fields are triggered by name
 * through QMetaObject::invokeMethod(), as a click on their buttons would do.
 */
#include "accounts/Account.h"
#include "accounts/Identity.h"
#include "app/Config.h"
#include "support/TestEnvironment.h"
#include "widgets/AddressEdit.h"
#include "widgets/ChooserFields.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQPopupMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// No caller keeps the returned pointer; the tests get at an identity again through
// Identity::find() with the id given here.
Identity *makeIdentity(const QString &name, const QString &address, int id)
{
    return new Identity(name, address, QString(), QString(), QString(), 0, 0, 0, QString(),
                        QString(), id);
}

QStringList comboItems(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Leaves a field by giving the focus to another widget of its window.
void leave(QWidget *other)
{
    // Focus is a matter of the active window, so callers wait for their window to become active
    // first. The macro then keeps processing events until the focus has arrived; if it fails, it
    // returns from this helper and not from the calling test.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
}

} // namespace

class TestFormFields : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void identityList_data();
    void identityList();
    void identityTypedInAnotherCase();
    void identitySetByName();
    void accountChoice();
    void fileAndDirectoryFields();
    void sampleField();
    void fontField();
    void addressFieldExpandsAliases_data();
    void addressFieldExpandsAliases();
    void addressFieldReportsEdits();
    void addressFieldOpensThePicker();
    void changeButtons();

private:
    // What the replacement file dialog returns; an empty string stands for a cancelled dialog. One
    // test object serves all tests and init() does not reset this, so each test that uses it sets
    // it first.
    QString m_chosenFile;
    // The start path most recently passed to the replacement file dialog.
    QString m_startSeen;
};

void TestFormFields::init()
{
    // Configuration and identities are shared by the whole process, so both are reset before each
    // test and data row.
    resetConfigDefaults();
    Identity::clearAll();
    // Zed is created before Anna, and with the lower id, so a list that shows Anna first must have
    // been sorted by text and not by creation or id.
    makeIdentity(u"Zed"_s, u"zed@example.org"_s, 1);
    makeIdentity(u"Anna"_s, u"anna@example.org"_s, 2);
    setOpenFileDialog([this](QWidget *, const QString &, const QString &start, const QString &) {
        m_startSeen = start;
        return m_chosenFile;
    });
    setAliasExpander([](const QString &text) {
        // "team" stands for two people; everything else stays.
        QString expanded = text;
        expanded.replace(u"team"_s, u"anna@example.org, zed@example.org"_s);
        return expanded;
    });
}

void TestFormFields::cleanup()
{
    // The file dialog function captures this object, and the address picker function captures
    // local variables of its test by reference. Neither may outlive what it captured, so the
    // removal belongs here, where it happens even after a failed check.
    setOpenFileDialog(nullptr);
    setAliasExpander(nullptr);
    setAddressPickerFactory(nullptr);
    setFieldDirectoryChooser(nullptr);
    setFieldFontChooser(nullptr);
    Identity::clearAll();
}

void TestFormFields::identityList_data()
{
    QTest::addColumn<bool>("allowNone");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("none allowed: None first, then sorted")
            << true << QStringList({u"None"_s, u"Anna <anna@example.org>"_s, u"Zed <zed@example.org>"_s});
    QTest::newRow("none not allowed")
            << false << QStringList({u"Anna <anna@example.org>"_s, u"Zed <zed@example.org>"_s});
}

void TestFormFields::identityList()
{
    QFETCH(bool, allowNone);
    QFETCH(QStringList, items);
    IdentityEdit field(allowNone);
    QCOMPARE(comboItems(&field), items);
    // Where none is not allowed, nothing is preselected: the text starts out empty although the
    // list has two entries.
    QCOMPARE(field.currentText(), allowNone ? u"None"_s : QString());
}

void TestFormFields::identityTypedInAnotherCase()
{
    QWidget window;
    auto *field = new IdentityEdit(true, &window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy changed(field, &IdentityEdit::identityChanged);
    QSignalSpy modified(field, &IdentityEdit::modified);
    field->setFocus();
    // Setting the text does not choose an identity yet; the field looks the text up when it loses
    // the focus. Case is ignored in that lookup, and the stored spelling then replaces what was
    // typed.
    field->setEditText(u"ZED <ZED@example.org>"_s);
    leave(other);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(field->identity, Identity::find(1));
    QCOMPARE(field->currentText(), u"Zed <zed@example.org>"_s);
    // The number of modified() signals is left open, since the edit and the correction of the text
    // may both cause one.
    QVERIFY(modified.size() >= 1);

    // A text that names nobody selects none where none is allowed.
    field->setFocus();
    field->setEditText(u"nobody"_s);
    leave(other);
    QCOMPARE(field->identity, nullptr);
    // Going from Zed to none is a change as well, so this is the second signal.
    QCOMPARE(changed.size(), 2);
    QCOMPARE(field->currentText(), u"None"_s);
}

void TestFormFields::identitySetByName()
{
    IdentityEdit field(true);
    QSignalSpy changed(&field, &IdentityEdit::identityChanged);
    field.setIdentityName(QString());
    QCOMPARE(changed.size(), 0); // already none
    QCOMPARE(field.currentText(), u"None"_s);
    field.setIdentityName(u"Anna <anna@example.org>"_s);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(field.identity, Identity::find(2));
    field.setIdentityName(u"Anna <anna@example.org>"_s);
    // Naming the identity that is already set is no change, so the count stays at 1.
    QCOMPARE(changed.size(), 1);
}

void TestFormFields::accountChoice()
{
    auto *smtp = new Account(7, Account::Smtp);
    smtp->setName(u"Outgoing"_s);
    AccountEdit field(true);
    QCOMPARE(field.nameDisplay()->text(), u"None"_s);
    QSignalSpy changed(&field, &AccountEdit::accountChanged);
    // The menu uses account ids as its action ids, with 0 for "None". The test deletes the menu
    // itself.
    kQPopupMenu *menu = field.buildMenu();
    QVERIFY(menu->actionForId(0)); // "None"
    QCOMPARE(menu->actionForId(7)->text(), u"Outgoing"_s);
    delete menu;
    // choose() takes the id that the menu returned. A value of -1 leaves the account as it is, 7
    // selects the account and 0 goes back to none; the last two emit a signal each, which makes 2.
    field.choose(-1); // dismissed
    QCOMPARE(changed.size(), 0);
    field.choose(7);
    QCOMPARE(field.account, smtp);
    QCOMPARE(field.nameDisplay()->text(), u"Outgoing"_s);
    field.choose(0);
    QCOMPARE(field.account, nullptr);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.last().first().value<Account *>(), nullptr);
    // The account is deleted once the field has gone back to none and no longer refers to it.
    delete smtp;
}

void TestFormFields::fileAndDirectoryFields()
{
    FileEdit file(u"/start"_s, u"Text (*.txt);;All Files (*.*)"_s, QString(), false);
    m_chosenFile = u"/mail/a.txt"_s;
    // Called in the same thread, invokeMethod() runs the slot at once, so the results can be
    // checked on the next lines.
    QMetaObject::invokeMethod(&file, "slotChangeClicked");
    QCOMPARE(m_startSeen, u"/start"_s);
    QCOMPARE(file.text(), u"/mail/a.txt"_s);
    // Choosing a file moves the start directory to the folder that holds it: "/mail/a.txt" gives
    // "/mail".
    QCOMPARE(file.startDirectory(), u"/mail"_s);
    // The next dialog starts at the chosen file; cancelling keeps it.
    m_chosenFile.clear();
    QMetaObject::invokeMethod(&file, "slotChangeClicked");
    QCOMPARE(m_startSeen, u"/mail/a.txt"_s);
    QCOMPARE(file.text(), u"/mail/a.txt"_s);

    setFieldDirectoryChooser([](QWidget *, const QString &, const QString &) { return u"/data/archive"_s; });
    DirEdit directory(u"/home"_s, QString(), true);
    QMetaObject::invokeMethod(&directory, "slotChangeClicked");
    QCOMPARE(directory.text(), u"/data/archive"_s);
    // For a directory field the start is the parent of the choice, not the choice itself:
    // "/data/archive" gives "/data".
    QCOMPARE(directory.startDirectory(), u"/data"_s);
}

void TestFormFields::sampleField()
{
    SampleEdit field(u"/sounds/old.wav"_s);
    QSignalSpy changed(&field, &SampleEdit::sampleChanged);
    // An empty answer means the dialog was cancelled, which must keep the old sample and emit
    // nothing.
    m_chosenFile.clear();
    QMetaObject::invokeMethod(&field, "slotChangeClicked");
    QCOMPARE(field.sample(), u"/sounds/old.wav"_s);
    QCOMPARE(changed.size(), 0);
    m_chosenFile = u"/sounds/new.wav"_s;
    QMetaObject::invokeMethod(&field, "slotChangeClicked");
    QCOMPARE(field.sample(), u"/sounds/new.wav"_s);
    QCOMPARE(changed.size(), 1);
    QMetaObject::invokeMethod(&field, "slotClearClicked");
    QVERIFY(field.sample().isEmpty());
    // Clearing empties the sample without emitting sampleChanged(), so the count stays at 1.
    QCOMPARE(changed.size(), 1);
}

void TestFormFields::fontField()
{
    FontEdit field;
    field.font = QFont(u"Sans"_s, 11);
    // Assigning the font member does not refresh the text shown, so updateDisplay() has to follow.
    field.updateDisplay();
    // The family is read back from the font, so the expected text is built from the same name that
    // the field sees.
    QCOMPARE(field.display()->text(), field.font.family() + u" 11"_s);
    QSignalSpy changed(&field, &FontEdit::fontChanged);
    // The chooser edits the font in place and returns whether the choice was accepted. With false
    // the field must neither signal nor change its size of 11.
    setFieldFontChooser([](QWidget *, QFont &) { return false; });
    QMetaObject::invokeMethod(&field, "slotChangeClicked");
    QCOMPARE(changed.size(), 0);
    QCOMPARE(field.font.pointSize(), 11);
    setFieldFontChooser([](QWidget *, QFont &font) {
        font.setPointSize(14);
        return true;
    });
    QMetaObject::invokeMethod(&field, "slotChangeClicked");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(field.display()->text(), field.font.family() + u" 14"_s);
}

void TestFormFields::addressFieldExpandsAliases_data()
{
    QTest::addColumn<bool>("writeBack");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("reported"); // on leaving
    QTest::newRow("plain addresses: nothing extra") << true << u"bob@example.org"_s
                                                    << u"bob@example.org"_s << QStringList();
    // With write-back the expansion replaces the text in the field, and leaving the field reports
    // it twice with the same value. Without write-back, in the row below, the nickname stays
    // visible and the expansion is reported once.
    QTest::newRow("nickname written back")
            << true << u"team"_s << u"anna@example.org, zed@example.org"_s
            << QStringList({u"anna@example.org, zed@example.org"_s, u"anna@example.org, zed@example.org"_s});
    QTest::newRow("nickname kept, expansion reported")
            << false << u"team"_s << u"team"_s << QStringList({u"anna@example.org, zed@example.org"_s});
}

void TestFormFields::addressFieldExpandsAliases()
{
    QFETCH(bool, writeBack);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QStringList, reported);
    QWidget window;
    auto *field = new AddressEdit(writeBack, false, false, u"To"_s, QString(), &window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    // The focus has to reach the inner line edit before it can be taken away again, and it is the
    // loss of focus that starts the expansion.
    QTRY_VERIFY(field->lineEdit()->hasFocus());
    field->lineEdit()->setText(typed);
    // The spy is created after the text is set, so it records what leaving the field reports and
    // not the edit itself.
    QSignalSpy changed(field, &AddressEdit::addressesChanged);
    leave(other);
    QCOMPARE(field->lineEdit()->text(), shown);
    QStringList got;
    for (const QList<QVariant> &signal : changed)
        got << signal.first().toString();
    QCOMPARE(got, reported);
}

void TestFormFields::addressFieldReportsEdits()
{
    AddressEdit field(u"To"_s, QString());
    QSignalSpy changed(&field, &AddressEdit::addressesChanged);
    // Each typed character is one report, so "ab" makes two.
    QTest::keyClicks(field.lineEdit(), u"ab"_s);
    QCOMPARE(changed.size(), 2);
    // From here on a single keystroke is reported twice, which takes the count from 2 to 4 with
    // one more character.
    field.forwardTextChanges();
    QTest::keyClicks(field.lineEdit(), u"c"_s);
    QCOMPARE(changed.size(), 4);

    // expandedText without write-back leaves the field; with it, it changes it.
    AddressEdit nick(u"To"_s, u"team"_s);
    QSignalSpy nickChanged(&nick, &AddressEdit::addressesChanged);
    QCOMPARE(nick.expandedText(false), u"anna@example.org, zed@example.org"_s);
    QCOMPARE(nick.lineEdit()->text(), u"team"_s);
    QCOMPARE(nickChanged.size(), 0);
    // The result is the same as before, but true also writes it into the field, and that edit is
    // reported.
    QCOMPARE(nick.expandedText(true), u"anna@example.org, zed@example.org"_s);
    QCOMPARE(nick.lineEdit()->text(), u"anna@example.org, zed@example.org"_s);
    QVERIFY(nickChanged.size() >= 1);
}

void TestFormFields::addressFieldOpensThePicker()
{
    QString startedWith;
    QString caption;
    std::function<void(const QString &)> deliver;
    setAddressPickerFactory([&](const QString &title, const QString &addresses, bool, QWidget *,
                                std::function<void(const QString &)> chosen) -> QWidget * {
        caption = title;
        startedWith = addresses;
        // Keeps the callback so that the test can deliver a choice later, after the slot has
        // returned, as a picker window left open would do.
        deliver = chosen;
        return nullptr;
    });
    AddressEdit field(u"Cc"_s, u"team"_s);
    QSignalSpy changed(&field, &AddressEdit::addressesChanged);
    QMetaObject::invokeMethod(&field, "slotSelectAddresses");
    QCOMPARE(caption, u"Cc"_s);
    // The picker starts with the expanded addresses while the field goes on showing the nickname.
    // The text changes when the choice is delivered, and the choice replaces it as a whole.
    QCOMPARE(startedWith, u"anna@example.org, zed@example.org"_s);
    QCOMPARE(field.lineEdit()->text(), u"team"_s);
    deliver(u"carol@example.org"_s);
    QCOMPARE(field.lineEdit()->text(), u"carol@example.org"_s);
    QCOMPARE(changed.last().first().toString(), u"carol@example.org"_s);
}

void TestFormFields::changeButtons()
{
    ChangeButton small(true, nullptr);
    QCOMPARE(small.width(), small.height());
    QCOMPARE(small.text(), u"..."_s);
    ChangeButton wide(false, nullptr);
    QCOMPARE(wide.text(), u"Change..."_s);
    // Equal minimum and maximum sizes mean that the button has a fixed size, which a layout cannot
    // stretch.
    QCOMPARE(wide.minimumSize(), wide.maximumSize());
}

QUILLOMAR_TEST_MAIN(TestFormFields)
#include "tst_FormFields.moc"
