#include "app/Config.h"
#include "app/SafeFile.h"
#include "composer/Templates.h"
#include "filters/AutomaticAnswers.h"
#include "message/Message.h"
#include "support/FailingFileOperations.h"
#include "support/TestEnvironment.h"
#include "widgets/kQPopupMenu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeTemplate(const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(templatesDirectoryPath()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entries(const kQPopupMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << u"%1=%2"_s.arg(menu->idForAction(action)).arg(action->text());
    return texts;
}

} // namespace

class TestTemplates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(loadConfig()); }

    void cleanup()
    {
        QDir folder(templatesDirectoryPath());
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(folder.remove(name));
    }

    // The send and respond menus of the main window and the template
    // fields of the dialogs all read this menu: its ids pick the template.
    void menuEntriesAndIds()
    {
        std::unique_ptr<kQPopupMenu> menu(buildTemplatesMenu(true, nullptr, nullptr));
        QCOMPARE(entries(menu.get()), QStringList{u"0=No templates defined"_s});

        writeTemplate(u"reply"_s, "Subject: Re\n\nThanks\n");
        writeTemplate(u"Apology"_s, "Subject: Sorry\n\nSorry\n");
        writeTemplate(u".hidden"_s, "x");
        QVERIFY(QDir(templatesDirectoryPath()).mkdir(u"folder"_s));

        // Refilled in place: nothing of the earlier filling remains.
        QCOMPARE(buildTemplatesMenu(true, menu.get(), nullptr), menu.get());
        QCOMPARE(entries(menu.get()),
                 (QStringList{u"0=None"_s, u"1=Apology"_s, u"2=reply"_s}));
        buildTemplatesMenu(false, menu.get(), nullptr);
        QCOMPARE(entries(menu.get()), (QStringList{u"1=Apology"_s, u"2=reply"_s}));
        QVERIFY(QDir(templatesDirectoryPath()).rmdir(u"folder"_s));
    }

    void messageFromTemplateReadsTheFile()
    {
        writeTemplate(u"Apology"_s, "Subject: Sorry for the delay\nTo: a@example.org\n\nSorry\n");
        QCOMPARE(messageFromTemplate(u"Apology"_s).subject(), u"Sorry for the delay"_s);
        QVERIFY(messageFromTemplate(u"missing"_s).subject().isEmpty());
    }

    // The file is the template: read whole, expanded for a source, missing
    // ones giving a message of one empty line.
    void readingAndExpanding()
    {
        writeTemplate(u"Answer"_s, "To: %from[address]\nSubject: Re: %subject\n\nHi\n");
        QCOMPARE(readTemplate(u"Answer"_s), "To: %from[address]\nSubject: Re: %subject\n\nHi\n"_ba);
        const Message source("From: Ann <ann@example.org>\nSubject: Plans\n\nx\n");
        const Message answer = messageFromTemplate(u"Answer"_s, source);
        QCOMPARE(answer.rawData(), "To: ann@example.org\nSubject: Re: Plans\n\nHi\n\n"_ba);
        QCOMPARE(messageFromTemplate(u"missing"_s).rawData(), "\n"_ba);
        QVERIFY(readTemplate(u"../Config"_s).isEmpty());
    }

    // A filter's answer with a template sends the template's body with its
    // macros filled in for the answered message, never the template's own
    // header lines; a macro's value cannot add a header to the answer.
    void filterAnswersExpandTheTemplate()
    {
        writeTemplate(u"Away"_s, "Subject: away\nX-Tovrel-Sign: Yes\n\n"
                                 "Dear %from[name], about \"%subject\": I am away.\n");
        const Message source("From: Ann <ann@example.org>\nSubject: Plans\nBcc: x\n"
                             "Message-ID: <p@example.org>\n\nx\n");
        installTemplateAnswers();
        const QByteArray answer = AutomaticAnswers::build(AutomaticAnswers::Reply, source,
                                                          u"Away"_s);
        AutomaticAnswers::setTemplateText({});
        Message built(answer);
        built.buildStructure();
        QCOMPARE(built.textOfPart(0, true, true), u"Dear Ann, about \"Plans\": I am away.\n"_s);
        QVERIFY(!answer.contains("X-Tovrel-Sign"));
        QVERIFY(!answer.contains("Subject: away"));
        QCOMPARE(built.header("X-TOVREL-RCPT-TO", false, true, true), u"ann@example.org"_s);
        // A template that expands to nothing sends nothing.
        installTemplateAnswers();
        QVERIFY(AutomaticAnswers::build(AutomaticAnswers::Reply, source, u"missing"_s).isEmpty());
        AutomaticAnswers::setTemplateText({});
    }

    // Saved templates are 8-bit UTF-8 with their macros in plain sight,
    // whatever encoding the saved copy came in.
    void savingStoresDecodedText()
    {
        const QByteArray saved = "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_=25from?=\n"
                                 "Content-Type: text/plain; charset=utf-8\n"
                                 "Content-Transfer-Encoding: quoted-printable\n\n"
                                 "Sch=C3=B6n, =25from[name]=21\n";
        QVERIFY(saveTemplate(u"Greeting"_s, saved));
        QCOMPARE(readTemplate(u"Greeting"_s),
                 "Subject: Grüße %from\n"
                 "Content-Type: text/plain; charset=utf-8\n"
                 "Content-Transfer-Encoding: 8bit\n\n"
                 "Schön, %from[name]!\n"_ba);
        QString error;
        QVERIFY(!saveTemplate(u"../escape"_s, "x", &error));
        QVERIFY(!error.isEmpty());
    }

    // A save that fails part way leaves the old template whole.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("write") << int(FailingFileOperations::Write);
        QTest::newRow("sync") << int(FailingFileOperations::Sync);
        QTest::newRow("rename") << int(FailingFileOperations::Rename);
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(int, operation);
        writeTemplate(u"Keep"_s, "Subject: old\n\nold text\n");
        FailingFileOperations failing(FailingFileOperations::Operations(operation), ENOSPC);
        FileOperations::setCurrent(&failing);
        QString error;
        const bool saved = saveTemplate(u"Keep"_s, "Subject: new\n\nnew text\n", &error);
        FileOperations::setCurrent(nullptr);
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readTemplate(u"Keep"_s), "Subject: old\n\nold text\n"_ba);
        QCOMPARE(templateNames(), QStringList{u"Keep"_s});
    }

    void removing()
    {
        writeTemplate(u"Gone"_s, "x");
        writeTemplate(u"Stuck"_s, "x");
        QVERIFY(removeTemplate(u"Gone"_s));
        QVERIFY(!removeTemplate(u"Gone"_s));
        FailingFileOperations failing(FailingFileOperations::Unlink, EBUSY);
        FileOperations::setCurrent(&failing);
        QVERIFY(!removeTemplate(u"Stuck"_s));
        FileOperations::setCurrent(nullptr);
        QCOMPARE(templateNames(), QStringList{u"Stuck"_s});
    }

    // A name comes from a menu entry or a list row; whatever it holds, it
    // never reaches a file outside the templates folder.
    void namesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << u"Apology"_s << true;
        QTest::newRow("with blanks and dots") << u"Thanks a lot.txt"_s << true;
        QTest::newRow("parent") << u".."_s << false;
        QTest::newRow("hidden") << u".profile"_s << false;
        QTest::newRow("path") << u"../Config"_s << false;
        QTest::newRow("absolute") << u"/etc/passwd"_s << false;
        QTest::newRow("nul") << u"a\0b"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void namesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const QString path = templateFilePath(name);
        QCOMPARE(!path.isEmpty(), accepted);
        if (accepted)
            QCOMPARE(QFileInfo(path).absolutePath(), QDir(templatesDirectoryPath()).absolutePath());
    }
};

QUILLOMAR_TEST_MAIN(TestTemplates)
#include "tst_Templates.moc"
