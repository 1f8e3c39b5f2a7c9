#include "app/Config.h"
#include "composer/Templates.h"
#include "message/Message.h"
#include "support/TestEnvironment.h"
#include "widgets/kQPopupMenu.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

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
        std::unique_ptr<kQPopupMenu> menu(templateMenu(true, nullptr, nullptr));
        QCOMPARE(entries(menu.get()), QStringList{u"0=No templates defined"_s});

        writeTemplate(u"reply"_s, "Subject: Re\n\nThanks\n");
        writeTemplate(u"Apology"_s, "Subject: Sorry\n\nSorry\n");
        writeTemplate(u".hidden"_s, "x");
        QVERIFY(QDir(templatesDirectoryPath()).mkdir(u"folder"_s));

        // Refilled in place: nothing of the earlier filling remains.
        QCOMPARE(templateMenu(true, menu.get(), nullptr), menu.get());
        QCOMPARE(entries(menu.get()),
                 (QStringList{u"0=None"_s, u"1=Apology"_s, u"2=reply"_s}));
        templateMenu(false, menu.get(), nullptr);
        QCOMPARE(entries(menu.get()), (QStringList{u"1=Apology"_s, u"2=reply"_s}));
        QVERIFY(QDir(templatesDirectoryPath()).rmdir(u"folder"_s));
    }

    void messageFromTemplateReadsTheFile()
    {
        writeTemplate(u"Apology"_s, "Subject: Sorry for the delay\nTo: a@example.org\n\nSorry\n");
        QCOMPARE(messageFromTemplate(u"Apology"_s).subject(), u"Sorry for the delay"_s);
        QVERIFY(messageFromTemplate(u"missing"_s).subject().isEmpty());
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
