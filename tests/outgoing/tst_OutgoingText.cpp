/*
 * Checks the exact results of five text helpers for outgoing messages, mostly through tables of
 * inputs and expected outputs. Qt Test calls a slot whose name ends in _data first, then runs the
 * slot of the same name without that ending once for each row, which fetches its columns by name.
 * The groups and mailing lists made once at the start are shared state that only the archiving
 * slots at the end rely on. Options are put back to their defaults before each run, so a row sees
 * only the settings its own slot makes.
 */
#include "accounts/MailingList.h"
#include "app/Config.h"
#include "outgoing/OutgoingText.h"
#include "store/Group.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The text helpers of outgoing messages: what the line analysis counts and
// flags, how hard wrapping and quoting shape a text, how address lists are
// merged, and which recipients forbid public archives.
class TestOutgoingText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failed QVERIFY here leaves the slot at once, and Qt Test then skips the remaining
        // tests, so nothing runs on a half-prepared store.
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());

        // The archiving rows reach these groups only by name, never through the pointers, so the
        // names here and in the rows must stay the same.
        auto *closed = new Group(u"alpha.closed"_s, Group::NewsgroupType, nullptr);
        closed->setFlag(Group::NoArchiving, true);
        new Group(u"alpha.open"_s, Group::NewsgroupType, nullptr);
        // A folder of another type under a newsgroup's name is no newsgroup.
        auto *folder = new Group(u"alpha.folder"_s, Group::FolderType, nullptr);
        folder->setFlag(Group::NoArchiving, true);

        // The flag sits on the folder and not on the list, so a recipient's address has to lead to
        // its mailing list and from there to the folder. The display name, the folder name and the
        // address all differ, which shows that the address is the key.
        auto *closedList = new Group(u"Closed list"_s, Group::MailingListType, nullptr);
        closedList->setFlag(Group::NoArchiving, true);
        new MailingList(0, u"Closed"_s, u"closed-list@example.org"_s, {}, {}, closedList, 0, 0,
                        {});
        auto *openList = new Group(u"Open list"_s, Group::MailingListType, nullptr);
        new MailingList(0, u"Open"_s, u"open-list@example.org"_s, {}, {}, openList, 0, 0, {});
        // A list without a folder of its own.
        new MailingList(0, u"Gone"_s, u"gone@example.org"_s, {}, {}, nullptr, 0, 0, {});
    }

    // Qt Test calls this before each data row too, not just once per slot. Without it, a prefix or
    // wrap setting from one quoting row would carry over into the next.
    void init() { resetConfigDefaults(); }

    // --- The line analysis ------------------------------------------------------------

    void linesAreCounted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("textLines");
        QTest::addColumn<int>("quotedLines");
        QTest::addColumn<int>("signatureLines");
        QTest::addColumn<bool>("replyAboveQuote");

        // The attribution is counted with the quote: one line plus two quoted lines gives 3, and
        // no new text remains. The row with "New one" above two quoted lines has the same shape
        // but counts 1 and 2, so the wording of the line decides, not its position.
        QTest::newRow("only an attribution and quoted lines")
                << u"Ann wrote:\n> one\n> two\n"_s << 0 << 3 << 0 << false;
        // The flag needs more than one line of new text above the quote: two lines set it here,
        // while one line in the next row does not.
        QTest::newRow("two lines of new text above the quote")
                << u"New one\nNew two\n> old\n"_s << 2 << 1 << 0 << true;
        QTest::newRow("one line of new text above the quote")
                << u"New one\n> old\n> older\n"_s << 1 << 2 << 0 << false;
        QTest::newRow("new text below the quote") << u"> old\nNew one\nNew two\n"_s << 2 << 1
                                                  << 0 << false;
        // The separator itself is counted nowhere: seven lines give one of text and five of
        // signature.
        QTest::newRow("a signature of five lines")
                << u"Text\n-- \ns1\ns2\ns3\ns4\ns5\n"_s << 1 << 0 << 5 << false;
        QTest::newRow("two dashes without the blank are text")
                << u"Text\n--\nBo\n"_s << 3 << 0 << 0 << false;
        QTest::newRow("the separator with more text after it is text")
                << u"Text\n-- Bo\n"_s << 2 << 0 << 0 << false;
        // Once the separator is passed, a quote marker no longer matters, so the quoted count
        // stays 0 and both lines go to the signature.
        QTest::newRow("quoted lines after the separator are signature")
                << u"Text\n-- \n> quoted\nBo\n"_s << 1 << 0 << 2 << false;
        // Only the first separator goes uncounted. The second is an ordinary signature line, which
        // makes three with "Bo" and "more".
        QTest::newRow("a second separator belongs to the signature")
                << u"Text\n-- \nBo\n-- \nmore\n"_s << 1 << 0 << 3 << false;
        QTest::newRow("lines of blanks count as nothing") << u"a\n   \n\t\nb"_s << 2 << 0 << 0
                                                          << false;
        QTest::newRow("empty text") << QString() << 0 << 0 << 0 << false;
    }

    void linesAreCounted()
    {
        QFETCH(QString, text);
        QFETCH(int, textLines);
        QFETCH(int, quotedLines);
        QFETCH(int, signatureLines);
        QFETCH(bool, replyAboveQuote);
        // QCOMPARE leaves the slot at the first mismatch, so a wrong text count hides the results
        // of the comparisons after it.
        const LineAnalysis result = analyseLines(text);
        QCOMPARE(result.textLines, textLines);
        QCOMPARE(result.quotedLines, quotedLines);
        QCOMPARE(result.signatureLines, signatureLines);
        QCOMPARE(result.replyAboveQuote, replyAboveQuote);
    }

    void linesAreScanned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("tab");
        QTest::addColumn<bool>("eightBit");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("longLine");
        QTest::addColumn<bool>("veryLongLine");

        const QString x80(80, u'x');
        QTest::newRow("plain text") << u"Hello\nworld\n"_s << false << false << false << false
                                    << false;
        // Such a line adds to no count, yet its characters must still be scanned. Skipping blank
        // lines before the scan would lose the tab.
        QTest::newRow("a tab in a line of blanks")
                << u"a\n \t \nb"_s << true << false << false << false << false;
        QTest::newRow("a tab in the signature")
                << u"a\n-- \nBo\tBee"_s << true << false << false << false << false;
        QTest::newRow("a letter above 127") << u"Grüße"_s << false << true << false << false
                                            << false;
        // DEL is 127, so it is a control character but not yet an eight-bit one. A hex escape
        // takes in all hex digits that follow it, so text added after it must not begin with one.
        QTest::newRow("DEL") << u"a\x7f"_s << false << false << true << false << false;
        // The CR alone sets the flag: the plain text row also holds LF, and the tab rows hold
        // tabs, and neither counts as a control character.
        QTest::newRow("a CR") << u"a\r\nb"_s << false << false << true << false << false;
        // The explicit QString fixes the type of the cell. Where + is set up to build a lazy
        // expression, the bare sum would not match the column type.
        QTest::newRow("a NUL") << QString(u"a"_s + QChar(0) + u"b"_s) << false << false << true
                               << false << false;
        QTest::newRow("80 characters") << x80 << false << false << false << false << false;
        QTest::newRow("81 characters")
                << QString(x80 + u"x"_s) << false << false << false << true << false;
        // The two limits are separate and both inclusive: 1024 characters are long but not very
        // long, and one more sets both flags.
        QTest::newRow("1024 characters")
                << QString(1024, u'x') << false << false << false << true << false;
        QTest::newRow("1025 characters")
                << QString(1025, u'x') << false << false << false << true << true;
        QTest::newRow("a long separator line's neighbour in the signature")
                << QString(u"a\n-- \n"_s + x80 + u"y"_s) << false << false << false << true << false;
        // Characters outside the basic plane are one character each, not
        // the two UTF-16 units that hold them.
        QString faces;
        // Each face takes two UTF-16 units, so the line has a size() of 160. Comparing that size
        // with the limit of 80 would wrongly flag it as long.
        for (int i = 0; i < 80; ++i)
            faces += QString::fromUcs4(U"\U0001F600");
        QTest::newRow("80 characters outside the basic plane")
                << faces << false << true << false << false << false;
        // The tab must be found even if empty lines at the end are dropped before counting.
        QTest::newRow("a line of a tab before the empty lines at the end")
                << u"a\n\t\n\n\n"_s << true << false << false << false << false;
    }

    void linesAreScanned()
    {
        QFETCH(QString, text);
        QFETCH(bool, tab);
        QFETCH(bool, eightBit);
        QFETCH(bool, control);
        QFETCH(bool, longLine);
        QFETCH(bool, veryLongLine);
        const LineAnalysis result = analyseLines(text);
        QCOMPARE(result.hasTab, tab);
        QCOMPARE(result.has8Bit, eightBit);
        QCOMPARE(result.hasControlChar, control);
        QCOMPARE(result.hasLongLine, longLine);
        QCOMPARE(result.hasVeryLongLine, veryLongLine);
    }

    // --- Hard wrapping ----------------------------------------------------------------

    void hardWrapBreaksAtBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");

        QTest::newRow("a short line") << u"abc"_s << 76 << u"abc\n"_s;
        QTest::newRow("100 characters without a blank")
                << QString(100, u'x') << 76 << QString(QString(100, u'x') + u"\n"_s);
        // The blanks are at indexes 3 and 7. The one at 7 is the last within column 8, and it is
        // replaced by the line end, not kept.
        QTest::newRow("at the last blank before the column")
                << u"aaa bbb ccc"_s << 8 << u"aaa bbb\nccc\n"_s;
        // The blank at index 4 still counts as within column 4, because the line before it is
        // exactly four characters long.
        QTest::newRow("at a blank right at the column")
                << u"aaaa bbbb"_s << 4 << u"aaaa\nbbbb\n"_s;
        // No blank lies within five characters, so the word stays whole and the line runs over to
        // the blank at index 10. The rest, "bb cc", is exactly five long and needs no break.
        QTest::newRow("at the first blank after a long word")
                << u"aaaaaaaaaa bb cc"_s << 5 << u"aaaaaaaaaa\nbb cc\n"_s;
        QTest::newRow("at a tab") << u"aaa\tbbb"_s << 4 << u"aaa\nbbb\n"_s;
        // "one two three" has 13 characters, so the break falls after "two". "three four" has 10,
        // one too many, and "four five" fits with exactly 9.
        QTest::newRow("several times")
                << u"one two three four five"_s << 9 << u"one two\nthree\nfour five\n"_s;
        QTest::newRow("empty lines are kept") << u"a\n\nb"_s << 76 << u"a\n\nb\n"_s;
        // Each piece between line feeds gets its own LF, including the empty piece after the last
        // one. By the same rule the empty text becomes a single LF.
        QTest::newRow("a text ending with LF gains an empty line")
                << u"abc\n"_s << 76 << u"abc\n\n"_s;
        QTest::newRow("column 0 breaks nothing") << u"a b c"_s << 0 << u"a b c\n"_s;
        QTest::newRow("the empty text") << QString() << 76 << u"\n"_s;
    }

    void hardWrapBreaksAtBlanks()
    {
        QFETCH(QString, text);
        QFETCH(int, column);
        QFETCH(QString, expected);
        QCOMPARE(hardWrap(text, column), expected);
    }

    // A paragraph of a megabyte comes out in lines that fit, with every word
    // in its place; a wrap that copied the rest of the paragraph for each
    // line would not finish.
    void hardWrapKeepsEveryWordOfALongParagraph()
    {
        QStringList words;
        // Words are one to six characters long, such as "0abc", "1" and "5abc", so none can force
        // a line past column 76. Their varying content makes a lost or swapped word show up.
        for (int i = 0; i < 150000; ++i)
            words.append(QString::number(i % 997) + (i % 5 == 0 ? u"abc"_s : QString()));
        const QString paragraph = words.join(u' ');
        const QString wrapped = hardWrap(paragraph, 76);
        QVERIFY(wrapped.endsWith(u'\n'));
        // The final LF is cut off first, since split would otherwise return an empty last element
        // and the join below would end in an extra blank.
        const QStringList lines = wrapped.chopped(1).split(u'\n');
        for (const QString &line : lines)
            QVERIFY2(line.size() <= 76, qPrintable(line));
        // Each break replaces exactly one blank, so joining the lines with blanks must give back
        // the paragraph.
        QCOMPARE(lines.join(u' '), paragraph);
    }

    // --- Quoting ----------------------------------------------------------------------

    void quoteTextFollowsTheOptions_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("quoteSigs");
        QTest::addColumn<bool>("autoWrap");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        const QString longLine = u"one two three four five six seven"_s;
        QTest::newRow("every line behind the prefix")
                << u"> "_s << false << false << 0 << u"a\n\nb"_s << u"> a\n> \n> b\n"_s;
        QTest::newRow("a text ending with LF ends with the prefix alone")
                << u"> "_s << false << false << 0 << u"a\n"_s << u"> a\n> \n"_s;
        QTest::newRow("paragraph separators end lines")
                << u"> "_s << false << false << 0 << u"a\u2029b"_s << u"> a\n> b\n"_s;
        QTest::newRow("CR LF line ends")
                << u"> "_s << false << false << 0 << u"a\r\nb\r\n"_s << u"> a\n> b\n> \n"_s;
        // The LF before the separator goes with the signature. Otherwise the result would end in a
        // bare prefix, as it does for "a" followed by LF.
        QTest::newRow("the signature is left out")
                << u"> "_s << false << false << 0 << u"a\n-- \nBo\n"_s << u"> a\n"_s;
        QTest::newRow("the signature is quoted with QuoteSigs")
                << u"> "_s << true << false << 0 << u"a\n-- \nBo"_s << u"> a\n> -- \n> Bo\n"_s;
        QTest::newRow("a configured prefix")
                << u"| "_s << false << false << 0 << u"a\nb"_s << u"| a\n| b\n"_s;
        // The width includes the prefix: "one two three four" has 18 characters and the prefix 2,
        // which fills 20 exactly. Re-wrapped text also ends with an extra empty line that the
        // plain path does not add.
        QTest::newRow("re-wrapped to the width")
                << u"> "_s << false << true << 20 << longLine
                << u"> one two three four\n> five six seven\n\n"_s;
        QTest::newRow("width 0 does not re-wrap")
                << u"> "_s << false << true << 0 << longLine << QString(u"> "_s + longLine + u"\n"_s);
        QTest::newRow("AutoWrapCompose off does not re-wrap")
                << u"> "_s << false << false << 20 << longLine << QString(u"> "_s + longLine + u"\n"_s);
        // The reflow writes back the configured prefix, and a quote the
        // source already had keeps its own marker.
        QTest::newRow("re-wrapped with a configured prefix")
                << u"| "_s << false << true << 14 << u"x y\n> old words here\n"_s
                << u"| x y\n| > old words\n| > here\n| \n\n"_s;
        // With the prefix, "aaa bbb" takes 9 columns, and adding "ccc" would make 13, past the
        // width of 12. The marker has to come through the reflow unchanged although it is not
        // ASCII.
        QTest::newRow("re-wrapped with a prefix outside ASCII")
                << u"» "_s << false << true << 12 << u"aaa bbb ccc ddd"_s
                << u"» aaa bbb\n» ccc ddd\n\n"_s;
    }

    void quoteTextFollowsTheOptions()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, prefix);
        QFETCH(bool, quoteSigs);
        QFETCH(bool, autoWrap);
        QFETCH(QString, expected);
        // quoteText takes only the text and the width as arguments and reads the rest from the
        // configuration, so these must be set before the call. QuoteText is not set here, so the
        // rows depend on quoting being on by default.
        setConfigString(Cfg::QuotePrefix, prefix);
        setConfigBool(Cfg::QuoteSigs, quoteSigs);
        setConfigBool(Cfg::AutoWrapCompose, autoWrap);
        QCOMPARE(quoteText(text, width), expected);
    }

    void quoteTextOffLeavesTheText()
    {
        // With quoting off there is no prefix, no added line end and no cut at the separator.
        setConfigBool(Cfg::QuoteText, false);
        const QString text = u"a\n-- \nBo\n"_s;
        QCOMPARE(quoteText(text, 20), text);
    }

    // --- Address lists ----------------------------------------------------------------

    void subtractAddressList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("remove");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two spellings of one address keep the later")
                << u"Ann <ann@example.org>, ANN@EXAMPLE.ORG"_s << QString()
                << u"ANN@EXAMPLE.ORG"_s;
        // Removal applies to both spellings, so dropping one must not bring back the other.
        QTest::newRow("and none when it is removed")
                << u"Ann <ann@example.org>, ANN@EXAMPLE.ORG"_s << u"ann@example.org"_s
                << QString();
        // The first "a" gives way to the later one, which leaves "b" in front. Keeping first
        // places would return the addresses the other way round.
        QTest::newRow("each address at its last place")
                << u"a@example.org, b@example.org, a@example.org"_s << QString()
                << u"b@example.org, a@example.org"_s;
        QTest::newRow("trimmed, empty parts dropped")
                << u" a@example.org ,, b@example.org ,"_s << QString()
                << u"a@example.org, b@example.org"_s;
        // Only the part in angle brackets is compared, without regard to case. An address to
        // remove that is not in the list has no effect.
        QTest::newRow("removed by bare address whatever the name")
                << u"Bo <bo@example.org>, cy@example.org"_s
                << u"Robert <BO@example.org>, nobody@example.org"_s << u"cy@example.org"_s;
        QTest::newRow("a quoted comma splits nothing")
                << u"\"Doe, Jo\" <jo@example.org>, bo@example.org"_s << QString()
                << u"\"Doe, Jo\" <jo@example.org>, bo@example.org"_s;
        QTest::newRow("an empty list") << QString() << u"a@example.org"_s << QString();
    }

    void subtractAddressList()
    {
        QFETCH(QString, list);
        QFETCH(QString, remove);
        QFETCH(QString, expected);
        // The leading :: is needed because the slot has the same name and hides the free function
        // inside the class.
        QCOMPARE(::subtractAddressList(list, remove), expected);
    }

    // --- Archiving --------------------------------------------------------------------

    void recipientsForbidArchiving_data()
    {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("newsgroups");
        QTest::addColumn<bool>("forbidden");

        QTest::newRow("nobody") << QString() << QString() << false;
        // One closed group is enough to forbid archiving. The blanks and empty parts must be
        // dropped first, or " alpha.closed" would not match the stored name.
        QTest::newRow("a closed newsgroup among others")
                << QString() << u" alpha.open ,, alpha.closed,"_s << true;
        QTest::newRow("an open newsgroup") << QString() << u"alpha.open"_s << false;
        QTest::newRow("a newsgroup the store does not know")
                << QString() << u"alpha.unknown"_s << false;
        // This folder does carry the flag, so the result is false only because the lookup asks for
        // the type as well as the name.
        QTest::newRow("a closed folder of another type")
                << QString() << u"alpha.folder"_s << false;
        QTest::newRow("a closed list, by name and in capitals")
                << u"bo@example.org, Closed <CLOSED-list@example.org>"_s << QString() << true;
        QTest::newRow("an open list") << u"open-list@example.org"_s << u"alpha.open"_s << false;
        // The list is found but its folder is null, so the folder must be checked before its flag
        // is read.
        QTest::newRow("a list without a folder")
                << u"Gone <gone@example.org>"_s << QString() << false;
        // The two arguments are looked up separately: a list address among the newsgroups is never
        // matched against the mailing lists.
        QTest::newRow("a closed list's address as a newsgroup")
                << QString() << u"closed-list@example.org"_s << false;
    }

    void recipientsForbidArchiving()
    {
        QFETCH(QString, recipients);
        QFETCH(QString, newsgroups);
        QFETCH(bool, forbidden);
        QCOMPARE(::recipientsForbidArchiving(recipients, newsgroups), forbidden);
    }

    // Looking a newsgroup up never subscribes to it.
    void archivingLookUpCreatesNoNewsgroup()
    {
        // An earlier row has already looked up alpha.unknown, so a group created then would be
        // part of this count. The new name beta.unknown makes the size comparison meaningful, and
        // the find at the end covers alpha.unknown.
        const int groups = Group::registry().size();
        QVERIFY(!::recipientsForbidArchiving(QString(), u"alpha.unknown, beta.unknown"_s));
        QCOMPARE(Group::registry().size(), groups);
        QVERIFY(!Group::find(u"alpha.unknown"_s, Group::NewsgroupType));
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it. Without that include its meta-object code would be missing at link time.
QUILLOMAR_TEST_MAIN(TestOutgoingText)
#include "tst_OutgoingText.moc"
