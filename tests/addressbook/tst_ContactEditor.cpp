/*
 * Opens the contact editor blank, prefilled, from a card or on a stored entry, changes its fields,
 * and checks what Apply or OK leaves in the program's contact list. Apply is triggered by clicking
 * the button or by emitting applyButtonPressed, while links and mail go through the buttons on the
 * pages. The URL opener, mail composer and calendar refresher are replaced in init() by functions
 * that only record, and cleanup() takes them out again. Message boxes are recorded too, so a test
 * can count refusals without a user.
 */
#include "addressbook/ContactEditor.h"

#include "addressbook/AddressBookHooks.h"
#include "contacts/Contact.h"
#include "contacts/ContactCard.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/ShellUtils.h"
#include "widgets/ChooserFields.h"

#include "support/MessageBoxRecorder.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Presses a button of the editor (or of one of its pages) by its text.
void press(QWidget *editor, const QString &text)
{
    // The search covers everything below the given widget. Passing a page limits it to that page,
    // which matters because the Personal and Work pages both have "&Open..." and "Sen&d..."
    // buttons.
    for (QPushButton *button : editor->findChildren<QPushButton *>()) {
        if (button->text() == text) {
            // click() does nothing on a disabled button, so without this check a test could go on
            // as if the button had worked. A failure here leaves only this helper, not the calling
            // test.
            QVERIFY2(button->isEnabled(), qPrintable(text + u" is disabled"_s));
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(u"no button "_s + text));
}

Contact *stored(const QString &name, const QString &address)
{
    return addContact(name, address, QString());
}

} // namespace

class TestContactEditor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        // Contacts and recorded calls are cleared together, so each test can expect exact counts
        // from zero.
        Contact::clearAll();
        m_boxes.clear();
        m_opened.clear();
        m_composed.clear();
        m_repaints = 0;
        // Returning true tells the editor that the link was opened, so no failure is reported and
        // no browser starts.
        setUrlOpener([this](const QUrl &url) {
            m_opened.append(url.toString());
            return true;
        });
        AddressBookHooks::setComposer([this](const QString &to) { m_composed.append(to); });
        AddressBookHooks::setCalendarRefresher([this] { ++m_repaints; });
    }
    void cleanup()
    {
        // The three functions hold a pointer to this test object, so they are taken out after
        // every test.
        setUrlOpener(nullptr);
        AddressBookHooks::setComposer(nullptr);
        AddressBookHooks::setCalendarRefresher(nullptr);
        // Editors closed by a test are destroyed only when their deferred deletion is handled,
        // which needs this call as no event loop runs between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void fourPages()
    {
        ContactEditor editor(nullptr, nullptr, nullptr);
        QCOMPARE(editor.windowTitle(), u"Contact Properties"_s);
        auto *tabs = editor.findChild<QTabWidget *>();
        QVERIFY(tabs);
        QStringList labels;
        for (int i = 0; i < tabs->count(); ++i)
            labels.append(tabs->tabText(i));
        QCOMPARE(labels, (QStringList{u"Details"_s, u"Personal"_s, u"Work"_s, u"Notes"_s}));
        QCOMPARE(editor.titleBox()->count(), 6);
        // The text shown for an entry without a date of birth; see birthDateAndCalendarRepaint()
        // for how it is stored.
        QCOMPARE(editor.birthDateField()->text(), u"None"_s);
        // The sign box depends on the override box, which is off for a new entry.
        QVERIFY(!editor.signBox()->isEnabled());
    }

    void nameSplit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("surname");
        // The last word becomes the surname and all words before it the first name. A single word
        // is therefore a surname, and the first name stays empty.
        QTest::newRow("two words") << u"Ann Lee"_s << u"Ann"_s << u"Lee"_s;
        QTest::newRow("three words") << u"Ann Marie Lee"_s << u"Ann Marie"_s << u"Lee"_s;
        QTest::newRow("one word") << u"Lee"_s << QString() << u"Lee"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void nameSplit()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QString, surname);
        ContactEditor editor(name, u"a@example.org"_s, u"Org"_s, nullptr);
        QCOMPARE(editor.firstName(), first);
        QCOMPARE(editor.surname(), surname);
        QCOMPARE(editor.address(), u"a@example.org"_s);
        QCOMPARE(editor.organisation(), u"Org"_s);
    }

    // Whichever way a new-entry editor is made, the first Apply makes the
    // entry and every later Apply (or OK) changes that same entry.
    void applyMatrix_data()
    {
        // maker picks the constructor: 0 passes a name and address, 1 a card, 2 nothing. Each is
        // run with five button sequences, and entries is the number of contacts expected at the
        // end.
        QTest::addColumn<int>("maker");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<int>("entries");
        for (int maker : {0, 1, 2}) {
            const QString kind = maker == 0 ? u"prefilled"_s : maker == 1 ? u"card"_s : u"blank"_s;
            QTest::newRow(qPrintable(kind + u": cancel"_s)) << maker << QStringList{u"Cancel"_s} << 0;
            QTest::newRow(qPrintable(kind + u": apply"_s)) << maker << QStringList{u"Apply"_s} << 1;
            QTest::newRow(qPrintable(kind + u": apply twice"_s))
                    << maker << QStringList{u"Apply"_s, u"Apply"_s} << 1;
            // "Add" is the OK button of a new-entry editor. It keeps that text after an Apply, or
            // press() would not find it here.
            QTest::newRow(qPrintable(kind + u": OK after apply"_s))
                    << maker << QStringList{u"Apply"_s, u"Add"_s} << 1;
            QTest::newRow(qPrintable(kind + u": OK"_s)) << maker << QStringList{u"Add"_s} << 1;
        }
    }
    void applyMatrix()
    {
        QFETCH(int, maker);
        QFETCH(QStringList, presses);
        QFETCH(int, entries);
        ContactCard card;
        card.name = u"Ann"_s;
        card.surname = u"Lee"_s;
        card.address = u"ann@example.org"_s;
        // Four lines for an entry that has three address fields: the first line goes to the first
        // field, and the third and fourth are joined as "Back Door, Left" in the third.
        card.home.address = u"1 High St\nFlat 2\nBack Door\nLeft"_s;
        card.birthdate = QDate(1980, 5, 17);
        ContactEditor *editor = maker == 0 ? new ContactEditor(u"Ann Lee"_s, u"ann@example.org"_s,
                                                               QString(), nullptr)
                : maker == 1               ? new ContactEditor(card, nullptr)
                                           : new ContactEditor(nullptr, nullptr, nullptr);
        editor->show();
        // Cancel or OK may destroy the editor, and the guarded pointer then turns null, while
        // after a plain Apply the editor is still open and has to be closed below.
        QPointer<ContactEditor> guard(editor);
        for (const QString &text : presses) {
            // Gives every Apply something new to store: the alias is "a0" while the list is empty
            // and "a1" once the entry exists.
            if (text == u"Apply"_s)
                editor->field(u"alias"_s)->setText(u"a"_s + QString::number(Contact::all().size()));
            press(editor, text);
        }
        QCOMPARE(Contact::all().size(), qsizetype(entries));
        if (entries) {
            Contact *made = Contact::all().first();
            QCOMPARE(made->parent(), 0u);
            // The blank editor was given no name, so there is none to compare.
            if (maker != 2)
                QCOMPARE(made->displayName(false), u"Ann Lee"_s);
            if (maker == 1) {
                QCOMPARE(made->home().address, u"1 High St"_s);
                QCOMPARE(made->home().address3, u"Back Door, Left"_s);
                QCOMPARE(made->birthdate(), QDate(1980, 5, 17));
            }
        }
        if (guard)
            guard->close();
    }

    void editsAStoredEntryInPlace()
    {
        Contact *ann = stored(u"Ann Lee"_s, u"ann@example.org"_s);
        // Set beforehand to show that an Apply which changes other fields leaves this flag alone.
        ann->setFlag(Contact::Automatic, true);
        ContactEditor editor(ann, nullptr, nullptr);
        QCOMPARE(editor.firstName(), u"Ann"_s);
        editor.titleBox()->setEditText(u"Dr"_s);
        // The prefix of a field's name picks the block it belongs to, so work.url and home.email
        // must end up in different parts of the entry.
        editor.field(u"work.url"_s)->setText(u"example.org"_s);
        editor.field(u"home.email"_s)->setText(u"ann@home.example.org"_s);
        editor.notesField()->setPlainText(u"line one\nline two"_s);
        // Emitting the signal runs the connected slots before the next line, so the entry can be
        // checked at once and the editor need not be shown.
        emit editor.applyButtonPressed();
        QCOMPARE(Contact::all().size(), 1);
        QCOMPARE(ann->title(), u"Dr"_s);
        QCOMPARE(ann->work().url, u"example.org"_s);
        QCOMPARE(ann->home().email, u"ann@home.example.org"_s);
        QCOMPARE(ann->notes(), u"line one\nline two"_s);
        QVERIFY(ann->isAutomatic());
    }

    void distributionListRules()
    {
        // The address and organisation are given so that the checks below can show they are not
        // stored for a list.
        ContactEditor editor(u"Team Leads"_s, u"ignored@example.org"_s, u"Org"_s, nullptr);
        // The sound, date of birth and job title are filled in before the list box is clicked.
        // Apply then drops the first two and keeps the job title.
        editor.sampleField()->setSample(u"/tmp/ding.wav"_s);
        editor.setBirthDate(QDate(1990, 1, 2));
        editor.field(u"jobtitle"_s)->setText(u"Chief"_s);
        // click() acts like a user's click and also sends the clicked signal, which setChecked()
        // would not.
        editor.listBox()->click();
        QVERIFY(!editor.sendOptionsGroup()->isEnabled());
        QVERIFY(!editor.receiveOptionsGroup()->isEnabled());
        QVERIFY(!editor.field(u"org"_s)->isEnabled());
        QVERIFY(!editor.field(u"address"_s)->isEnabled());
        QVERIFY(editor.listFileField()->isEnabled());
        editor.listFileField()->setText(u"/tmp/leads.txt"_s);
        emit editor.applyButtonPressed();
        Contact *list = Contact::all().first();
        QVERIFY(list->hasFlag(Contact::FileList));
        // A list read from a file keeps the file's path in the address, and the FileList flag
        // tells the two meanings apart. Changing one without the other would turn a path into a
        // mail address or the reverse.
        QCOMPARE(list->address(), u"/tmp/leads.txt"_s);
        QCOMPARE(list->org(), QString());
        QCOMPARE(list->sample(), QString());
        QVERIFY(list->birthdate().isNull());
        QCOMPARE(list->jobtitle(), u"Chief"_s);

        // Opened again: empty e-mail field, the path in the file field;
        // unchecked, the Summary text becomes the address.
        ContactEditor again(list, nullptr, nullptr);
        QCOMPARE(again.address(), QString());
        QCOMPARE(again.listFileField()->text(), u"/tmp/leads.txt"_s);
        QVERIFY(again.listBox()->isChecked());
        // With the box unchecked, the address comes from the e-mail field, which is empty. The old
        // path must not stay behind as an address.
        again.listBox()->click();
        emit again.applyButtonPressed();
        QVERIFY(!list->hasFlag(Contact::FileList));
        QCOMPARE(list->address(), QString());
    }

    void sendOptionsKeptWhileOverrideIsOff()
    {
        Contact *ann = stored(u"Ann Lee"_s, u"ann@example.org"_s);
        // Adds the two flags to those already set, so nothing else about the entry changes.
        ann->setFlags(ann->flags() | Contact::OverrideSendOptions | Contact::Sign);
        ContactEditor editor(ann, nullptr, nullptr);
        QVERIFY(editor.signBox()->isEnabled());
        // Turning the override off disables the sign box but leaves it checked. Apply stores both
        // states as they are, so the choice is still there if the override is turned on again.
        editor.overrideBox()->setChecked(false);
        QVERIFY(!editor.signBox()->isEnabled());
        QVERIFY(editor.signBox()->isChecked());
        emit editor.applyButtonPressed();
        QVERIFY(!ann->hasFlag(Contact::OverrideSendOptions));
        QVERIFY(ann->hasFlag(Contact::Sign));
    }

    void birthDateAndCalendarRepaint()
    {
        ContactEditor editor(u"Ann Lee"_s, u"ann@example.org"_s, QString(), nullptr);
        emit editor.applyButtonPressed();
        // A new-entry editor has its contact only from the first Apply on, so the pointer is
        // fetched after it.
        Contact *ann = editor.contact();
        QVERIFY(ann->birthdate().isNull());
        // Every Apply asks for one repaint, even when no date is set, so the count goes 1, 2, 3
        // through this test.
        QCOMPARE(m_repaints, 1);
        editor.birthDateField()->setDate(QDate(1975, 3, 4));
        emit editor.applyButtonPressed();
        QCOMPARE(ann->birthdate(), QDate(1975, 3, 4));
        QCOMPARE(m_repaints, 2);
        // The field's lowest date is displayed as "None" and must be stored as a null date, not as
        // that lowest date.
        editor.birthDateField()->setDate(editor.birthDateField()->minimumDate());
        QCOMPARE(editor.birthDateField()->text(), u"None"_s);
        emit editor.applyButtonPressed();
        QVERIFY(ann->birthdate().isNull());
        QCOMPARE(m_repaints, 3);
    }

    // An arrow key on a date of birth of "None" starts from today, not
    // from the lowest date that stands for "None".
    void birthDateStepsFromToday_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("up") << int(Qt::Key_Up);
        QTest::newRow("down") << int(Qt::Key_Down);
        QTest::newRow("page up") << int(Qt::Key_PageUp);
    }
    void birthDateStepsFromToday()
    {
        QFETCH(int, key);
        ContactEditor editor(u"Ann Lee"_s, u"ann@example.org"_s, QString(), nullptr);
        editor.show();
        QDateEdit *field = editor.birthDateField();
        QCOMPARE(field->text(), u"None"_s);
        field->setFocus();
        // The first key only leaves "None" and lands on today itself, whichever of the three keys
        // it is. Page Up does not add its larger step here.
        QTest::keyClick(field, Qt::Key(key));
        const QDate today = QDate::currentDate();
        QCOMPARE(field->date(), today);
        // From there the keys step as in any date field, by the day first.
        QTest::keyClick(field, Qt::Key_Up);
        // Now that a real date is shown, Up moves one day on from today, and Apply stores the date
        // seen in the field.
        QCOMPARE(field->date(), today.addDays(1));
        emit editor.applyButtonPressed();
        QCOMPARE(editor.contact()->birthdate(), today.addDays(1));
    }

    // What OK confirmed is in the address book file at once, not at the
    // next periodic save a crash could forestall.
    void okWritesTheAddressBookAtOnce()
    {
        auto *editor = new ContactEditor(u"Paul Pluto"_s, u"paul@pluto.test"_s, QString(), nullptr);
        editor->show();
        press(editor, u"Add"_s); // a new contact's OK
        QCOMPARE(Contact::all().size(), 1);
        // The file is read straight after the click, with no call to saveContacts() and no event
        // loop in between, so OK itself must have written it.
        QFile file(configPathOrEmpty(u"Contacts"_s, false));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("paul@pluto.test"));
    }

    void openWebSite_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened"); // empty: nothing opened
        QTest::addColumn<bool>("refused");
        QTest::newRow("no scheme") << u" www.example.org/a "_s << u"http://www.example.org/a"_s
                                   << false;
        QTest::newRow("http") << u"http://example.org/"_s << u"http://example.org/"_s << false;
        QTest::newRow("https") << u"https://example.org/x"_s << u"https://example.org/x"_s
                               << false;
        // The expected scheme is in lower case because QUrl normalises it.
        QTest::newRow("upper-case HTTP") << u"HTTP://example.org/"_s << u"http://example.org/"_s
                                         << false;
        // Only http and https links reach the opener. The file, path, mailto, tovrel and
        // javascript rows must open nothing and show one message box instead.
        QTest::newRow("file") << u"file:///etc/passwd"_s << QString() << true;
        QTest::newRow("a local path") << u"/usr/bin/xterm"_s << QString() << true;
        QTest::newRow("mailto") << u"mailto:a@example.org"_s << QString() << true;
        QTest::newRow("the program's own") << u"tovrel:12/34"_s << QString() << true;
        // A URL parser can take "example.org" before the colon for a scheme, as dots are allowed
        // there. This row makes sure that it is read as a host with port 8080 and not refused.
        QTest::newRow("host and port") << u"example.org:8080/x"_s
                                       << u"http://example.org:8080/x"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString() << true;
        // Nothing to open is not an error: the opener is not called and no message box appears,
        // unlike in the refused rows.
        QTest::newRow("blank") << u"   "_s << QString() << false;
    }
    void openWebSite()
    {
        QFETCH(QString, text);
        QFETCH(QString, opened);
        QFETCH(bool, refused);
        // Both pages have their own link field and button, so every row runs twice. The records
        // are cleared each time, or the second pass would count the first one's calls.
        for (const QString &block : {u"home"_s, u"work"_s}) {
            m_opened.clear();
            m_boxes.clear();
            ContactEditor editor(nullptr, nullptr, nullptr);
            editor.field(block + u".url"_s)->setText(text);
            press(block == u"home"_s ? editor.personalPage() : editor.workPage(), u"&Open..."_s);
            QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
            QCOMPARE(m_boxes.requests().size(), refused ? 1 : 0);
        }
    }

    void sendMailExpandsAliases()
    {
        stored(u"Bo Bar"_s, u"bo@example.org"_s)->setAlias(u"bo"_s);
        ContactEditor editor(nullptr, nullptr, nullptr);
        editor.field(u"work.email"_s)->setText(u"bo"_s);
        press(editor.workPage(), u"Sen&d..."_s);
        press(editor.personalPage(), u"Sen&d..."_s); // the home field is empty
        // One single entry in the record shows both that the alias was expanded and that the empty
        // field did not start a message.
        QCOMPARE(m_composed, QStringList{u"Bo Bar <bo@example.org>"_s});
        QCOMPARE(Contact::all().size(), 1); // nothing stored first
    }

    // An entry deleted while its editor is open is never written into,
    // and Apply makes no new entry in its place.
    void deletedEntryIsNotWritten()
    {
        Contact *ann = stored(u"Ann Lee"_s, u"ann@example.org"_s);
        ContactEditor editor(ann, nullptr, nullptr);
        deleteContact(ann);
        // Made right after the deletion because the new contact may be given the memory the old
        // one had. An editor that kept a plain pointer could then write into Bo, which the alias
        // check below would show.
        Contact *bo = stored(u"Bo Bar"_s, u"bo@example.org"_s);
        editor.field(u"alias"_s)->setText(u"changed"_s);
        emit editor.applyButtonPressed();
        // Apply tells the user once that it could not store the change, instead of dropping it
        // silently.
        QCOMPARE(m_boxes.requests().size(), 1);
        QCOMPARE(Contact::all(), QList<Contact *>{bo});
        QCOMPARE(bo->alias(), QString());
        QVERIFY(!editor.contact());
    }

    void deletedTargetFolderFilesAtTheRoot()
    {
        auto *folder = new Contact(u"F"_s);
        auto *kept = new Contact(u"Kept"_s);
        // The second argument is the folder the new entry goes into. Two editors are open at once
        // to show that deleting one folder changes only the editor that pointed to it.
        ContactEditor into(nullptr, kept, nullptr);
        ContactEditor gone(nullptr, folder, nullptr);
        deleteContact(folder);
        emit gone.applyButtonPressed();
        emit into.applyButtonPressed();
        // Parent 0 is the top level, so the new contact is still stored although its folder is
        // gone.
        QCOMPARE(gone.contact()->parent(), 0u);
        QCOMPARE(into.contact()->parent(), kept->id());
    }

    void sharedEntryTitle()
    {
        Contact *ann = stored(u"Ann Lee"_s, u"ann@example.org"_s);
        Contact *plain = stored(u"Bo Bar"_s, u"bo@example.org"_s);
        // Made from Ann's id, so it shows her entry. Both ends count as shared: the title changes
        // for Ann as well, while Bo, to whom no entry refers, keeps the plain one.
        auto *shared = new Contact(ann->id());
        for (Contact *entry : {ann, shared}) {
            ContactEditor editor(entry, nullptr, nullptr);
            QCOMPARE(editor.windowTitle(), u"Contact Properties (Shared)"_s);
        }
        ContactEditor editor(plain, nullptr, nullptr);
        QCOMPARE(editor.windowTitle(), u"Contact Properties"_s);
    }

    void picturesOfThePages()
    {
        Contact *ann = stored(u"Ann Marie Lee"_s, u"ann@example.org"_s);
        // Fills enough fields for the pages to show real content in the pictures.
        ann->setOrg(u"Example Ltd"_s);
        ContactDetails home;
        home.address = u"1 High Street"_s;
        home.town = u"Springfield"_s;
        home.url = u"www.example.org"_s;
        ann->setHome(home);
        ann->setBirthdate(QDate(1980, 5, 17));
        ContactEditor editor(ann, nullptr, nullptr);
        editor.show();
        auto *tabs = editor.findChild<QTabWidget *>();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // The tab's label becomes part of the picture's name, such as
            // "contact-editor-details", so renaming a tab also renames its picture.
            QVERIFY(keepPicture(&editor, u"contact-editor-"_s + tabs->tabText(i).toLower()));
        }
    }

private:
    MessageBoxRecorder m_boxes;
    // Links and recipients are kept in the order of the calls, so a test can compare the whole
    // list and notice an extra call.
    QStringList m_opened;
    QStringList m_composed;
    int m_repaints = 0;
};

QUILLOMAR_TEST_MAIN(TestContactEditor)
#include "tst_ContactEditor.moc"
