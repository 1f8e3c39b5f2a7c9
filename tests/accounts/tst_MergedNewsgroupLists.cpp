// The merged newsgroup lists "Newsgroups" and "NewNewsgroups": their bytes
// from two accounts' lists against files written by hand from the layout,
// when a merged file is read and when it is rebuilt, the atomic rewrite,
// and catching up on new groups.

#include "accounts/Account.h"
#include "accounts/MergedNewsgroupLists.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "support/FailingFileOperations.h"
#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Topic = u"accounts/data/merged-newsgroups"_s;

QByteArray source(const QString &name)
{
    return readFileBytes(QStringLiteral(QUILLOMAR_TEST_DATA "/") + Topic + u"/sources/"_s + name);
}

QString mergedPath(MergedNewsgroupLists::Kind kind)
{
    return MergedNewsgroupLists::filePath(kind);
}

// Moves a file's modification time, as a later or earlier write would.
bool setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
            && file.setFileTime(time, QFileDevice::FileModificationTime);
}

bool writeList(const QString &path, const QByteArray &bytes)
{
    // Written an hour ago: the merged files made now are newer.
    return writeFileBytes(path, bytes, MissingDirectories::Create)
            && setModified(path, QDateTime::currentDateTime().addSecs(-3600));
}

} // namespace

class TestMergedNewsgroupLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(loadConfig(false)); }

    void init()
    {
        QVERIFY(startFreshStore());
        m_first = new Account(0, Account::Nntp);
        m_first->setName(u"First"_s);
        m_second = new Account(0, Account::Nntp);
        m_second->setName(u"Second"_s);
        QVERIFY(writeList(m_first->newsgroupsFile(), source(u"first.Newsgroups"_s)));
        QVERIFY(writeList(m_first->newNewsgroupsFile(), source(u"first.NewNewsgroups"_s)));
        QVERIFY(writeList(m_second->newsgroupsFile(), source(u"second.Newsgroups"_s)));
        QVERIFY(writeList(m_second->newNewsgroupsFile(), source(u"second.NewNewsgroups"_s)));
    }

    void cleanup()
    {
        FileOperations::setCurrent(nullptr);
        Account::clearAll();
    }

    // Both files hold the accounts' groups sorted by UTF-16 code values
    // (capitals first, a surrogate pair before U+FF01), each name once:
    // the bare name before any description, else the smallest one. A
    // server's second, bare line of a described group does not hide its
    // description; another account's bare name does.
    void mergedFilesAsLaidOut_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("Newsgroups") << int(MergedNewsgroupLists::Kind::All);
        QTest::newRow("NewNewsgroups") << int(MergedNewsgroupLists::Kind::New);
    }

    void mergedFilesAsLaidOut()
    {
        QFETCH(int, kind);
        const auto which = MergedNewsgroupLists::Kind(kind);
        MessageBoxRecorder boxes;
        QStringList all;
        QStringList fresh;
        QVERIFY(MergedNewsgroupLists::load(all, fresh));
        QVERIFY(boxes.noneAsked());
        const GoldenCase golden(Topic, MergedNewsgroupLists::fileName(which));
        QUILLOMAR_COMPARE_GOLDEN(golden, readFileBytes(mergedPath(which)));
        // What the window shows is what the file holds.
        const QStringList &entries = which == MergedNewsgroupLists::Kind::All ? all : fresh;
        QCOMPARE(entries.join(u'\n').toUtf8(), golden.expected());

        // Read back from the current files, the lists are the same.
        QStringList allAgain;
        QStringList freshAgain;
        QVERIFY(MergedNewsgroupLists::load(allAgain, freshAgain));
        QCOMPARE(allAgain, all);
        QCOMPARE(freshAgain, fresh);
    }

    // A merged file is rebuilt when it is empty, when an account's list of
    // its kind changed after it, or when a news account came, went or
    // moved to another server; otherwise it is read as it stands.
    void freshness_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("nothing changed") << u"none"_s << false;
        QTest::newRow("merged file of zero bytes") << u"empty"_s << true;
        QTest::newRow("an account's list written later") << u"touch"_s << true;
        QTest::newRow("an account's new-groups list written later") << u"touch-new"_s << true;
        // Two writes within one clock tick carry the same time: the list may
        // have come after the merge.
        QTest::newRow("an account's list written at the same time") << u"same"_s << true;
        QTest::newRow("an account's new-groups list written at the same time")
                << u"same-new"_s << true;
        QTest::newRow("an account's list deleted") << u"delete"_s << false;
        QTest::newRow("news account added") << u"add"_s << true;
        QTest::newRow("mail account added") << u"add-mail"_s << false;
        QTest::newRow("news account removed") << u"remove"_s << true;
        QTest::newRow("news account's host changed") << u"host"_s << true;
        QTest::newRow("news account's port changed") << u"port"_s << true;
        QTest::newRow("news account renamed") << u"rename"_s << false;
    }

    void freshness()
    {
        QFETCH(QString, change);
        QFETCH(bool, rebuilt);
        MessageBoxRecorder boxes;
        QStringList all;
        QStringList fresh;
        QVERIFY(MergedNewsgroupLists::load(all, fresh));
        const QString merged = mergedPath(MergedNewsgroupLists::Kind::All);
        // A stand-in that no account lists shows whether the file was read.
        const QByteArray standIn = change == u"empty"_s ? QByteArray() : "kept.as.written";
        QVERIFY(writeFileBytes(merged, standIn));

        const QDateTime later = QDateTime::currentDateTime().addSecs(10);
        if (change == u"touch"_s) {
            QVERIFY(writeFileBytes(m_first->newsgroupsFile(), "alt.touched\n"));
            QVERIFY(setModified(m_first->newsgroupsFile(), later));
        } else if (change == u"touch-new"_s) {
            QVERIFY(setModified(m_first->newNewsgroupsFile(), later));
        } else if (change == u"same"_s || change == u"same-new"_s) {
            const QString list = change == u"same"_s ? m_second->newsgroupsFile()
                                                     : m_second->newNewsgroupsFile();
            const QDateTime now = QDateTime::currentDateTime();
            QVERIFY(setModified(merged, now));
            QVERIFY(setModified(list, now));
        } else if (change == u"delete"_s) {
            QVERIFY(QFile::remove(m_second->newsgroupsFile()));
        } else if (change == u"add"_s) {
            new Account(0, Account::Nntp);
        } else if (change == u"add-mail"_s) {
            new Account(0, Account::Pop3);
        } else if (change == u"remove"_s) {
            m_second->remove();
            m_second = nullptr;
        } else if (change == u"host"_s) {
            QVERIFY(m_first->setHost(u"news.example.net"_s));
        } else if (change == u"port"_s) {
            m_first->setPort(1119);
        } else if (change == u"rename"_s) {
            QVERIFY(m_first->setName(u"Renamed"_s));
        }

        QVERIFY(MergedNewsgroupLists::load(all, fresh));
        QVERIFY(boxes.noneAsked());
        QCOMPARE(all == QStringList{u"kept.as.written"_s}, !rebuilt);
        if (change == u"touch"_s)
            QVERIFY(all.contains(u"alt.touched"_s));
        if (change == u"remove"_s) {
            // Groups only the removed account had are offered no longer.
            QVERIFY(!all.contains(u"comp.lang.c++ C plus plus"_s));
            QVERIFY(all.contains(u"alt.test Testing"_s));
        }
        if (rebuilt)
            QVERIFY(readFileBytes(merged) != standIn);
    }

    // A rewrite that fails leaves the former file whole: the new content
    // goes to a temporary file that replaces it only once complete.
    void failedRewriteKeepsTheFormerFile_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("write fails") << int(FailingFileOperations::Write);
        QTest::newRow("sync fails") << int(FailingFileOperations::Sync);
        QTest::newRow("rename fails") << int(FailingFileOperations::Rename);
    }

    void failedRewriteKeepsTheFormerFile()
    {
        QFETCH(int, operation);
        const QString merged = mergedPath(MergedNewsgroupLists::Kind::All);
        QVERIFY(writeFileBytes(merged, QByteArray()));
        MessageBoxRecorder boxes;
        FailingFileOperations failing(FailingFileOperations::Operations(operation), EIO);
        failing.setPathFilter("/Newsgroups");
        FileOperations::setCurrent(&failing);
        QStringList all;
        QStringList fresh;
        QVERIFY(!MergedNewsgroupLists::load(all, fresh));
        FileOperations::setCurrent(nullptr);
        QCOMPARE(boxes.texts(), QStringList{u"Unable to write newsgroups file"_s});
        QCOMPARE(readFileBytes(merged), QByteArray());
        QVERIFY(!QFileInfo::exists(merged + u'~'));
        // The window still gets the merged list.
        QVERIFY(all.contains(u"misc.bare"_s));
        // The new-groups file was written before and stands.
        QUILLOMAR_COMPARE_GOLDEN(GoldenCase(Topic, u"NewNewsgroups"_s),
                                 readFileBytes(mergedPath(MergedNewsgroupLists::Kind::New)));
    }

    // Catching up deletes the merged and every account's new-groups list,
    // also when the merged one does not exist; "Newsgroups" stays.
    void catchUpForgetsNewGroups_data()
    {
        QTest::addColumn<bool>("mergedExists");
        QTest::newRow("after a load") << true;
        QTest::newRow("merged new-groups file missing") << false;
    }

    void catchUpForgetsNewGroups()
    {
        QFETCH(bool, mergedExists);
        QStringList all;
        QStringList fresh;
        QVERIFY(MergedNewsgroupLists::load(all, fresh));
        const QString mergedNew = mergedPath(MergedNewsgroupLists::Kind::New);
        if (!mergedExists)
            QVERIFY(QFile::remove(mergedNew));
        const QByteArray mergedAll = readFileBytes(mergedPath(MergedNewsgroupLists::Kind::All));
        MessageBoxRecorder boxes;
        QVERIFY(MergedNewsgroupLists::catchUp());
        QVERIFY(boxes.noneAsked());
        QVERIFY(!QFileInfo::exists(mergedNew));
        QVERIFY(!QFileInfo::exists(m_first->newNewsgroupsFile()));
        QVERIFY(!QFileInfo::exists(m_second->newNewsgroupsFile()));
        QCOMPARE(readFileBytes(mergedPath(MergedNewsgroupLists::Kind::All)), mergedAll);

        // The next load finds no new groups anywhere.
        QVERIFY(MergedNewsgroupLists::load(all, fresh));
        QVERIFY(fresh.isEmpty());
        QVERIFY(!all.isEmpty());
    }

    // The merge keeps the first entry of each name whatever the input
    // order, and drops entries without a name.
    void sortAndMerge_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("merged");
        QTest::newRow("described before bare in the input")
                << QStringList{u"b.x Zed"_s, u"a.y"_s, u"b.x"_s, u"b.x Alpha"_s}
                << QStringList{u"a.y"_s, u"b.x"_s};
        QTest::newRow("smallest description")
                << QStringList{u"b.x zed"_s, u"b.x Zed"_s, u"b.x Alpha"_s}
                << QStringList{u"b.x Alpha"_s};
        QTest::newRow("a longer name is another group")
                << QStringList{u"a.bc"_s, u"a.b Desc"_s, u"a.b-c"_s}
                << QStringList{u"a.b Desc"_s, u"a.b-c"_s, u"a.bc"_s};
        QTest::newRow("empty names go") << QStringList{u" described only"_s, u""_s, u"a"_s}
                                        << QStringList{u"a"_s};
    }

    void sortAndMerge()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, merged);
        MergedNewsgroupLists::sortAndMerge(entries);
        QCOMPARE(entries, merged);
    }

private:
    Account *m_first = nullptr;
    Account *m_second = nullptr;
};

QUILLOMAR_TEST_MAIN(TestMergedNewsgroupLists)
#include "tst_MergedNewsgroupLists.moc"
