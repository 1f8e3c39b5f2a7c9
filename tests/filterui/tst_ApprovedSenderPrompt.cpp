/*
 * Tests how the sender of a message, or an address from a link, gets onto the junk filter's list
 * of approved senders. The calls under test open a modal prompt and return only once it is
 * answered, so a test that expects one hands whenModal() its answer beforehand. Afterwards the
 * list is read back through approvedSenders(), and refusals are read from the recorded message
 * boxes. List, recorder and pending answers outlive a single test, so init() and cleanup() reset
 * them around each one.
 */
#include "filterui/ApprovedSenderPrompt.h"

#include "app/Config.h"
#include "filters/JunkAddress.h"
#include "message/Message.h"

#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"

#include <QInputDialog>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Collects the approved addresses in list order, leaving out entries marked as own, so a test can
// compare the whole list at once.
QStringList approvedSenders()
{
    QStringList addresses;
    JunkAddress *entry = nullptr;
    bool more = false;
    // A null entry starts the walk and a null entry ends it; entry and more carry the state from
    // one call to the next.
    for (nextSender(&entry, &more); entry; nextSender(&entry, &more)) {
        if (entry->isApproved() && !entry->isOwn())
            addresses.append(entry->address());
    }
    return addresses;
}

} // namespace

// The "Add New Address" prompt that approves the sender of a message.
class TestApprovedSenderPrompt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }
    void init()
    {
        // Entries left by an earlier row would turn up in approvedSenders() and break the exact
        // comparisons.
        clearJunkAddresses();
        m_boxes.clear();
    }
    // Rows that expect no prompt leave their answer unused; it would otherwise answer the dialog
    // of a later test.
    void cleanup() { dropPendingModalActions(); }

    void prompts_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // Doubles as the expected return value: an empty list means approveSender() must return
        // false.
        QTest::addColumn<QStringList>("senders");

        QTest::newRow("display name and address: the bare address")
                << u"\"Ann Example\" <Ann@Example.org>"_s << u"Ann@Example.org"_s << QString()
                << true << QStringList{u"Ann@Example.org"_s};
        // Wildcards are allowed when the user types them here, though a From line holding them is
        // refused.
        QTest::newRow("address changed to a pattern before OK")
                << u"bo@lists.example.org"_s << u"bo@lists.example.org"_s
                << u"*@lists.example.org"_s << true << QStringList{u"*@lists.example.org"_s};
        QTest::newRow("cancelled") << u"cy@example.org"_s << u"cy@example.org"_s << QString()
                                   << false << QStringList();
        QTest::newRow("emptied") << u"di@example.org"_s << u"di@example.org"_s << u""_s << true
                                 << QStringList();
    }
    void prompts()
    {
        QFETCH(QString, from);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QStringList, senders);

        QString title;
        QString label;
        QString prefilled;
        // Runs while approveSender() waits below, so the captured locals are still alive. A
        // failing QVERIFY leaves only the lambda, not the test.
        whenModal([&](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            QVERIFY(input);
            title = input->windowTitle();
            label = input->labelText();
            prefilled = input->textValue();
            // A null text keeps the prefilled address; an empty but non-null one clears the field.
            if (!typed.isNull())
                input->setTextValue(typed);
            if (accepted)
                input->accept();
            else
                input->reject();
        });
        const Message message((u"From: "_s + from + u"\nSubject: Hi\n\nBody\n"_s).toUtf8());
        QCOMPARE(approveSender(message, nullptr), !senders.isEmpty());
        QCOMPARE(title, u"Add New Address"_s);
        QCOMPARE(label, u"E-mail Address:"_s);
        QCOMPARE(prefilled, shown);
        QCOMPARE(approvedSenders(), senders);
    }

    // The second approval still returns true: the result says that the address is approved, not
    // that an entry was added.
    void approvingTwiceKeepsOneEntry()
    {
        const Message message("From: Ann <ann@example.org>\n\nBody\n"_ba);
        for (int round = 0; round < 2; ++round) {
            whenModal([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
            QVERIFY(approveSender(message, nullptr));
        }
        QCOMPARE(approvedSenders(), QStringList{u"ann@example.org"_s});
        QVERIFY(isApprovedSender(u"ann@example.org"_s));
    }

    // No answer is queued, as neither call may open a prompt.
    void senderlessMessageAsksNothing()
    {
        QVERIFY(!approveSender(Message("Subject: Nobody\n\nBody\n"_ba), nullptr));
        QVERIFY(!approveSenderAddress(QString(), nullptr));
        QVERIFY(approvedSenders().isEmpty());
    }

    // The senders file holds one entry a line, fields split by TAB: an
    // address with either cannot be kept and is refused aloud.
    void unstorableAddressIsRefused()
    {
        // The valid address only opens the prompt; the tab comes in through the edited text, so
        // the check must run on what was accepted, not on what was offered.
        whenModal([](QWidget *dialog) {
            auto *input = qobject_cast<QInputDialog *>(dialog);
            input->setTextValue(u"bad\taddress@example.org"_s);
            input->accept();
        });
        QVERIFY(!approveSenderAddress(u"x@example.org"_s, nullptr));
        QVERIFY(approvedSenders().isEmpty());
        QCOMPARE(m_boxes.texts().size(), 1);
        QVERIFY(m_boxes.texts().first().contains(u"cannot be added"_s));
    }

    // An address from a message or a link is approved as written or not at
    // all: wildcards or a missing "@" would make a pattern of someone
    // else's text, so it is refused before any prompt.
    void foreignAddressesAreTakenLiterally_data()
    {
        QTest::addColumn<QString>("from"); // a From line; empty: a link
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("approved");
        QTest::newRow("From of <*>") << u"Anyone <*>"_s << QString() << false;
        QTest::newRow("From with a star") << u"<*@example.org>"_s << QString() << false;
        QTest::newRow("From without @") << u"postmaster"_s << QString() << false;
        QTest::newRow("link of a star") << QString() << u"*"_s << false;
        QTest::newRow("link with ?") << QString() << u"a?@example.org"_s << false;
        QTest::newRow("link with a set") << QString() << u"[a-z]@example.org"_s << false;
        QTest::newRow("plain link") << QString() << u"ann@example.org"_s << true;
        QTest::newRow("plain From") << u"Ann <ann@example.org>"_s << QString() << true;
    }
    void foreignAddressesAreTakenLiterally()
    {
        QFETCH(QString, from);
        QFETCH(QString, address);
        QFETCH(bool, approved);
        bool prompted = false;
        // In the refused rows this stays pending until cleanup(), and prompted stays false.
        whenModal([&prompted](QWidget *dialog) {
            prompted = true;
            static_cast<QDialog *>(dialog)->accept();
        });
        const bool added = from.isEmpty()
                ? approveSenderAddress(address, nullptr)
                : approveSender(Message((u"From: "_s + from + u"\n\nBody\n"_s).toUtf8()),
                                nullptr);
        QCOMPARE(added, approved);
        // Approved rows give one prompt, one entry and no box; refused rows give no prompt, no
        // entry and one box.
        QCOMPARE(prompted, approved);
        QCOMPARE(approvedSenders().size(), approved ? 1 : 0);
        QCOMPARE(m_boxes.texts().size(), approved ? 0 : 1);
        if (!approved)
            QVERIFY(m_boxes.texts().first().contains(u"cannot be approved"_s));
        // Nothing that matches a stranger slipped in.
        QVERIFY(!isApprovedSender(u"stranger@elsewhere.example"_s));
    }

private:
    MessageBoxRecorder m_boxes;
};

QUILLOMAR_TEST_MAIN(TestApprovedSenderPrompt)
#include "tst_ApprovedSenderPrompt.moc"
