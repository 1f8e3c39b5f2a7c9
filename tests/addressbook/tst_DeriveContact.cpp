/*
 * Checks how addresses from a mail's headers or from a mail link become new contacts. A call on a
 * message or link opens filled-in editors, one import list or a message box, and the tests read
 * these windows back as text. Answers to message boxes are queued before the call, since the box
 * appears during it. Nothing enters the address book until an editor is applied. Windows left open
 * are closed after each test so that the next one counts only its own.
 */
#include "addressbook/DeriveContact.h"

#include "accounts/Identity.h"
#include "addressbook/AddressBookImporter.h"
#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "app/Config.h"
#include "message/Message.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include "widgets/kQTreeWidget.h"
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The windows are not handed back by the calls under test, so they are searched for among the
// top-level widgets. Only visible ones count; a closed window waiting for its deletion is skipped.
QList<AddressBookImporter *> openImportLists()
{
    QList<AddressBookImporter *> lists;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *list = qobject_cast<AddressBookImporter *>(widget); list && list->isVisible())
            lists.append(list);
    }
    return lists;
}

QList<ContactEditor *> openEditors()
{
    QList<ContactEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ContactEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

// first|surname|address|organisation of every open editor.
QStringList editorLines()
{
    // The order of topLevelWidgets() is not fixed, so the lines are sorted and expected lists must
    // be in sorted order too.
    QStringList lines;
    for (const ContactEditor *editor : openEditors()) {
        lines.append(QStringList{editor->firstName(), editor->surname(), editor->address(),
                                 editor->organisation()}
                             .join(u'|'));
    }
    lines.sort();
    return lines;
}

const QString alreadyKnown = u"This contact is already in your address book"_s;

} // namespace

// Each data row runs between init() and cleanup(), so it starts with an empty book, no recorded
// boxes and no windows of the row before.
class TestDeriveContact : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        Contact::clearAll();
        m_boxes.clear();
    }
    void cleanup()
    {
        for (ContactEditor *editor : openEditors())
            editor->close();
        for (AddressBookImporter *list : openImportLists())
            list->close();
        // Deferred deletions are normally handled by a running event loop, which these tests do
        // not have. Asking for them explicitly destroys closed windows that wait for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void sender_data()
    {
        QTest::addColumn<QByteArray>("headers");
        // Known lists the addresses put into the book first. Answer is the reply queued for the
        // message box, and asked is the text expected in it; an empty text means that no box may
        // appear.
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("editors");

        // The last word becomes the surname and the rest the first name, so Ann Q Example splits
        // into Ann Q and Example.
        QTest::newRow("name and address, no Reply-To")
                << "From: Ann Q Example <ann@example.org>\nOrganization: Example Ltd\n"_ba
                << QStringList() << 1 << QString()
                << QStringList{u"Ann Q|Example|ann@example.org|Example Ltd"_s};
        QTest::newRow("bare address: no name")
                << "From: bo@example.org\n"_ba << QStringList() << 1 << QString()
                << QStringList{u"||bo@example.org|"_s};
        // A name of one word goes into the surname field. The address is taken as Reply-To spells
        // it.
        QTest::newRow("addresses differing in case: the reply address, unasked")
                << "From: Di <di@example.org>\nReply-To: DI@Example.org\n"_ba << QStringList() << 1
                << QString() << QStringList{u"|Di|DI@Example.org|"_s};
        // Only the reply address is new, so there is nothing to choose. The name still comes from
        // the From header.
        QTest::newRow("known sender, new reply address: unasked")
                << "From: Ed Green <ed@example.org>\nReply-To: list@example.org\n"_ba
                << QStringList{u"ed@example.org"_s} << 1 << QString()
                << QStringList{u"Ed|Green|list@example.org|"_s};
        const QString question =
                u"This message specifies a from address of 'fay@example.org'\nand a reply address "
                "of 'desk@example.org'\nWhich do you want to add to your address book?"_s;
        const QByteArray both = "From: Fay <fay@example.org>\nReply-To: desk@example.org\n"_ba;
        QTest::newRow("both new, the from address chosen")
                << both << QStringList() << 1 << question
                << QStringList{u"|Fay|fay@example.org|"_s};
        QTest::newRow("both new, question closed: the reply address")
                << both << QStringList() << 0 << question
                << QStringList{u"|Fay|desk@example.org|"_s};
        // The stored address is in capitals and must still be recognised. Answer 2 ends the matter
        // without an editor.
        QTest::newRow("both known, OK") << both << QStringList{u"FAY@example.org"_s,
                                                               u"desk@example.org"_s}
                                        << 2 << alreadyKnown << QStringList();
        // The editor shows the stored entry and not the message's data: its name is desk, made
        // below from the part before the at sign, and not Fay.
        QTest::newRow("both known, Show Me: the reply address's entry")
                << both << QStringList{u"fay@example.org"_s, u"desk@example.org"_s} << 1
                << alreadyKnown << QStringList{u"|desk|desk@example.org|"_s};
        QTest::newRow("no sender address at all")
                << "Subject: Nobody\n"_ba << QStringList() << 1 << QString() << QStringList();
    }
    void sender()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QStringList, known);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        QFETCH(QStringList, editors);

        for (const QString &address : known)
            addContact(address.section(u'@', 0, 0), address, QString());
        // Counted after the known entries are in, so that any later difference comes from the call
        // under test.
        const qsizetype entries = Contact::all().size();
        // An answer is queued only if a box is expected, so none is left over.
        if (!asked.isEmpty())
            m_boxes.queueAnswer(answer);
        // The headers already end with a line break, so the one added here forms the empty line
        // that separates them from the body.
        deriveContact(Message(headers + "\nBody\n"), nullptr);
        QCOMPARE(m_boxes.texts(), asked.isEmpty() ? QStringList() : QStringList{asked});
        QCOMPARE(editorLines(), editors);
        // Nothing is stored before the editor's Apply.
        QCOMPARE(Contact::all().size(), entries);
    }

    void headerAddresses_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("editors");
        QTest::addColumn<QStringList>("notices");

        // The comma inside the quotes does not separate addresses. The name is then split at its
        // last space, which leaves the comma on the first name: "New," and "Person".
        QTest::newRow("known and own addresses left out")
                << "To: Known <known@example.org>, me@example.org, \"New, Person\" <new@example.org>\n"_ba
                << u"To"_s << QStringList{u"New,|Person|new@example.org|"_s} << QStringList();
        // Repeated addresses are not merged. In the sorted result the line with X comes first,
        // because X has a lower character code than the bar.
        QTest::newRow("an address twice opens two editors")
                << "CC: x@example.org, X <x@example.org>\n"_ba << u"CC"_s
                << QStringList{u"|X|x@example.org|"_s, u"||x@example.org|"_s} << QStringList();
        // One address is known in other letter case and the other is the user's own. With nothing
        // left to add, a notice appears in place of an editor.
        QTest::newRow("all known")
                << "Reply-To: KNOWN@example.org, Me <me@example.org>\n"_ba << u"Reply-To"_s
                << QStringList()
                << QStringList{u"The selected addresses are already in your address book"_s};
        // A missing header gives neither an editor nor a notice, unlike a header whose addresses
        // are all known.
        QTest::newRow("header missing")
                << "To: a@example.org\n"_ba << u"CC"_s << QStringList() << QStringList();
    }
    void headerAddresses()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QString, header);
        QFETCH(QStringList, editors);
        QFETCH(QStringList, notices);

        addContact(u"Known"_s, u"known@example.org"_s, QString());
        // The identity is not passed to the call; its existence is what makes the address the
        // user's own. It therefore has to live until the call is done.
        Identity me(u"Me"_s, u"me@example.org"_s, {}, {}, {}, 0, 0, 0, {}, {}, 0);
        deriveContactsFromHeader(Message("From: a@example.org\n" + headers + "\nBody\n"), header,
                                 nullptr);
        QCOMPARE(editorLines(), editors);
        QCOMPARE(m_boxes.texts(), notices);
    }

    void linkAddressOpensAnEmptyEditor()
    {
        deriveContactFromAddress(u"gil@example.org"_s, nullptr);
        QCOMPARE(editorLines(), QStringList{u"||gil@example.org|"_s});
    }

    // A mail link's address is the part before "?", percent-decoded and
    // split at commas; its header fields never reach an entry.
    void mailtoLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("subject") << u"gil@example.org?subject=Hello%20there"_s
                                 << QStringList{u"gil@example.org"_s};
        QTest::newRow("percent-encoded at sign") << u"gil%40example.org"_s
                                                 << QStringList{u"gil@example.org"_s};
        // The scheme is removed whatever its letter case, and the cc address in the query is
        // ignored.
        QTest::newRow("scheme left on") << u"MAILTO:gil@example.org?cc=x@example.org"_s
                                        << QStringList{u"gil@example.org"_s};
        QTest::newRow("two addresses") << u"a@example.org,%20b@example.org?body=x"_s
                                       << QStringList{u"a@example.org"_s, u"b@example.org"_s};
        // Splitting has to come before decoding. In the other order %2C would turn into a comma
        // first and cut this one address in two.
        QTest::newRow("encoded comma is no separator")
                << u"%22Lee%2C%20Ann%22@example.org"_s
                << QStringList{u"\"Lee, Ann\"@example.org"_s};
        QTest::newRow("nothing before the query") << u"?subject=x"_s << QStringList();
    }
    void mailtoLinks()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, addresses);
        QCOMPARE(mailtoAddresses(link), addresses);
        deriveContactFromAddress(link, nullptr);
        // The expected editors follow from the address list: one for each address, with both names
        // and the organisation empty.
        QStringList lines;
        for (const QString &address : addresses)
            lines.append(u"||"_s + address + u'|');
        // A link without any address still opens one editor, with every field empty.
        if (lines.isEmpty())
            lines.append(u"|||"_s);
        lines.sort();
        QCOMPARE(editorLines(), lines);
    }

    // Many new recipients are listed once to check and import, instead of
    // opening a window for each.
    void manyNewAddressesOpenOneList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("editors");
        QTest::addColumn<int>("lists");
        // Five and six are the two sides of the limit. The known recipient added below does not
        // count, so a message with six recipients still opens five editors.
        QTest::newRow("five: five editors") << 5 << 5 << 0;
        QTest::newRow("six: one list") << 6 << 0 << 1;
        QTest::newRow("two hundred: one list") << 200 << 0 << 1;
    }
    void manyNewAddressesOpenOneList()
    {
        QFETCH(int, count);
        QFETCH(int, editors);
        QFETCH(int, lists);
        addContact(u"Known"_s, u"known@example.org"_s, QString());
        // This address is in the book in lower case, so it must be left out of both the editors
        // and the list.
        QStringList to{u"Known <KNOWN@example.org>"_s};
        for (int i = 0; i < count; ++i)
            to.append(u"Person %1 <p%1@example.org>"_s.arg(i));
        deriveContactsFromHeader(Message("From: a@example.org\nTo: " + to.join(u", "_s).toUtf8()
                                         + "\n\nBody\n"),
                                 u"To"_s, nullptr);
        QCOMPARE(openEditors().size(), editors);
        QCOMPARE(openImportLists().size(), lists);
        // Only the known entry is in the book. Listing people for import does not store them.
        QCOMPARE(Contact::all().size(), 1);
        if (lists) {
            kQTreeWidget *list = openImportLists().first()->list();
            QCOMPARE(list->topLevelItemCount(), count);
            // Rows start out checked, so everyone listed is imported unless unchecked. The name
            // column of the card holds the first word only, Person out of "Person 0".
            auto *row = static_cast<ABListViewItem *>(list->topLevelItem(0));
            QVERIFY(row->isChecked());
            QCOMPARE(row->card().name, u"Person"_s);
        }
    }

    // The first Apply adds the entry, later ones change it; closing
    // without Apply adds nothing.
    void editorStoresOnApplyOnly()
    {
        deriveContact(Message("From: Hal Jones <hal@example.org>\n\nBody\n"_ba), nullptr);
        QCOMPARE(openEditors().size(), 1);
        ContactEditor *editor = openEditors().first();
        // Emitting the signal takes the place of pressing the button. After the first one the
        // editor is tied to its stored entry, so the second one changes Hal Jones to Hal Smith and
        // the book still has one entry.
        emit editor->applyButtonPressed();
        editor->field(u"surname"_s)->setText(u"Smith"_s);
        emit editor->applyButtonPressed();
        QCOMPARE(Contact::all().size(), 1);
        QCOMPARE(Contact::all().first()->displayName(false), u"Hal Smith"_s);
        QCOMPARE(findContactByAddress(u"hal@example.org"_s), editor->contact());

        deriveContactFromAddress(u"ivy@example.org"_s, nullptr);
        // The first editor is still open, so it is skipped and only the new one is rejected. The
        // count stays at one because ivy was never applied.
        for (ContactEditor *open : openEditors()) {
            if (open != editor)
                open->reject();
        }
        QCOMPARE(Contact::all().size(), 1);
    }

private:
    // Shared by all tests: it gives the queued answers to message boxes and keeps their texts for
    // comparison. init() clears it.
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestDeriveContact)
#include "tst_DeriveContact.moc"
