/*
 * Tests the rule that switches the main window's actions on and off, without building a window. An
 * EnablingInputs describes the focus, the selection and the shown message; decideEnabling turns it
 * into decisions, and outcome flattens those into a map from action name to state that the tests
 * query. Table rows cover typical situations, and many differ from a neighbouring row by one
 * input, so that a changed result can be traced to that input. EnablingMemory is tested apart,
 * because it keeps state from one call to the next and its answers depend on their order.
 */
#include "mainwindow/ActionEnabling.h"

#include "support/TestEnvironment.h"

#include <QTest>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

// Makes the struct known to Qt's meta-type system, through which addColumn and QFETCH carry the
// values of a row.
Q_DECLARE_METATYPE(EnablingInputs)

namespace {

// A skipped decision is entered as on, whatever its enabled field says, so a test that wants an
// action off also fails when the rule merely leaves it alone. A name found in no decision is
// missing from the map, and when a name occurs twice the later decision wins.
QMap<QString, bool> outcome(const EnablingInputs &in)
{
    QMap<QString, bool> result;
    for (const EnablingDecision &decision : decideEnabling(in)) {
        for (const char *name : decision.names)
            result.insert(QLatin1String(name), decision.skip ? true : decision.enabled);
    }
    return result;
}

// Describes a message list with the given number of selected messages. The fields not set here
// keep their defaults, which stand for a local folder with no message shown; callers add the flags
// for other kinds of folder.
EnablingInputs list(int selected, bool focus = true)
{
    EnablingInputs in;
    in.currentList = true;
    in.listFocus = focus;
    in.selected = selected;
    return in;
}

} // namespace

class TestActionEnabling : public QObject
{
    Q_OBJECT

private slots:
    // Each row: a selection, the actions that must be on and those that
    // must be off.
    void rule_data()
    {
        QTest::addColumn<EnablingInputs>("in");
        QTest::addColumn<QStringList>("on");
        QTest::addColumn<QStringList>("off");

        // With no names in the "on" column the first loop of rule() does nothing, so this row
        // checks only what must be off.
        QTest::newRow("no folder, nothing shown")
                << EnablingInputs{}
                << QStringList{}
                << QStringList{u"Reply"_s, u"DeleteMessage"_s, u"MarkRead"_s,
                               u"GroupIntoThreads"_s, u"NextMessage"_s, u"Catchup"_s,
                               u"ExportBatch"_s, u"ColumnsMenu"_s, u"ThreadingButton"_s};

        EnablingInputs oneFolder;
        oneFolder.treeFocus = true;
        oneFolder.treeGroups = true;
        oneFolder.treeItems = true;
        QTest::newRow("one folder selected in the focused tree")
                << oneFolder
                << QStringList{u"RenameFolder"_s, u"DeleteFolder"_s, u"Properties"_s,
                               u"Catchup"_s, u"Repair"_s, u"ExportBatch"_s, u"SelectAll"_s}
                << QStringList{u"Reply"_s, u"GroupIntoThreads"_s};

        // Compared with the folder above, treeGroups is missing: Properties needs only a selected
        // item, while renaming, deleting and repairing need a folder among them.
        EnablingInputs account;
        account.treeFocus = true;
        account.treeItems = true;
        QTest::newRow("only an account item selected")
                << account << QStringList{u"Properties"_s}
                << QStringList{u"RenameFolder"_s, u"DeleteFolder"_s, u"Repair"_s};

        // The inputs equal those of the single folder, so this row checks further names against
        // the same outcome.
        EnablingInputs several = oneFolder;
        QTest::newRow("several folders") << several
                                         << QStringList{u"RenameFolder"_s, u"RepairUndelete"_s}
                                         << QStringList{u"JunkScore"_s};

        QTest::newRow("a list, nothing selected")
                << list(0)
                << QStringList{u"GroupIntoThreads"_s, u"Refresh"_s, u"Expunge"_s,
                               u"ThreadingButton"_s, u"ColumnsMenu"_s, u"Catchup"_s,
                               u"ToggleAllMessages"_s}
                << QStringList{u"Reply"_s, u"DeleteMessage"_s, u"UUDecode"_s, u"Save"_s};

        // The starting point for the newsgroup, IMAP and outbox rows below, which also use list(1)
        // and add one flag each.
        QTest::newRow("one message in a local folder")
                << list(1)
                << QStringList{u"Reply"_s, u"KillSubject"_s, u"DeriveList"_s, u"DeriveContact"_s,
                               u"DeriveSender"_s, u"JunkScore"_s, u"UUDecode"_s,
                               u"LockMessage"_s, u"CorrectJunk"_s, u"JunkMenu"_s, u"Save"_s,
                               u"ReplyButton"_s, u"RespondTemplateMenu"_s}
                << QStringList{u"MarkJunk"_s, u"SendAccountMenu"_s, u"RequestBody"_s};

        // Only the number of selected messages differs from the row before, and it turns
        // KillSubject, the derivations and JunkScore from on to off, while Reply and UUDecode
        // accept both one and two.
        QTest::newRow("two messages: no kill rules, derivations or junk score")
                << list(2)
                << QStringList{u"Reply"_s, u"ReplyAll"_s, u"DeleteMessage"_s, u"MarkRead"_s,
                               u"UUDecode"_s, u"YDecode"_s}
                << QStringList{u"KillSubject"_s, u"KillSender"_s, u"DeriveList"_s,
                               u"DeriveContact"_s, u"DeriveSender"_s, u"JunkScore"_s};

        // Against the local folder, the flag turns CorrectJunk off and RequestBody on; LockMessage
        // is on in both.
        EnablingInputs news = list(1);
        news.listGroupNewsgroup = true;
        QTest::newRow("a newsgroup: locks stay, junk learning goes")
                << news << QStringList{u"LockMessage"_s, u"ToggleLocked"_s, u"RequestBody"_s}
                << QStringList{u"CorrectJunk"_s, u"JunkLearn"_s, u"JunkUnlearn"_s};

        // Here the changes run the other way for locks: LockMessage goes off and MarkJunk comes
        // on, both the reverse of the local folder.
        EnablingInputs imap = list(1);
        imap.listGroupImap = true;
        QTest::newRow("an IMAP folder: junk flags, no locks")
                << imap << QStringList{u"MarkJunk"_s, u"MarkNotJunk"_s, u"Reply"_s}
                << QStringList{u"LockMessage"_s, u"UnlockMessage"_s, u"JunkLearn"_s,
                               u"CorrectJunk"_s};

        EnablingInputs outbox = list(1);
        outbox.listGroupOutbox = true;
        QTest::newRow("the outbox, one message") << outbox
                                                 << QStringList{u"SendAccountMenu"_s}
                                                 << QStringList{};
        // SendAccountMenu is off for one message in a local folder, on for one in the outbox and
        // off again for two, so it needs both the outbox and a single message.
        EnablingInputs outboxTwo = list(2);
        outboxTwo.listGroupOutbox = true;
        QTest::newRow("the outbox, two messages") << outboxTwo << QStringList{}
                                                  << QStringList{u"SendAccountMenu"_s};

        // Two messages are selected in the list, but the pane has the focus. KillSubject is on
        // because the one shown message counts, and UUDecode is off because it works from the
        // focused list.
        EnablingInputs pane = list(2, false);
        pane.shows = true;
        pane.paneFocus = true;
        pane.paneHasGroup = true;
        QTest::newRow("a message shown, the pane focused")
                << pane
                << QStringList{u"Reply"_s, u"KillSubject"_s, u"FindText"_s, u"Print"_s,
                               u"Save"_s, u"JunkScore"_s}
                << QStringList{u"UUDecode"_s, u"YDecode"_s};

        // Only the focus moves from the pane to the list, and that alone swaps UUDecode and
        // KillSubject.
        EnablingInputs listFocused = pane;
        listFocused.paneFocus = false;
        listFocused.listFocus = true;
        QTest::newRow("a message shown, the list focused with two selected")
                << listFocused << QStringList{u"UUDecode"_s, u"Reply"_s}
                << QStringList{u"KillSubject"_s};
    }

    void rule()
    {
        QFETCH(EnablingInputs, in);
        QFETCH(QStringList, on);
        QFETCH(QStringList, off);
        const QMap<QString, bool> result = outcome(in);
        for (const QString &name : on) {
            QVERIFY2(result.contains(name), qPrintable(name));
            QVERIFY2(result.value(name), qPrintable(name + u" should be enabled"_s));
        }
        for (const QString &name : off) {
            // A misspelt name would otherwise pass as off, since value() returns false for a key
            // that the map lacks.
            QVERIFY2(result.contains(name), qPrintable(name));
            QVERIFY2(!result.value(name), qPrintable(name + u" should be disabled"_s));
        }
    }

    // Verify Signature needs GnuPG and a shown message with PGP content;
    // without GnuPG it is off, not left as it was.
    void verifySignatureNeedsGnuPG()
    {
        EnablingInputs in;
        in.shows = true;
        in.panePgpContent = true;
        // The default of true makes a missing name fail here, and so does a skipped decision,
        // which outcome enters as on.
        QVERIFY(!outcome(in).value(u"VerifySig"_s, true));
        in.pgpAvailable = true;
        QVERIFY(outcome(in).value(u"VerifySig"_s));
        in.panePgpContent = false;
        QVERIFY(!outcome(in).value(u"VerifySig"_s, true));
    }

    // Commands without their code stay off whatever the inputs, and the
    // compose commands follow the modes the composer opens.
    void waitingAndComposeCommands()
    {
        // These inputs favour the commands as far as they can, with composeModes left at its
        // default, so whatever stays off below does so for want of its code or its compose mode.
        EnablingInputs in;
        in.shows = true;
        in.paneFocus = true;
        in.paneHasGroup = true;
        in.paneStored = true;
        in.paneMessageNews = true;
        in.paneEditing = true;
        QMap<QString, bool> result = outcome(in);
        for (const char *name : waitingCommands())
            QVERIFY2(!result.value(QLatin1String(name), true), name);
        for (const char *name :
             {"Followup", "FollowupCC", "ForwardAttachment", "ResendNews", "Supersede"})
            QVERIFY2(!result.value(QLatin1String(name), true), name);
        QVERIFY(result.value(u"Reply"_s));
        // The viewer's own commands on a stored news article.
        for (const char *name : {"EditMessage", "SendCancel", "LaunchURL"})
            QVERIFY2(result.value(QLatin1String(name)), name);

        // Nothing but the modes changes, so they alone turn the five commands from off to on.
        in.composeModes = {9, 10, 12, 15, 22};
        result = outcome(in);
        for (const char *name :
             {"Followup", "FollowupCC", "ForwardAttachment", "ResendNews", "Supersede"})
            QVERIFY2(result.value(QLatin1String(name)), name);
        // Superseding and cancelling are for news only.
        in.paneMessageNews = false;
        // The modes are still set, so Supersede goes off because of the news flag and not for want
        // of a mode.
        result = outcome(in);
        for (const char *name : {"Supersede", "SendCancel"})
            QVERIFY2(!result.value(QLatin1String(name), true), name);
    }

    // A remembered group is touched only when its outcome changes, so a
    // state set from elsewhere stays until then.
    void rememberedGroupsApplyOnlyOnChange()
    {
        EnablingMemory memory;
        // Returns the first decision that covers the name, or a default one when none does. The
        // names are char pointers, so they are compared by content with qstrcmp; == would compare
        // addresses.
        const auto find = [](const EnablingInputs &in, const char *name) {
            for (const EnablingDecision &decision : decideEnabling(in)) {
                for (const char *n : decision.names) {
                    if (qstrcmp(n, name) == 0)
                        return decision;
                }
            }
            return EnablingDecision{};
        };
        QVERIFY(!memory.takes(find(list(1), "Reply"))); // enabled, as at the start
        // The order of these calls matters: Reply goes from on to off here, which is a change to
        // apply, and the same outcome on the next line is not.
        QVERIFY(memory.takes(find(EnablingInputs{}, "Reply")));
        QVERIFY(!memory.takes(find(EnablingInputs{}, "Reply")));
        QVERIFY(memory.takes(find(EnablingInputs{}, "Copy"))); // not remembered
        QVERIFY(memory.takes(find(EnablingInputs{}, "Copy")));
    }
};

QUILLOMAR_TEST_MAIN(TestActionEnabling)
#include "tst_ActionEnabling.moc"
