/*
 * Checks how a message part is recognised as a vCard, how it is handed to a replaceable opener,
 * and what the program's own opener does with the card text. A test installs an opener with
 * setVCardOpener where it needs one and sends a part through openVCardAttachment, whose result
 * tells whether the part was taken. The opener, the stored contacts and the open windows outlive a
 * single test, so cleanup resets them before the next one runs.
 */
#include "viewer/VCardOpenHook.h"

#include "contacts/Contact.h"
#include "addressbook/ContactEditor.h"
#include "contacts/VCard.h"
#include "message/MessageStructure.h"

#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The opener hands no editor back to the caller, so the editors are found among the application's
// top-level windows. Hidden ones are left out because a closed editor can exist until its deferred
// deletion has run.
QList<ContactEditor *> openEditors()
{
    QList<ContactEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<ContactEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

MessagePart part(qint32 kind, const QString &name)
{
    MessagePart p;
    p.kind = kind;
    p.name = name;
    return p;
}

} // namespace

class TestVCardOpenHook : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (ContactEditor *editor : openEditors())
            editor->close();
        // Deferred deletions normally wait for the event loop. Delivering them here, for all
        // receivers, keeps closed editors from lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setVCardOpener(nullptr);
        Contact::clearAll();
    }

    // Which parts are vCards: the model's kind or the file name.
    void recognisesVCardParts_data()
    {
        QTest::addColumn<qint32>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("vCard");
        QTest::newRow("vCard kind") << qint32(KindVCard) << QString() << true;
        QTest::newRow("data named .vcf") << qint32(KindData) << u"ann.vcf"_s << true;
        QTest::newRow("upper-case .VCF") << qint32(KindOtherText) << u"ANN.VCF"_s << true;
        QTest::newRow("plain text") << qint32(KindPlainText) << u"notes.txt"_s << false;
        QTest::newRow("vcf inside the name") << qint32(KindData) << u"ann.vcf.exe"_s << false;
        QTest::newRow("an image") << qint32(KindImage) << u"photo.jpg"_s << false;
    }
    void recognisesVCardParts()
    {
        QFETCH(qint32, kind);
        QFETCH(QString, name);
        QFETCH(bool, vCard);
        QCOMPARE(isVCardPart(part(kind, name)), vCard);
        QList<QByteArray> opened;
        // The lambda refers to a local list, so it must not be called once this function has
        // returned. cleanup takes it out again.
        setVCardOpener([&](const QByteArray &body, QWidget *) { opened.append(body); });
        QCOMPARE(openVCardAttachment(part(kind, name), "body", nullptr), vCard);
        QCOMPARE(opened.size(), vCard ? 1 : 0);
    }

    // Without an opener the part goes to the ordinary handling.
    void withoutAnOpenerNothingIsTaken()
    {
        // The kind alone would make this a vCard part, so the false result can only come from the
        // missing opener.
        QVERIFY(!openVCardAttachment(part(KindVCard, QString()), "BEGIN:VCARD", nullptr));
    }

    // The program's opener: one contact editor per card, filled from it,
    // and nothing stored until the user applies.
    void programOpenerShowsAnEditorPerCard()
    {
        setVCardOpener(openVCardAsNewContacts);
        // N lists the surname first, so "Lee;Ann" is expected as "Ann Lee". The second card has no
        // EMAIL, so its joined text ends in the space before an empty address: "Bob Young ".
        const QByteArray body = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\n"
                                "EMAIL;TYPE=INTERNET:ann@example.org\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Young;Bob;;;\r\nEND:VCARD\r\n";
        QVERIFY(openVCardAttachment(part(KindVCard, u"people.vcf"_s), body, nullptr));
        QList<ContactEditor *> editors = openEditors();
        QCOMPARE(editors.size(), 2);
        QStringList names;
        for (ContactEditor *editor : editors)
            names.append(editor->firstName() + u' ' + editor->surname() + u' ' + editor->address());
        // The order of the top-level windows is not fixed, so the names are sorted before they are
        // compared.
        names.sort();
        QCOMPARE(names, (QStringList{u"Ann Lee ann@example.org"_s, u"Bob Young "_s}));
        QVERIFY(Contact::all().isEmpty());
        // Applying one editor of the two must store exactly one contact, which shows that the
        // cards are saved independently.
        emit editors.first()->applyButtonPressed();
        QCOMPARE(Contact::all().size(), 1);
    }

    // A part that holds no card opens nothing.
    void noCardOpensNothing()
    {
        setVCardOpener(openVCardAsNewContacts);
        // The part counts as taken even though no editor appears: the result says that an opener
        // handled it, not that a card was found.
        QVERIFY(openVCardAttachment(part(KindVCard, QString()), "not a card", nullptr));
        QVERIFY(openEditors().isEmpty());
    }
};

QUILLOMAR_TEST_MAIN(TestVCardOpenHook)
#include "tst_VCardOpenHook.moc"
