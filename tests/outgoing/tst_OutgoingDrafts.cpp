// Keeping a message being composed: the draft chain in the drafts folder,
// the quiet save the autosave makes, copies in folders and files, and
// templates.

#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/Warnings.h"
#include "outgoing/OutgoingMessage.h"
#include "message/Charsets.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/StoreMaintenance.h"
#include "support/FailingFileOperations.h"
#include "support/FetcherRecorder.h"
#include "support/KilledChild.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

OutgoingMessage draftMessage()
{
    OutgoingMessage message;
    message.mode = ComposeMode::SendMail;
    message.fromText = u"Me Myself <me@example.org>"_s;
    message.to = u"Bo <bo@example.org>"_s;
    message.subject = u"Plans"_s;
    message.bodyText = u"First thoughts.\n"_s;
    message.charsetMib = charsetMib(u"iso-8859-1"_s);
    return message;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bodyOf(const QByteArray &bytes)
{
    const qsizetype blank = bytes.indexOf("\n\n");
    return blank < 0 ? QByteArray() : bytes.mid(blank + 2);
}

} // namespace

class TestOutgoingDrafts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        new Identity(u"Me Myself"_s, u"me@example.org"_s, {}, {}, {}, Identity::Primary, 0, 0, {},
                     {}, 0);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        QVERIFY(Group::drafts());
        pendingWarnings.clear();
        setConfigInt(Cfg::SendAutoSaveInterval, 60);
    }

    // Each save stores the newer text and removes the older draft: the
    // folder holds one draft of the window, whichever kind of save came
    // last.
    void savesReplaceTheDraft_data()
    {
        QTest::addColumn<bool>("firstQuiet");
        QTest::addColumn<bool>("secondQuiet");
        QTest::newRow("two manual saves") << false << false;
        QTest::newRow("autosave after a manual save") << false << true;
        QTest::newRow("two autosaves") << true << true;
    }
    void savesReplaceTheDraft()
    {
        QFETCH(bool, firstQuiet);
        QFETCH(bool, secondQuiet);
        MessageBoxRecorder boxes;
        OutgoingMessage message = draftMessage();
        message.modified = true;
        const int first = message.saveDraft(firstQuiet);
        QVERIFY(first > 0);
        QCOMPARE(message.draftArticle, first);
        message.bodyText = u"Second thoughts.\n"_s;
        message.modified = true;
        const int second = message.saveDraft(secondQuiet);
        QVERIFY(second > 0 && second != first);
        QCOMPARE(message.draftArticle, second);
        // Only a save the user asked for clears the modified mark.
        QCOMPARE(message.modified, secondQuiet);
        const QList<QByteArray> drafts = liveMessageTexts(Group::drafts());
        QCOMPARE(drafts.size(), 1);
        QVERIFY(drafts.first().endsWith("\n\nSecond thoughts.\n"));
        QVERIFY(boxes.noneAsked());
    }

    // The new draft is in the folder before the older one goes, so there
    // is no moment without a draft.
    void newDraftStoredBeforeTheOlderGoes()
    {
        OutgoingMessage message = draftMessage();
        const int first = message.saveDraft(true);
        QVERIFY(first > 0);
        Group *drafts = Group::drafts();
        QStringList events;
        const auto added = connect(drafts, qOverload<Group *, int>(&Group::messageAdded), this,
                                   [&](Group *, int article) {
                                       events.append(u"added %1"_s.arg(article));
                                       QVERIFY(!drafts->isDeleted(first, false));
                                   });
        const auto deleted
                = connect(drafts, &Group::messageDeleted, this, [&](Group *, int article) {
                      events.append(u"deleted %1"_s.arg(article));
                  });
        message.bodyText = u"Second thoughts.\n"_s;
        const int second = message.saveDraft(true);
        disconnect(added);
        disconnect(deleted);
        QCOMPARE(events, QStringList({u"added %1"_s.arg(second), u"deleted %1"_s.arg(first)}));
    }

    // No drafts folder: the manual save says so, the autosave says nothing.
    void missingDraftsFolder()
    {
        startEmptyStore();
        QVERIFY(!Group::drafts());
        MessageBoxRecorder boxes;
        OutgoingMessage message = draftMessage();
        QCOMPARE(message.saveDraft(true), 0);
        QVERIFY(boxes.noneAsked());
        QCOMPARE(message.saveDraft(false), 0);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to locate drafts folder"_s});
        QCOMPARE(message.draftArticle, 0);
    }

    // The autosave's quiet save stores without a box, whatever the charset
    // can carry, keeps the sign and encrypt choices and leaves the modified
    // mark alone.
    void quietSave()
    {
        MessageBoxRecorder boxes;
        OutgoingMessage message = draftMessage();
        message.bodyText = u"Прогноз на завтра\n"_s;
        message.sign = true;
        message.encrypt = false;
        message.encryptSetByUser = true;
        message.modified = true;
        QVERIFY(message.saveDraft(true) > 0);
        QVERIFY(boxes.noneAsked());
        QVERIFY(message.modified);
        const QList<QByteArray> drafts = liveMessageTexts(Group::drafts());
        QCOMPARE(drafts.size(), 1);
        Message draft(drafts.first());
        QVERIFY(draft.parse(false, false));
        QCOMPARE(draft.header("X-Tovrel-Sign", false, true, false), u"Yes"_s);
        QCOMPARE(draft.header("X-Tovrel-Encrypt", false, true, false), u"No"_s);
        int part = 0;
        QVERIFY(draft.displayText(part, true, true).contains(u"Прогноз на завтра"_s));
        QVERIFY(!drafts.first().contains("??"));
    }

    // A program killed right after an autosave (or in the middle of one)
    // leaves its latest draft whole, and the reopened draft restores the
    // sign and encrypt choices.
    void killedAfterAutosave()
    {
        QVERIFY(flushAllGroups(true));
        const KilledChild child = runAndKill(
                [](int reportFd) {
                    OutgoingMessage message = draftMessage();
                    message.sign = true;
                    message.encrypt = true;
                    for (int round = 1;; ++round) {
                        message.bodyText
                                = u"Draft number %1\n"_s.arg(round) + u"line\n"_s.repeated(200);
                        if (message.saveDraft(true) > 0) {
                            const QByteArray line = "saved " + QByteArray::number(round) + '\n';
                            (void)::write(reportFd, line.constData(), size_t(line.size()));
                        }
                    }
                },
                800000);
        QVERIFY(child.started);
        QVERIFY2(!WIFEXITED(child.status), "the child stopped on its own");
        int lastSaved = 0;
        for (const QByteArray &line : child.output.split('\n')) {
            if (line.startsWith("saved "))
                lastSaved = line.mid(6).toInt();
        }
        QVERIFY2(lastSaved > 0, "no draft was saved before the kill");

        QVERIFY(restartStoreAfterKill());
        const QList<QByteArray> drafts = liveMessageTexts(Group::drafts());
        QVERIFY2(!drafts.isEmpty() && drafts.size() <= 2,
                 qPrintable(u"%1 drafts"_s.arg(drafts.size())));
        // The newest whole draft is the last one reported, or the one the
        // kill caught after it was stored.
        const QByteArray newest = drafts.last();
        const QByteArray body = bodyOf(newest);
        const QByteArray expected = "line\n"_ba.repeated(200);
        QVERIFY2(body.endsWith(expected), body.left(80).constData());
        const int number = body.mid(body.indexOf("Draft number ") + 13).split('\n').first().toInt();
        QVERIFY2(number == lastSaved || number == lastSaved + 1,
                 qPrintable(u"draft %1, last saved %2"_s.arg(number).arg(lastSaved)));
        const Message reopened(newest);
        QCOMPARE(reopened.header("X-Tovrel-Sign", false, true, false), u"Yes"_s);
        QCOMPARE(reopened.header("X-Tovrel-Encrypt", false, true, false), u"Yes"_s);
    }

    // A copy in a folder carries no pseudo-headers and changes nothing of
    // the window's state.
    void saveToFolder()
    {
        Group *folder = Group::findOrCreate(u"Kept"_s, 65, nullptr, true, false);
        QVERIFY(folder);
        OutgoingMessage message = draftMessage();
        message.sign = true;
        message.modified = true;
        QVERIFY(message.saveToFolder(folder));
        QVERIFY(message.modified);
        QCOMPARE(message.draftArticle, 0);
        const QList<QByteArray> kept = liveMessageTexts(folder);
        QCOMPARE(kept.size(), 1);
        QVERIFY(!kept.first().contains("X-Tovrel-"));
    }

    // A message file has CR LF line ends and no private header; a template
    // keeps LF, the sign and encrypt choices and every character. Both
    // replace an existing file whole, and a failed write leaves it as it
    // was.
    void filesAndTemplates()
    {
        QTemporaryDir dir;
        const QString eml = dir.filePath(u"plans.eml"_s);
        const QString templ = dir.filePath(u"Plans"_s);
        MessageBoxRecorder boxes;
        OutgoingMessage message = draftMessage();
        message.sign = true;
        message.bodyText = u"Grüße, Прогноз\n"_s;
        message.modified = true;
        QVERIFY(message.saveTemplate(templ));
        QVERIFY(boxes.noneAsked());
        QCOMPARE(message.templateFile, templ);
        QVERIFY(!message.modified);
        const QByteArray saved = fileBytes(templ);
        QVERIFY(!saved.contains('\r'));
        QVERIFY(saved.contains("\nX-Tovrel-Sign: Yes\n"));
        QVERIFY(!saved.contains("X-TOVREL-RCPT-TO"));
        QVERIFY(saved.contains("charset=utf-8"));
        // Stored as 8-bit text, so its macros stay readable and editable.
        QVERIFY(saved.contains(u"Grüße, Прогноз"_s.toUtf8()));
        QVERIFY(!saved.contains("quoted-printable"));
        Message reopened(saved);
        QVERIFY(reopened.parse(false, false));
        int part = 0;
        QVERIFY(reopened.displayText(part, true, true).contains(u"Grüße, Прогноз"_s));

        // A message file is a copy for others: the charset question comes
        // as for a send.
        boxes.queueAnswer(1);
        message.modified = true;
        QVERIFY(message.saveToFile(eml));
        QCOMPARE(boxes.requests().size(), 1);
        QVERIFY(!message.modified);
        const QByteArray file = fileBytes(eml);
        QVERIFY(file.contains("\r\n\r\n"));
        QCOMPARE(file.count('\n'), file.count("\r\n"));
        QVERIFY(!file.contains("X-Tovrel-") && !file.contains("X-TOVREL-"));
        QVERIFY(file.contains("charset=utf-8"));
        boxes.clear();

        // A write that fails half-way leaves the older file whole.
        message.bodyText = u"Never written\n"_s;
        for (const QString &path : {eml, templ}) {
            const QByteArray before = fileBytes(path);
            FailingFileOperations failing(FailingFileOperations::Rename, EIO);
            FileOperations::setCurrent(&failing);
            const bool written
                    = path == eml ? message.saveToFile(path) : message.saveTemplate(path);
            FileOperations::setCurrent(nullptr);
            QVERIFY(!written);
            QCOMPARE(fileBytes(path), before);
        }
        QCOMPARE(boxes.requests().size(), 2);
        QVERIFY(boxes.texts().first().startsWith(u"Unable to open file for saving"_s));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    void suggestedNames()
    {
        OutgoingMessage message = draftMessage();
        message.subject = u"Plans: a/b"_s;
        QCOMPARE(message.suggestedFileName(), u"Plans;_a-b"_s);
        QVERIFY(message.suggestedTemplatePath().endsWith(u"/Plans;_a-b"_s));
        message.subject.clear();
        QVERIFY(message.suggestedTemplatePath().endsWith(u"/Untitled"_s));
        message.templateFile = u"Weekly"_s;
        const QString path = message.suggestedTemplatePath();
        QVERIFY(path.endsWith(u"/Weekly"_s) && path.size() > 7);
        QCOMPARE(message.templateFile, path);
    }
};

QUILLOMAR_TEST_MAIN(TestOutgoingDrafts)
#include "tst_OutgoingDrafts.moc"
