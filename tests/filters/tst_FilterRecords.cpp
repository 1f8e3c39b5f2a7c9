/*
 * Exercises the filter registry through its public functions, from construction of a filter to the
 * sentence that describes it. Qt Test runs initTestCase() once and init() before every test
 * function and data row, so each case starts with no filters, highest id 0, a clear dirty flag and
 * no Filters file. The cases share that global state, and building a Filter with an id or a folder
 * is itself what enters it in the list. Filters a case leaves behind are deleted by the next
 * init().
 */
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/FilterTables.h"
#include "filters/Filters.h"
#include "store/Group.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Filter records: registration with its id and ordering rules, the list's
// look-ups, the keyword tables and the sentences that describe filters.

class tst_FilterRecords : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // Filled by the callbacks set in initTestCase(). The pointers are borrowed and may outlive
    // their filters, so compare addresses but don't dereference old entries.
    QList<Filter *> m_added;
    QList<Filter *> m_removed;

    static QString filtersPath() { return configDirectory() + QStringLiteral("/Filters"); }

    // The three empty lists are clauses, actions and open-group ids. Callers may drop the returned
    // pointer, since the constructor has already listed the filter. An id of 0 asks for the next
    // free one, and an ordering of 0 leaves the place to the registry.
    static Filter *plainFilter(int id, const QString &name, int ordering = 0)
    {
        return new Filter(id, name, 0, 0, 0, 0, 0, ordering, {}, {}, {}, 0, QString());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        FilterServices services;
        // Both callbacks capture this and stay installed between cases, which is why init()
        // empties the lists rather than installing them anew.
        services.filterAdded = [this](Filter *f) { m_added.append(f); };
        services.filterRemoved = [this](Filter *f) { m_removed.append(f); };
        setFilterServices(services);
    }

    void init()
    {
        QVERIFY(startFreshStore());
        // Filters go first: whatever their removal does to the dirty flag, the file or the two
        // recorders is wiped by the steps that follow.
        deleteAllFilters();
        setHighestFilterId(0);
        setFiltersDirty(false);
        QFile::remove(filtersPath());
        m_added.clear();
        m_removed.clear();
    }

    void newFilterTakesNextIdAndReachesFileAtOnce()
    {
        // Deleting filter 9 must not give its id back: the highest id stays 9, so the next filter
        // asked for with id 0 becomes 10.
        delete plainFilter(9, QStringLiteral("nine"));
        setFiltersDirty(false);
        QFile::remove(filtersPath());
        Filter *fresh = plainFilter(0, QStringLiteral("fresh"));
        QCOMPARE(fresh->id(), 10);
        QVERIFY(QFile::exists(filtersPath()));
        QVERIFY(!filtersDirty());
        QCOMPARE(m_added.constLast(), fresh);

        // With the file gone again, its absence below shows that a filter bringing its own id only
        // sets the dirty flag, while one with a newly assigned id is written at once. Id 12 also
        // lifts the highest id from 10 to 12.
        QFile::remove(filtersPath());
        Filter *stored = plainFilter(12, QStringLiteral("stored"));
        QCOMPARE(highestFilterId(), 12);
        QVERIFY(!QFile::exists(filtersPath()));
        QVERIFY(filtersDirty());
        delete fresh;
        delete stored;
    }

    void orderingClashMovesToNextFree()
    {
        // Orderings 5 and 6 are taken, so the third filter, asking for 5, passes over both and
        // lands on 7. The fourth asks for none and must end up last.
        plainFilter(1, QStringLiteral("a"), 5);
        plainFilter(2, QStringLiteral("b"), 6);
        Filter *c = plainFilter(3, QStringLiteral("c"), 5);
        QCOMPARE(c->ordering(), 7);
        Filter *d = plainFilter(4, QStringLiteral("d"), 0);
        QCOMPARE(d->ordering(), highestFilterOrdering());
        QVERIFY(d->ordering() > 7);
    }

    // The body field of a search: quoted phrases pair up quote by quote,
    // the rest splits into words at blanks, a lone quote stays in its word.
    void searchBodyClauses_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("words") << u"cheap  pills "_s << QStringList{u"cheap"_s, u"pills"_s};
        QTest::newRow("one phrase") << u"\"dear friend\""_s
                                    << QStringList{u"dear friend"_s};
        // Phrases come out before loose words, so b moves to the end although it stands between a
        // and c.
        QTest::newRow("two phrases and a word")
                << u"\"a\" b \"c\""_s << QStringList{u"a"_s, u"c"_s, u"b"_s};
        QTest::newRow("phrases side by side")
                << u"\"one two\"\"three\""_s << QStringList{u"one two"_s, u"three"_s};
        QTest::newRow("empty pair asks for nothing")
                << u"x \"\" y"_s << QStringList{u"x"_s, u"y"_s};
        QTest::newRow("lone quote kept in its word")
                << u"it\"s here"_s << QStringList{u"it\"s"_s, u"here"_s};
        QTest::newRow("third quote left over")
                << u"\"a b\" c\"d"_s << QStringList{u"a b"_s, u"c\"d"_s};
    }
    void searchBodyClauses()
    {
        QFETCH(QString, words);
        QFETCH(QStringList, values);
        // Only the fourth string, the body words, is set, so every clause found must come from it.
        // Operator 1 is "contains" and conjunction 1 is "AND".
        const Filter search(QString(), QString(), QString(), words, 0, 0, 1, 1, 1, 1);
        QStringList found;
        for (const FilterClause &clause : search.criteria()) {
            QCOMPARE(clause.field, QStringLiteral("Body"));
            QCOMPARE(clause.op, 1);
            QCOMPARE(clause.conjunction, 1);
            found.append(clause.value);
        }
        QCOMPARE(found, values);
    }

    void searchFilterStaysOutOfList()
    {
        plainFilter(1, QStringLiteral("listed"));
        // Registering the listed filter set the flag, so it is cleared here; otherwise the last
        // check could not tell whether the search filter touched it.
        setFiltersDirty(false);
        const int ordering = highestFilterOrdering();
        auto *search = new Filter(QStringLiteral("ann"), QString(), QString(), QString(), 0, 0, 1,
                                  1, 1, 1);
        QCOMPARE(search->id(), -1);
        QCOMPARE(search->ordering(), 0);
        QCOMPARE(highestFilterOrdering(), ordering);
        QCOMPARE(filterList().size(), 1);
        delete search;
        QCOMPARE(filterList().size(), 1);
        QVERIFY(!filtersDirty());
    }

    void lookUps()
    {
        plainFilter(1, QStringLiteral("Work"));
        // A nameless filter is listed too, but filterNames() skips it: three filters, two names.
        plainFilter(2, QString());
        plainFilter(3, QStringLiteral("Lists"));
        QVERIFY(!findFilter(QStringLiteral("work")));
        QCOMPARE(findFilter(QStringLiteral("Work"))->id(), 1);
        QCOMPARE(findFilterById(3)->name(), QStringLiteral("Lists"));
        QCOMPARE(filterNames(), (QStringList{QStringLiteral("Work"), QStringLiteral("Lists")}));
    }

    void mailingListFilter()
    {
        Group *folder = Group::findOrCreate(QStringLiteral("List"), Group::MailingListType,
                                            nullptr, true, false);
        QVERIFY(folder);
        // This constructor turns the folder into an action of kind 4, "move message", whose
        // argument is the group id as text. That argument is how filterReferencingGroup() finds
        // the filter. Like a newly numbered filter, it is saved at once.
        Filter *f = new Filter(QStringLiteral("List"),
                               {FilterClause{1, QStringLiteral("Mailing-List"), 1,
                                             QStringLiteral("list@example.org")}},
                               folder);
        QCOMPARE(f->actions().size(), 1);
        QCOMPARE(f->actions().at(0).kind, 4);
        QCOMPARE(f->actions().at(0).arguments, QStringList{QString::number(folder->id())});
        QCOMPARE(f->flags(), 0x6u);
        QVERIFY(QFile::exists(filtersPath()));
        QCOMPARE(filterReferencingGroup(folder), f);
    }

    void tables()
    {
        // Codes count from 1, so 0 and 26 yield empty text. The description lists count from 0:
        // action code 25 sits at index 24.
        QCOMPARE(filterOperatorSymbol(0), QString());
        QCOMPARE(filterActionName(26), QString());
        QCOMPARE(filterActionName(25), QStringLiteral("Bounce"));
        QCOMPARE(filterOperatorSymbol(9), QStringLiteral("~="));
        QCOMPARE(filterActionDescriptions().at(24), QStringLiteral("Bounce to"));
        QCOMPARE(filterActionDescriptions().at(1), QStringLiteral("Delete message"));
        QCOMPARE(filterActionDescriptions().size(), 25);
        QCOMPARE(filterOperatorDescriptions().size(), 10);
        QCOMPARE(filterOperatorCode(QStringLiteral(">=")), 8);
        QCOMPARE(filterExpiryCode(QStringLiteral("never")), 0);
        QCOMPARE(filterIntervalCode(QStringLiteral("Months")), 3);
        QCOMPARE(filterConjunctionDescription(2), QStringLiteral("    OR"));
    }

    void clauseDescriptions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("conjunction");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first from contains")
                << "From" << 1 << 1 << "joe" << true << "Match if 'From' contains 'joe'";
        // Both field name and value are translated: the header shows as 'Flags' and the letters rF
        // become words. The blanks before OR belong to the result.
        QTest::newRow("later or flags")
                << "X-Tovrel-Flags" << 2 << 3 << "rF" << false
                << "    OR 'Flags' is equal to 'Not read, Flagged'";
        QTest::newRow("lower-case account field stays an id")
                << "account" << 1 << 3 << "1" << false << "  AND 'account' is equal to '1'";
        QTest::newRow("deleted account shows id")
                << "Account" << 1 << 3 << "999" << true << "Match if 'Account' is equal to '999'";
        // There are ten operators, so 11 is out of range and empties the whole sentence, not just
        // the operator.
        QTest::newRow("unknown operator") << "From" << 1 << 11 << "x" << true << "";
        QTest::newRow("regular expression")
                << "Subject" << 1 << 10 << "^Re" << true
                << "Match if 'Subject' does not match regular expression '^Re'";
    }

    void clauseDescriptions()
    {
        QFETCH(QString, field);
        QFETCH(int, conjunction);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(bool, first);
        QFETCH(QString, expected);
        QCOMPARE(filterClauseDescription(FilterClause{conjunction, field, op, value}, first),
                 expected);
    }

    void filterDescriptions()
    {
        // The group must exist before the description is asked for, because the action stores only
        // its id and the name is looked up from that.
        Group *work = new Group(QStringLiteral("Work"), Group::FolderType, nullptr);
        const QString workId = QString::number(work->id());
        Filter *f = new Filter(
                1, QStringLiteral("f"), 0, 0, 0, 0, 0, 0,
                {FilterClause{1, QStringLiteral("From"), 1, QStringLiteral("joe")},
                 FilterClause{1, QStringLiteral("Subject"), 1, QStringLiteral("report")}},
                {FilterAction{4, {workId}}, FilterAction{10, {}}}, {}, 0, QString());
        // Joined into one sentence, the clauses lose the padding before AND, and actions start in
        // lower case after "If matched,".
        QCOMPARE(f->description(),
                 QStringLiteral("Match if 'From' contains 'joe' AND 'Subject' contains "
                                "'report'. If matched, move message to 'Work', mark message as "
                                "read"));

        // Without clauses the "Match if" part disappears and the first action takes the capital
        // letter. The colour is a decimal number: 16711680 is 255 × 65536, shown as 'Red'.
        Filter *actionsOnly = new Filter(2, QStringLiteral("g"), 0, 0, 0, 0, 0, 0, {},
                                         {FilterAction{14, {}}, FilterAction{16, {QStringLiteral("16711680")}}},
                                         {}, 0, QString());
        QCOMPARE(actionsOnly->description(), QStringLiteral("Flag message, colour message 'Red'"));

        Filter *empty = new Filter(3, QStringLiteral("h"), 0, 0, 0, 0, 0, 0, {}, {}, {}, 0, QString());
        QCOMPARE(empty->description(), QString());

        // An unknown group id empties the text, unlike an unknown account in a clause, which shows
        // its number.
        QCOMPARE(filterActionDescription(FilterAction{4, {QStringLiteral("99999")}}), QString());
        QCOMPARE(filterActionDescription(FilterAction{16, {QStringLiteral("1193046")}}),
                 QStringLiteral("Colour message 'Custom'"));
        QCOMPARE(filterActionDescription(FilterAction{23, {QStringLiteral("a@b.org")}}),
                 QStringLiteral("Forward to 'a@b.org'"));
    }

    void referencesOfAccountsAndGroups()
    {
        Group *folder = new Group(QStringLiteral("Named"), Group::FolderType, nullptr);
        Group *open = new Group(QStringLiteral("Opened"), Group::FolderType, nullptr);
        // Here the group is named by a clause rather than an action, and the lower-case field name
        // still counts as a reference.
        Filter *f = new Filter(1, QStringLiteral("f"), 0, 0, 0, 0, 0, 0,
                               {FilterClause{1, QStringLiteral("group"), 5,
                                             QString::number(folder->id())}},
                               {}, {open->id()}, 0, QString());
        QCOMPARE(filterReferencingGroup(folder), f);
        // The open-group list is not a reference.
        QCOMPARE(filterReferencingGroup(open), nullptr);
        QVERIFY(!f->refersToAccount(nullptr));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included below for the
// meta-object code to be built.
QUILLOMAR_TEST_MAIN(tst_FilterRecords)
#include "tst_FilterRecords.moc"
