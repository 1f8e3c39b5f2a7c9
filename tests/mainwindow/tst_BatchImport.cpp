#include "mainwindow/BatchImport.h"

#include "app/Config.h"
#include "store/Group.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
QByteArray message(const char *subject, const QByteArray &body = "text\n")
{
    return QByteArray("From: a@example.org\nSubject: ") + subject + "\nMessage-ID: <" + subject
            + "@batch.example>\n\n" + body;
}

QByteArray counted(const char *kind, const QByteArray &text)
{
    return QByteArray("#! ") + kind + ' ' + QByteArray::number(text.size()).rightJustified(7, '0')
            + '\n' + text;
}
} // namespace

class TestBatchImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(startFreshStore());
        resetConfigDefaults();
    }

    void formats_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QList<QByteArray>>("stored");

        const QByteArray a = message("a");
        const QByteArray b = message("b", "From the body\n");
        QTest::newRow("mailbox, blank line stays with the message before, >From kept")
                << QByteArray("From x Mon Dec 14 10:00:00 2026\n" + message("a", ">From x\n")
                              + "\nFrom y Mon Dec 14 10:00:00 2026\n" + a)
                << QList<QByteArray>{message("a", ">From x\n\n"), a};
        QTest::newRow("lines before the first separator form a message")
                << QByteArray(a + "From x Mon Dec 14 10:00:00 2026\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("no separator at all: one message") << a << QList<QByteArray>{a};
        QTest::newRow("rnews counts taken byte for byte")
                << QByteArray(counted("rnews", a) + counted("rnews", b))
                << QList<QByteArray>{a, b};
        QTest::newRow("rnews batch: a From line stays in its article")
                << QByteArray("#! rnews\n" + message("n", "x\nFrom here\n") + "#! rnews\n" + a)
                << QList<QByteArray>{message("n", "x\nFrom here\n"), a};
        QTest::newRow("rmail without counts, line by line")
                << QByteArray("#! rmail\n" + a + "#! rmail\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("count smaller than the article: the rest is appended")
                << QByteArray("#! rnews 0000010\n" + a + "#! rnews 0000000\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("count beyond the end: whatever remains")
                << QByteArray("#! rnews 0099999\n" + a) << QList<QByteArray>{a};
        QTest::newRow("Ctrl-A separated")
                << QByteArray("\x01\n" + a + "\x01\n" + message("c"))
                << QList<QByteArray>{a, message("c")};
        QTest::newRow("CR LF line ends become LF")
                << QByteArray("From x Mon Dec 14 10:00:00 2026\r\nFrom: a@example.org\r\nSubject: a\r\nMessage-ID: "
                              "<a@batch.example>\r\n\r\ntext\r\n")
                << QList<QByteArray>{a};
        // Bytes are never recoded: an 8-bit body arrives as it stood.
        QTest::newRow("8-bit bytes unchanged")
                << QByteArray("From x Mon Dec 14 10:00:00 2026\n" + message("e", "gr\xc3\xbc\xc3\x9f\n"))
                << QList<QByteArray>{message("e", "gr\xc3\xbc\xc3\x9f\n")};
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
    }

    void formats()
    {
        QFETCH(QByteArray, file);
        QFETCH(QList<QByteArray>, stored);
        Group *group = Group::inbox();
        const int before = group->highestArticle();
        const QString path = TestEnvironment::base() + u"/batch"_s;
        QVERIFY(writeFileBytes(path, file));
        QVERIFY(readBatchFile(path, group, true, false, nullptr));
        QList<QByteArray> texts;
        for (int article = before + 1; article <= group->highestArticle(); ++article)
            texts.append(group->messageData(article, true));
        QCOMPARE(texts, stored);
    }

    void missingFileIsReported()
    {
        MessageBoxRecorder boxes;
        QVERIFY(!readBatchFile(TestEnvironment::base() + u"/nothing"_s, Group::inbox(), false,
                               false, nullptr));
        QCOMPARE(boxes.texts(), QStringList{u"Unable to open batch file"_s});
    }
};

QUILLOMAR_TEST_MAIN(TestBatchImport)
#include "tst_BatchImport.moc"
