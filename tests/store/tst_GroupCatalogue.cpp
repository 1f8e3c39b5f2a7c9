/*
 * Exercises reading and writing of the group catalogue, the index file from which the folders are
 * rebuilt at program start. A test lets readGroupsIndex() build the default folders or hands it a
 * catalogue written byte by byte, then checks the registry, the files, the dirty mark and the
 * recorded message boxes. The registry, the special-folder slots and the highest id are static
 * state of Group, so init() has to put back an empty, unloaded store before each test. File
 * failures come from a FailingFileOperations object that is installed for a few calls and must be
 * taken out again before it goes out of scope, as it lives on the stack.
 */
#include "accounts/Account.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "app/TextUtils.h"
#include "store/Group.h"
#include "store/GroupCatalogue.h"
#include "store/GroupNaming.h"
#include "store/GroupRegistry.h"
#include "support/FailingFileOperations.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/TestStore.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>

namespace {

// Holds the catalogue itself and one directory per group, named by the group's id: the Inbox, id
// 1, has its recovery file in "/1/Group".
QString groupsDirectory()
{
    return configDirectory() + QStringLiteral("/Groups");
}

// The file's layout, on which the hand-written catalogues below rely: a number on the first line,
// one line per group with TAB between the fields, and a last line "end" that shows the file is
// complete.
QString cataloguePath()
{
    return groupsDirectory() + QStringLiteral("/Index");
}

// Reading makes this copy, not writing: it appears once readGroupsIndex() has read a complete
// catalogue.
QString backupPath()
{
    return cataloguePath() + QStringLiteral(".backup");
}

// The seven default folders in tree order, as a catalogue would list them
// after a first start, for building test catalogues.
const QByteArray defaultLines
        = "Inbox\tG1\tT1\tN0\tL0\tU0\tH0\tA0\tE0\tM0\tF5122\tP0\tI0\tX0\tC\tO\tR\tD0"
          "\tS\"\"\tZ\"\"\tt\"\"\n"
          "Outbox\tG3\tT17\tN0\tL0\tU0\tH0\tA0\tE0\tM0\tF528386\tP0\tI0\tX0\tC\tO"
          "\tR\tD0\tS\"\"\tZ\"\"\tt\"\"\n"
          "Sent mail\tG5\tT25\tN0\tL0\tU0\tH0\tA0\tE0\tM0\tF4098\tP0\tI0\tX0\tC\tO"
          "\tR\tD0\tS\"\"\tZ\"\"\tt\"\"\n"
          "Sent news\tG6\tT26\tN0\tL0\tU0\tH0\tA0\tE0\tM0\tF4098\tP0\tI0\tX0\tC\tO"
          "\tR\tD0\tS\"\"\tZ\"\"\tt\"\"\n"
          "Waste basket\tG2\tT33\tN0\tL0\tU0\tH0\tA0\tE3\tM0\tF12290\tP0\tI0\tX0\tC"
          "\tO\tR\tD0\tS\"\"\tZ\"\"\tt\"\"\n"
          "Drafts\tG4\tT49\tN0\tL0\tU0\tH0\tA0\tE0\tM0\tF4098\tP0\tI0\tX0\tC\tO\tR"
          "\tD0\tS\"\"\tZ\"\"\tt\"\"\n"
          "Junk\tG7\tT74\tN0\tL0\tU0\tH0\tA0\tE7\tM0\tF2\tP0\tI0\tX0\tC\tO\tR\tD0"
          "\tS\"\"\tZ\"\"\tt\"\"\n";

// The name goes in as it is, so it must hold no TAB or line end. For example, plainLine("A", 10,
// 65, 11) gives a folder with id 10 below group 11, with all counts zero and flags 4098.
QByteArray plainLine(const QByteArray &name, int id, int type, int parent = 0)
{
    return name + "\tG" + QByteArray::number(id) + "\tT" + QByteArray::number(type)
            + "\tN0\tL0\tU0\tH0\tA0\tE0\tM0\tF4098\tP" + QByteArray::number(parent)
            + "\tI0\tX0\tC\tO\tR\tD0\tS\"\"\tZ\"\"\tt\"\"\n";
}

// An empty store whose catalogue has not been read yet, as at program start.
void startUnloadedStore()
{
    startEmptyStore();
    Group::setRegistryLoaded(false);
}

// Keeps the registry's order, so a comparison with a fixed list checks the sorting as well as the
// names.
QStringList registryNames()
{
    QStringList names;
    for (const Group *group : Group::registry())
        names.append(group->name());
    return names;
}

// Leaves out the number at the top and the "end" line, so the result compares directly with
// defaultLines. Two equal snapshots mean that the order and every field a line carries are equal.
QByteArray catalogueSnapshot()
{
    QByteArray lines;
    for (const Group *group : Group::registry())
        lines += catalogueLine(group).toUtf8() + '\n';
    return lines;
}

} // namespace

// A function ending in _data fills the table for the test of the same name, which then runs once
// per row, with init() before each row.
class TestGroupCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init() { startUnloadedStore(); }
    // Runs once after the last test, so that its groups and files do not stay behind in the shared
    // store.
    void cleanupTestCase() { startUnloadedStore(); }

    // Follows a store through its first two starts: no catalogue, defaults made in memory, first
    // flush, second reading. The order changes on the way, from the order of creation to tree
    // order.
    void firstStartMakesTheDefaultFolders()
    {
        QVERIFY(readGroupsIndex(false));
        QVERIFY(Group::isRegistryLoaded());
        // Nothing is on disk yet. Without the mark the first flush would take the catalogue for
        // unchanged and write nothing.
        QVERIFY(Group::isCatalogueDirty());

        const QList<Group *> groups = Group::registry();
        QCOMPARE(groups.size(), 7);
        // In order of creation, which also gives the ids 1 to 7. The waste basket is made second
        // and so has id 2, although it comes fifth in tree order.
        const QList<std::pair<QString, int>> expected{
                {QStringLiteral("Inbox"), 1},      {QStringLiteral("Waste basket"), 33},
                {QStringLiteral("Outbox"), 17},    {QStringLiteral("Drafts"), 49},
                {QStringLiteral("Sent mail"), 25}, {QStringLiteral("Sent news"), 26},
                {QStringLiteral("Junk"), 74}};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(groups.at(i)->name(), expected.at(i).first);
            QCOMPARE(groups.at(i)->type(), expected.at(i).second);
            QCOMPARE(groups.at(i)->id(), i + 1);
        }
        QCOMPARE(Group::inbox(), groups.at(0));
        QCOMPARE(Group::wasteBasket(), groups.at(1));
        QCOMPARE(Group::outbox(), groups.at(2));
        QCOMPARE(Group::drafts(), groups.at(3));
        QCOMPARE(Group::sentMail(), groups.at(4));
        QCOMPARE(Group::sentNews(), groups.at(5));
        QCOMPARE(Group::junkFolder(), groups.at(6));
        QCOMPARE(Group::highestGroupId(), 7);
        // The three lines are name, type and account id, with 0 for no account. They are there
        // before any catalogue has been written, because making a group writes its own file.
        QCOMPARE(readFileBytes(groupsDirectory() + QStringLiteral("/1/Group")),
                 QByteArray("Inbox\n1\n0\n"));
        QCOMPARE(readFileBytes(groupsDirectory() + QStringLiteral("/7/Group")),
                 QByteArray("Junk\n74\n0\n"));

        // The first flush writes the catalogue: in registry order, the
        // built-in settings of each type in its line.
        QVERIFY(writeGroupsIndex());
        QVERIFY(!Group::isCatalogueDirty());
        const QByteArray written = readFileBytes(cataloguePath());
        // The leading 7 is the highest id in use, not a count of lines; the two merely agree here.
        // Other tests below put 9 above seven groups and get 9 back as the highest id.
        QVERIFY(written.startsWith("7\nInbox\tG1\tT1\t"));
        QVERIFY(written.endsWith("\nend\n"));

        // A second start reads it back and sorts it in tree order.
        QVERIFY(readGroupsIndex(false));
        // The file still lists the groups in order of creation; loading sorts them. Among these
        // top-level folders the order follows the type number: 1, 17, 25, 26, 33, 49, 74.
        QCOMPARE(registryNames(),
                 QStringList({QStringLiteral("Inbox"), QStringLiteral("Outbox"),
                              QStringLiteral("Sent mail"), QStringLiteral("Sent news"),
                              QStringLiteral("Waste basket"), QStringLiteral("Drafts"),
                              QStringLiteral("Junk")}));
        QCOMPARE(catalogueSnapshot(), defaultLines);
        // Sorting on load does not count as a change, so a start that alters nothing else causes
        // no write.
        QVERIFY(!Group::isCatalogueDirty());
        // The backup is the file as it was read, byte for byte, and so still in the unsorted
        // order.
        QCOMPARE(readFileBytes(backupPath()), written);
    }

    void catalogueLineGoldenBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QByteArray>("line");

        // The fields shared by all rows; they must match the numbers given to the constructor in
        // the test, where the flags appear as 0x1002, which is 4098 here.
        const QByteArray middle = "\tG5\tT65\tN10\tL3\tU2\tH12\tA0\tE7\tM1\tF4098\tP2\tI0\tX4";
        QTest::newRow("plain") << QStringLiteral("Lists") << QStringLiteral("SFD")
                               << QStringLiteral("/snd/new.wav") << QStringLiteral("Work")
                               << QString()
                               << QByteArray("Lists" + middle
                                             + "\tCSFD\tOd\tRF\tD3600\tS\"/snd/new.wav\""
                                               "\tZ\"Work\"\tt\"\"");
        // Sound and extra text have their own escaping whatever the name holds, so this line gets
        // no "e1". The inner quotes of the signature stay bare, and the reader must not take the
        // first of them for the end of the field.
        QTest::newRow("backslash in sound doubled, quote in signature kept")
                << QStringLiteral("Lists") << QString() << QStringLiteral("C:\\snd\\a.wav")
                << QStringLiteral("my \"best\" one") << QStringLiteral("a\tb\nc")
                << QByteArray("Lists" + middle
                              + "\tC\tOd\tRF\tD3600\tS\"C:\\\\snd\\\\a.wav\""
                                "\tZ\"my \"best\" one\"\tt\"a\\tb\\nc\"");
        // Without "e1" at the end of the line a backslash in the name stands for itself. A reader
        // that always undid escapes would turn the "\n" in "Old\name" into a line feed.
        QTest::newRow("backslash in name stays as it always was")
                << QStringLiteral("Old\\name") << QStringLiteral("SFD") << QString() << QString()
                << QString()
                << QByteArray("Old\\name" + middle + "\tCSFD\tOd\tRF\tD3600\tS\"\"\tZ\"\"\tt\"\"");
        // A TAB or line feed would split the line, so the name is escaped, its own backslash
        // doubled, and "e1" added to tell the reader to undo it. The "G99" in the name thus stays
        // text and the id stays 5.
        QTest::newRow("TAB and LF in name escaped and marked")
                << QStringLiteral("a\\b\tG99\nend") << QStringLiteral("SFD") << QString()
                << QString() << QString()
                << QByteArray("a\\\\b\\tG99\\nend" + middle
                              + "\tCSFD\tOd\tRF\tD3600\tS\"\"\tZ\"\"\tt\"\"\te1");
        // One mark covers name and columns together: the CR is in the columns only, yet the
        // backslash in the name "x\y" has to be doubled too, or the reader would undo an escape
        // that was never made.
        QTest::newRow("CR in columns escapes the whole line's text fields")
                << QStringLiteral("x\\y") << QStringLiteral("S\rF") << QString() << QString()
                << QString()
                << QByteArray("x\\\\y" + middle
                              + "\tCS\\rF\tOd\tRF\tD3600\tS\"\"\tZ\"\"\tt\"\"\te1");
    }

    // Checks both directions against the same bytes: the line made from a group, and the group
    // made from that line. Changing the format on one side only fails here.
    void catalogueLineGoldenBytes()
    {
        QFETCH(QString, name);
        QFETCH(QString, columns);
        QFETCH(QString, sound);
        QFETCH(QString, signature);
        QFETCH(QString, extra);
        QFETCH(QByteArray, line);

        // The numbers are type 65, id 5, 10 messages, 2 unread, highest article 12, no account,
        // lowest article 3, 7 tidy days, 1 flagged, the flags, parent 2 and tidy target 4. Unlike
        // values such as 3, 10 and 12 show when two fields are swapped.
        const Group *group = new Group(name, 65, 5, 10, 2, 12, nullptr, 3, 7, 1, 0x1002u, 2,
                                       nullptr, 4, columns, sound, QStringLiteral("d"), signature,
                                       QStringLiteral("F"), 3600, extra);
        QCOMPARE(catalogueLine(group).toUtf8(), line);

        // And the reader gives back every field unchanged.
        Group::clearRegistry();
        QVERIFY(writeFileBytes(cataloguePath(), "5\n" + line + "\nend\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        const Group *read = Group::byId(5);
        QVERIFY(read);
        QCOMPARE(read->name(), name);
        QCOMPARE(read->storedColumns(), columns);
        QCOMPARE(read->arrivalSound(), sound);
        QCOMPARE(read->signatureName(), signature);
        QCOMPARE(read->extraText(), extra);
        QCOMPARE(read->storedSortOrder(), QStringLiteral("d"));
        QCOMPARE(read->grouping(), QStringLiteral("F"));
        QCOMPARE(read->type(), 65);
        QCOMPARE(read->messageCount(), 10);
        QCOMPARE(read->lowestArticle(), 3);
        QCOMPARE(read->unreadCount(), 2);
        QCOMPARE(read->highestArticle(), 12);
        QCOMPARE(read->tidyDays(), 7);
        QCOMPARE(read->flaggedCount(), 1);
        QCOMPARE(read->flags(), 0x1002u);
        // Groups 2 and 4 have no line in this catalogue, yet the reader must keep both numbers as
        // they stand.
        QCOMPARE(read->parentId(), 2);
        QCOMPARE(read->tidyTargetId(), 4);
        QCOMPARE(read->deadlineSeconds(), 3600);
        QCOMPARE(catalogueLine(read).toUtf8(), line);
    }

    void hostileNameCannotForgeFieldsOrLines()
    {
        QVERIFY(readGroupsIndex(false));
        // A folder name as a server might send it, built to look like the
        // rest of a line, a new group line and the end of the file.
        const QString hostile = QStringLiteral("x\tT1\tG1\tF128\r\nend\nInbox\tG1\tT1");
        // The short constructor takes the next free id and enters the group in the registry, so
        // the flush below includes it without further calls.
        Group *group = new Group(hostile, 2, nullptr);
        const int id = group->id();
        // The columns get the same treatment as the name: "T33" after a TAB would otherwise read
        // as the waste basket's type.
        group->setColumns(QStringLiteral("SF\tT33"));
        QVERIFY(writeGroupsIndex());
        const QByteArray file = readFileBytes(cataloguePath());
        // One line for the number, eight for the groups (seven defaults and this one) and one for
        // "end". A line feed let through from the name would raise the count above ten.
        QCOMPARE(file.count('\n'), 1 + 8 + 1);
        QVERIFY(!file.contains('\r'));

        QVERIFY(readGroupsIndex(false));
        QCOMPARE(Group::registry().size(), 8);
        const Group *read = Group::byId(id);
        QVERIFY(read);
        QCOMPARE(read->name(), hostile);
        QCOMPARE(read->type(), 2);
        // The "F128" inside the name must not have reached the flags.
        QCOMPARE(read->flags() & Group::NeedsRepair, 0u);
        QCOMPARE(read->storedColumns(), QStringLiteral("SF\tT33"));
        QCOMPARE(Group::inbox()->id(), 1);

        // Its recovery file keeps the type and account lines its own.
        QCOMPARE(readFileBytes(read->groupFilePath()),
                 QByteArray("x\tT1\tG1\tF128  end Inbox\tG1\tT1\n2\n0\n"));
    }

    void reloadKeepsEveryGroup()
    {
        QVERIFY(readGroupsIndex(false));
        // The account has to exist while the catalogue is read, because the reader looks up the
        // account id of an IMAP line among the live accounts and makes the group a plain folder
        // when it finds none.
        Account account(41, Account::OnlineImap);
        // With this delimiter "INBOX/Lists" splits into parent and child, which
        // reparentImapFolders() needs below.
        account.setHierarchyDelimiter(QStringLiteral("/"));
        Group *folder = new Group(QStringLiteral("Projects"), 65, nullptr);
        Group *child = new Group(QStringLiteral("Alpha"), 65, folder);
        child->setArrivalSound(QStringLiteral("C:\\sounds\\ding.wav"));
        child->setSignatureName(QStringLiteral("He said \"hi\""));
        child->setExtraText(QStringLiteral("two\nlines"));
        child->setCounts(12, 3, 1);
        child->setHighestArticle(40);
        child->setLowestArticle(5);
        // Asked for as type 81, but the name INBOX makes it an 80, and it must be looked up under
        // 80 after the reload.
        Group *imap = Group::findOrCreate(QStringLiteral("INBOX"), 81, &account, true, false);
        QCOMPARE(imap->type(), 80);
        Group *imapChild
                = Group::findOrCreate(QStringLiteral("INBOX/Lists"), 81, &account, true, false);
        // The number is above the largest int, so it wraps: 3000000000 - 4294967296 = -1294967296.
        // That signed form is what the IMAP file holds, and the cast to quint32 after the reload
        // gives 3000000000 back.
        imap->setImapUidValidity(int(3000000000u));
        imap->setImapCounter(77);
        reparentImapFolders(false);
        QCOMPARE(imapChild->parentId(), imap->id());
        // Loading sorts, so the registry has to be sorted before the snapshot, or the two would
        // differ in order alone.
        Group::sortRegistry();
        const QByteArray before = catalogueSnapshot();
        QVERIFY(writeGroupsIndex());
        QCOMPARE(readFileBytes(imap->imapPath()), QByteArray("-1294967296\n77\n"));

        QVERIFY(readGroupsIndex(false));
        QCOMPARE(catalogueSnapshot(), before);
        const Group *readImap = Group::find(QStringLiteral("INBOX"), 80);
        QVERIFY(readImap);
        QCOMPARE(quint32(readImap->imapUidValidity()), 3000000000u);
        QCOMPARE(readImap->imapLastUid(), 77);
        QVERIFY(!Group::isCatalogueDirty());
    }

    // A catalogue is cut off when its "end" line is missing. The backup from the last complete
    // reading is then used, without a message box.
    void cutOffCatalogueGivesWayToBackup()
    {
        QVERIFY(writeFileBytes(cataloguePath(),
                               "9\n" + defaultLines + plainLine("Kept", 8, 65) + "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false)); // makes the backup
        QVERIFY(QFile::exists(backupPath()));

        // The next write was cut off after a new group's line.
        QVERIFY(writeFileBytes(cataloguePath(),
                               "10\n" + defaultLines + plainLine("Kept", 8, 65)
                                       + plainLine("Newer", 9, 65)));
        MessageBoxRecorder boxes;
        QVERIFY(readGroupsIndex(false));
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(Group::find(QStringLiteral("Kept"), 65));
        QVERIFY(!Group::find(QStringLiteral("Newer"), 65));
        // Seven defaults and "Kept". "Newer" stood only in the cut-off file and is given up,
        // although its own line was complete.
        QCOMPARE(Group::registry().size(), 8);

        // When the backup is cut off too, its complete lines stay.
        QVERIFY(writeFileBytes(backupPath(),
                               "9\n" + defaultLines + plainLine("Kept", 8, 65) + "Half\tG"));
        QVERIFY(readGroupsIndex(false));
        QVERIFY(Group::find(QStringLiteral("Kept"), 65));
        // The half line "Half\tG" makes no group, so the number is the same as before.
        QCOMPARE(Group::registry().size(), 8);
    }

    void cutOffCatalogueWithoutBackupKeepsItsLines()
    {
        // Without a backup, starting from the defaults would let the next
        // flush overwrite every group the cut-off file still names.
        QVERIFY(writeFileBytes(cataloguePath(),
                               "9\n" + defaultLines + plainLine("Kept", 8, 65) + "Ne",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        QVERIFY(Group::find(QStringLiteral("Kept"), 65));
        QCOMPARE(Group::registry().size(), 8);
        // The 9 comes from the first line, as the highest id among the lines is 8. Keeping it
        // prevents a new group from taking the number of the one whose line was lost.
        QCOMPARE(Group::highestGroupId(), 9);
        // A cut-off file must not become the backup, which would then pass for a complete state at
        // the next start.
        QVERIFY(!QFile::exists(backupPath()));
    }

    void onlyTheFirstNumberIsDamaged()
    {
        QVERIFY(writeFileBytes(cataloguePath(), "9\n" + defaultLines + "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        // Only the start of the number line is left, with no line end and no groups, so there is
        // nothing in the file itself to keep.
        QVERIFY(writeFileBytes(cataloguePath(), "12"));
        QVERIFY(readGroupsIndex(false));
        QCOMPARE(Group::registry().size(), 7);
        // The highest id is the backup's 9, not the 12 read from the damaged file.
        QCOMPARE(Group::highestGroupId(), 9);
    }

    // "Five" has five fields and is dropped. "Six" differs only by its id and a TAB at the end,
    // which opens an empty sixth field, and that is enough; the fields it lacks do not stop it
    // from loading.
    void linesNeedSixFields()
    {
        QVERIFY(writeFileBytes(cataloguePath(),
                               "9\n" + defaultLines
                                       + "Five\tG8\tT65\tN0\tL0\n"
                                         "Six\tG9\tT65\tN0\tL0\t\nend\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        QVERIFY(!Group::find(QStringLiteral("Five"), 65));
        const Group *six = Group::find(QStringLiteral("Six"), 65);
        QVERIFY(six);
        QCOMPARE(six->id(), 9);
    }

    // The change to a plain folder happens in memory only. The file keeps T81 and A41, so reading
    // it again once the account exists brings the IMAP group back; a flush in between would have
    // saved the folder instead.
    void imapLineWithoutItsAccountBecomesAFolder()
    {
        const QByteArray line = "Lists\tG8\tT81\tN0\tL0\tU0\tH0\tA41\tE0\tM0\tF4098\tP0\tI0\tX0"
                                "\tC\tO\tR\tD0\tS\"\"\tZ\"\"\tt\"\"\n";
        QVERIFY(writeFileBytes(cataloguePath(), "8\n" + defaultLines + line + "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        QCOMPARE(Group::byId(8)->type(), 65);
        QCOMPARE(Group::byId(8)->accountId(), 0);

        Account account(41, Account::OnlineImap);
        QVERIFY(readGroupsIndex(true));
        QCOMPARE(Group::byId(8)->type(), 81);
        QCOMPARE(Group::byId(8)->accountId(), 41);
    }

    // The highest id is the larger of the first number and the ids in the lines: 10 and 12 give
    // 12, so the next group gets 13. Trusting the first number alone would hand out 12 a second
    // time later on.
    void newIdsContinueAfterTheHighestSeen()
    {
        QVERIFY(writeFileBytes(cataloguePath(),
                               "10\n" + defaultLines + plainLine("Twelve", 12, 65) + "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        QCOMPARE(Group::highestGroupId(), 12);
        QCOMPARE((new Group(QStringLiteral("Next"), 65, nullptr))->id(), 13);
    }

    // G0 means that the group has no id yet. It is then made like a new one, with the next id
    // after 7 and the defaults of its type.
    void lineWithoutIdMakesANewGroup()
    {
        QVERIFY(writeFileBytes(cataloguePath(),
                               "7\n" + defaultLines
                                       + "Fresh\tG0\tT97\tN0\tL0\tU0\tH0\tA0\tE99\tM0\tF0\tP0\n"
                                         "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        const Group *fresh = Group::find(QStringLiteral("Fresh"), 97);
        QVERIFY(fresh);
        QCOMPARE(fresh->id(), 8);
        // The line says F0 and E99, but neither value is taken over: flags and tidy days are those
        // of a new newsgroup.
        QCOMPARE(fresh->flags(), 0x1u); // the newsgroup defaults
        QCOMPARE(fresh->tidyDays(), 14);
        // The group file is written as for any new group, so this one too could be found again
        // without the catalogue.
        QCOMPARE(readFileBytes(fresh->groupFilePath()), QByteArray("Fresh\n97\n0\n"));
    }

    // The first line of a special type gets the slot. Junk, id 7, keeps it, and the later line
    // with type 74 is turned into a plain folder, type 65, after one message box, so none of its
    // data is lost.
    void duplicateSpecialLineBecomesAFolder()
    {
        MessageBoxRecorder boxes;
        QVERIFY(writeFileBytes(cataloguePath(),
                               "8\n" + defaultLines + plainLine("Other junk", 8, 74) + "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        QCOMPARE(boxes.texts(),
                 QStringList(
                         QStringLiteral("There is more than one group defined as a junk folder")));
        QCOMPARE(Group::byId(8)->type(), 65);
        QCOMPARE(Group::junkFolder()->id(), 7);
    }

    // 10 lies below 11, 11 below 12 and 12 below 10, a loop of three. Group 9 is its own parent,
    // and 8 hangs below the loop without being part of it.
    void parentLoopsAreCutOnLoad()
    {
        QVERIFY(writeFileBytes(cataloguePath(),
                               "12\n" + defaultLines + plainLine("A", 10, 65, 11)
                                       + plainLine("B", 11, 65, 12) + plainLine("C", 12, 65, 10)
                                       + plainLine("Self", 9, 65, 9) + plainLine("Below", 8, 65, 11)
                                       + "end\n",
                               MissingDirectories::Create));
        QVERIFY(readGroupsIndex(false));
        QCOMPARE(Group::byId(9)->parentId(), 0);
        int cut = 0;
        for (Group *group : Group::registry()) {
            QVERIFY2(!group->isDescendantOf(group), qPrintable(group->name()));
            // Counts cuts among 10, 11 and 12 only. One cut opens the loop, and the other two must
            // keep their parents, so the count has to be exactly 1.
            if (group->id() >= 10 && group->parentId() == 0)
                ++cut;
        }
        QCOMPARE(cut, 1);
        // The registry came out in a tree order: every group after its parent.
        const QList<Group *> groups = Group::registry();
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (Group *parent = Group::byId(groups.at(i)->parentId()))
                QVERIFY(groups.indexOf(parent) < i);
        }
        // The file still holds the loop, so the new parents have to be marked for saving.
        QVERIFY(Group::isCatalogueDirty());
    }

    // A catalogue that exists but cannot be read must stop the start. Going on with the default
    // folders would let the next flush replace the real one.
    void unreadableCatalogueEndsTheStart()
    {
        QVERIFY(QDir().mkpath(cataloguePath())); // a directory cannot be read as a file
        MessageBoxRecorder boxes;
        QVERIFY(!readGroupsIndex(false));
        QCOMPARE(boxes.texts(), QStringList(QStringLiteral("Unable to read groups file")));
    }

    void failedWriteKeepsTheCatalogueAndTheMark_data()
    {
        QTest::addColumn<FailingFileOperations::Operation>("operation");
        QTest::addColumn<QStringList>("messages");
        const QStringList shown{QStringLiteral("Unable to write groups file")};
        QTest::newRow("open") << FailingFileOperations::Open << shown;
        QTest::newRow("write") << FailingFileOperations::Write << shown;
        QTest::newRow("sync") << FailingFileOperations::Sync << shown;
        // When the rename fails, the return value and the mark that stays set are the only signs:
        // no box is shown.
        QTest::newRow("rename") << FailingFileOperations::Rename << QStringList();
    }

    void failedWriteKeepsTheCatalogueAndTheMark()
    {
        QFETCH(FailingFileOperations::Operation, operation);
        QFETCH(QStringList, messages);

        QVERIFY(readGroupsIndex(false));
        QVERIFY(writeGroupsIndex());
        const QByteArray old = readFileBytes(cataloguePath());
        // An unsaved group sets the mark; without it writeGroupsIndex() would return before it
        // touched a file.
        new Group(QStringLiteral("Unsaved"), 65, nullptr);
        QVERIFY(Group::isCatalogueDirty());

        MessageBoxRecorder boxes;
        FailingFileOperations failing(operation, ENOSPC);
        // Limits the failure to the catalogue, so that other files written by the same flush do
        // not add boxes of their own.
        failing.setPathFilter("Groups/Index");
        FileOperations::setCurrent(&failing);
        // The result is kept and checked later, because a failing QVERIFY leaves the function at
        // once, with the failing operations still installed.
        const bool written = writeGroupsIndex();
        FileOperations::setCurrent(nullptr);

        QVERIFY(!written);
        // Proves that the planned failure was met; otherwise the checks below would say nothing
        // about this row's step.
        QVERIFY(failing.failures() > 0);
        QVERIFY(Group::isCatalogueDirty());
        QCOMPARE(readFileBytes(cataloguePath()), old);
        // The new content goes to "Index~" first and replaces the catalogue by a rename, which is
        // why the old bytes survive. The half-written file must be cleared away.
        QVERIFY(!QFile::exists(cataloguePath() + QLatin1Char('~')));
        QCOMPARE(boxes.texts(), messages);

        // The next flush succeeds and clears the mark.
        QVERIFY(writeGroupsIndex());
        QVERIFY(!Group::isCatalogueDirty());
        QVERIFY(readFileBytes(cataloguePath()).contains("Unsaved\tG8"));
    }

    // Any open would fail here, so a result of true together with no calls shows that an unmarked
    // catalogue is left alone.
    void cleanCatalogueIsNotRewritten()
    {
        QVERIFY(readGroupsIndex(false));
        QVERIFY(writeGroupsIndex());
        FailingFileOperations failing(FailingFileOperations::Open, EIO);
        FileOperations::setCurrent(&failing);
        const bool written = writeGroupsIndex();
        FileOperations::setCurrent(nullptr);
        QVERIFY(written);
        QCOMPARE(failing.calls(), 0);
    }

    // The IMAP numbers of a group live in a file of their own, which is written during the same
    // flush but decided on separately from the catalogue.
    void imapDetailsAreWrittenOnlyWhenChanged()
    {
        QVERIFY(readGroupsIndex(false));
        Account account(42, Account::OnlineImap);
        Group *imap = Group::findOrCreate(QStringLiteral("Work"), 81, &account, true, false);
        imap->setImapUidValidity(5);
        imap->setImapCounter(10);
        QVERIFY(writeGroupsIndex());
        QCOMPARE(readFileBytes(imap->imapPath()), QByteArray("5\n10\n"));

        // Counts changed, IMAP numbers did not: only the catalogue is written.
        imap->setCounts(3, 1, 0);
        FailingFileOperations failing(FailingFileOperations::Open, EIO);
        failing.setPathFilter("/IMAP");
        FileOperations::setCurrent(&failing);
        QVERIFY(writeGroupsIndex());
        // With the filter set, calls for the IMAP file are the ones counted, so 0 means that the
        // flush did not try to open it.
        QCOMPARE(failing.calls(), 0);

        // A new UID must reach the file; when it cannot, the box says so
        // and the catalogue itself still counts as written.
        MessageBoxRecorder boxes;
        imap->setImapCounter(11);
        QVERIFY(writeGroupsIndex());
        FileOperations::setCurrent(nullptr);
        QCOMPARE(boxes.texts(), QStringList(QStringLiteral("Unable to write IMAP details")));
        QVERIFY(!Group::isCatalogueDirty());
        // The same 11 again, while the file still holds 10. The failed attempt must not have
        // counted as written, or this flush would skip the file.
        imap->setImapCounter(11);
        QVERIFY(writeGroupsIndex());
        QCOMPARE(readFileBytes(imap->imapPath()), QByteArray("5\n11\n"));
    }

    // The group file serves for recovery only, so failing to write it shows a box but leaves a
    // usable group in the registry. writeGroupFile() can then be called again to make up for it.
    void unwritableGroupFileStillMakesTheGroup()
    {
        QVERIFY(readGroupsIndex(false));
        MessageBoxRecorder boxes;
        FailingFileOperations failing(FailingFileOperations::Open, EIO);
        failing.setPathFilter("/Group");
        FileOperations::setCurrent(&failing);
        Group *group = new Group(QStringLiteral("No file"), 65, nullptr);
        FileOperations::setCurrent(nullptr);
        QCOMPARE(boxes.texts(),
                 QStringList(QStringLiteral("Unable to write group details to group")));
        QCOMPARE(Group::byId(group->id()), group);
        QVERIFY(!QFile::exists(group->groupFilePath()));
        QVERIFY(group->writeGroupFile());
        QCOMPARE(readFileBytes(group->groupFilePath()), QByteArray("No file\n65\n0\n"));
    }

    // The whole store loader must come through the same reading, and so end with the seven default
    // folders on an empty store.
    void storeLoaderReadsTheCatalogue()
    {
        QVERIFY(loadMessageStore());
        QCOMPARE(Group::registry().size(), 7);
        QVERIFY(Group::inbox());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included after it.
QUILLOMAR_TEST_MAIN(TestGroupCatalogue)
#include "tst_GroupCatalogue.moc"
