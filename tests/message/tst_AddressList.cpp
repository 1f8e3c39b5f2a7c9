/*
 * Checks the free functions that split a mail header's address text into elements and groups,
 * extract addresses and display names, and judge whether a text is one valid address. The tables
 * in the _data slots supply rows, and Qt Test runs the matching slot once per row, with the column
 * names as the link between the two. Splitting comes first because the list modes of the
 * extracting functions are expected to follow the same rules for quotes, comments, routes and
 * groups. The last pair feeds texts of about a million characters to these functions and limits
 * the time they take together.
 */
#include "message/AddressList.h"

#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

// The slots carry the names of the functions they test, so inside a slot a plain call would find
// the member. The leading :: in the calls reaches the free function instead. Qt Test pairs a slot
// with its rows by the _data suffix, so rename both halves together.
class TestAddressList : public QObject
{
    Q_OBJECT

private slots:
    void splitAddressList_data();
    void splitAddressList();
    void splitAddressGroups();
    void extractAddress_data();
    void extractAddress();
    void extractDisplayName_data();
    void extractDisplayName();
    void extractAddressesKeepsEmptyResults();
    void isValidAddress_data();
    void isValidAddress();
    void addressSpecRegExp_data();
    void addressSpecRegExp();
    void hostileTextsAreSafeAndFast_data();
    void hostileTextsAreSafeAndFast();
};

void TestAddressList::splitAddressList_data()
{
    // Values are streamed into a row in the order of these columns, and QFETCH finds them by the
    // same name and type. A change here needs the same change in splitAddressList().
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Of the four commas one is inside quotes. The other three cut the text into four pieces, and
    // the empty piece between the last two is dropped, which leaves three elements.
    QTest::newRow("quoted comma, empty element dropped")
            << QStringLiteral("a,\"b, c\" d,,e")
            << QStringList{QStringLiteral("a"), QStringLiteral("\"b, c\" d"), QStringLiteral("e")};
    // After C++ unescaping the text is x\"y, z. If the quote opened a quoted run, the comma would
    // be protected and the result would be a single element.
    QTest::newRow("escaped quote does not open")
            << QStringLiteral("x\\\"y, z")
            << QStringList{QStringLiteral("x\\\"y"), QStringLiteral("z")};
    // The quote after the backslash must not end the name. Otherwise the comma after b would
    // split, and the real closing quote would open a new run.
    QTest::newRow("escaped quote does not close")
            << QStringLiteral("\"a\\\"b, c\" <d@e.f>, g")
            << QStringList{QStringLiteral("\"a\\\"b, c\" <d@e.f>"), QStringLiteral("g")};
    // The backslash protects the comma but is not removed: splitting returns the pieces as
    // written, apart from white space.
    QTest::newRow("escaped comma does not split")
            << QStringLiteral("a\\, b, c")
            << QStringList{QStringLiteral("a\\, b"), QStringLiteral("c")};
    // A comment protects a comma as a quoted name does, so a reply to all
    // writes to no recipient called "John)".
    QTest::newRow("comma in a comment")
            << QStringLiteral("john@example.org (Smith, John), ann@example.org")
            << QStringList{QStringLiteral("john@example.org (Smith, John)"),
                           QStringLiteral("ann@example.org")};
    // Needs a depth count, not a flag: the first closing parenthesis ends just the inner comment,
    // so the comma before John is still one level deep.
    QTest::newRow("nested comments")
            << QStringLiteral("j@x.de (Smith (the elder, sen.), John), k@x.de")
            << QStringList{QStringLiteral("j@x.de (Smith (the elder, sen.), John)"),
                           QStringLiteral("k@x.de")};
    // With no closing parenthesis the opening one counts as plain text and the comma splits.
    // Otherwise one forgotten parenthesis would swallow the recipients that follow.
    QTest::newRow("unclosed comment is text")
            << QStringLiteral("j@x.de (Smith, k@x.de")
            << QStringList{QStringLiteral("j@x.de (Smith"), QStringLiteral("k@x.de")};
    // The outer parenthesis never closes but the inner pair does. So the comma between b and c
    // stays protected while the one after d splits.
    QTest::newRow("unclosed comment around a closed one")
            << QStringLiteral("j@x.de (a (b, c) d, k@x.de")
            << QStringList{QStringLiteral("j@x.de (a (b, c) d"), QStringLiteral("k@x.de")};
    // A closing parenthesis with nothing open must not push the depth below zero, or the following
    // comma and the later comment would be misread.
    QTest::newRow("stray closing parenthesis")
            << QStringLiteral("j@x.de Smith), k@x.de (x)")
            << QStringList{QStringLiteral("j@x.de Smith)"), QStringLiteral("k@x.de (x)")};
    QTest::newRow("comment inside a quoted name")
            << QStringLiteral("\"Smith (Jr, Sen\" <j@x.de>, k@x.de")
            << QStringList{QStringLiteral("\"Smith (Jr, Sen\" <j@x.de>"), QStringLiteral("k@x.de")};
    QTest::newRow("quote inside a comment is text")
            << QStringLiteral("j@x.de (a 5\" disk, John), k@x.de")
            << QStringList{QStringLiteral("j@x.de (a 5\" disk, John)"), QStringLiteral("k@x.de")};
    QTest::newRow("quoted name inside a comment")
            << QStringLiteral("j@x.de (\"Smith, J\"), k@x.de")
            << QStringList{QStringLiteral("j@x.de (\"Smith, J\")"), QStringLiteral("k@x.de")};
    // The escaped parenthesis does not end the comment, so the comma after b is still inside it.
    QTest::newRow("escaped parenthesis in a comment")
            << QStringLiteral("j@x.de (a \\) b, c), k@x.de")
            << QStringList{QStringLiteral("j@x.de (a \\) b, c)"), QStringLiteral("k@x.de")};
    // The group name, its colon and the closing semicolon disappear from the flat list, while the
    // comment stays with its member.
    QTest::newRow("comment in a group")
            << QStringLiteral("Team: j@x.de (Smith, John), k@x.de;")
            << QStringList{QStringLiteral("j@x.de (Smith, John)"), QStringLiteral("k@x.de")};
    // A group gives its members, an empty group none.
    QTest::newRow("group gives its members")
            << QStringLiteral("Group: a@x.com, b@x.com;")
            << QStringList{QStringLiteral("a@x.com"), QStringLiteral("b@x.com")};
    QTest::newRow("empty group gives nothing")
            << QStringLiteral("undisclosed-recipients:;") << QStringList();
    // The blank between colon and semicolon makes no empty member, and the comma after the group
    // adds no empty element.
    QTest::newRow("empty group between addresses")
            << QStringLiteral("a@x.com, undisclosed-recipients: ;, B <b@x.com>")
            << QStringList{QStringLiteral("a@x.com"), QStringLiteral("B <b@x.com>")};
    QTest::newRow("group with named members, then an address")
            << QStringLiteral("Team: \"Doe, J\" <j@x.de>, K <k@x.de>; l@x.de")
            << QStringList{QStringLiteral("\"Doe, J\" <j@x.de>"), QStringLiteral("K <k@x.de>"),
                           QStringLiteral("l@x.de")};
    // The semicolon ends the first group, so the colon after B can open the next one. The flat
    // list does not show which group a member came from.
    QTest::newRow("two groups") << QStringLiteral("A: a@x.de;, B: b@x.de, c@x.de;")
                                << QStringList{QStringLiteral("a@x.de"), QStringLiteral("b@x.de"),
                                               QStringLiteral("c@x.de")};
    // A missing semicolon loses no member: the end of the text closes the group.
    QTest::newRow("group left open runs to the end")
            << QStringLiteral("Friends: a@x.de, b@x.de")
            << QStringList{QStringLiteral("a@x.de"), QStringLiteral("b@x.de")};
    // The first colon is inside the quotes and belongs to the name. The second one, after the
    // closing quote, opens the group.
    QTest::newRow("quoted group name")
            << QStringLiteral("\"My: Team\": a@x.de;") << QStringList{QStringLiteral("a@x.de")};
    QTest::newRow("colon inside quotes is no group")
            << QStringLiteral("\"Re: J\" <j@x.de>")
            << QStringList{QStringLiteral("\"Re: J\" <j@x.de>")};
    QTest::newRow("colon inside angle brackets is no group")
            << QStringLiteral("J <mailto:j@x.de>, k@x.de")
            << QStringList{QStringLiteral("J <mailto:j@x.de>"), QStringLiteral("k@x.de")};
    QTest::newRow("colon inside a comment is no group")
            << QStringLiteral("j@x.de (Attn: J)")
            << QStringList{QStringLiteral("j@x.de (Attn: J)")};
    // A colon opens a group only where a group name could stand. Here an at sign has already come
    // before it, so the colons belong to the address literal.
    QTest::newRow("colon after an address is no group")
            << QStringLiteral("j@[IPv6:::1]") << QStringList{QStringLiteral("j@[IPv6:::1]")};
    // Without an open group the semicolon neither ends nor separates anything, so the result is
    // one element, not two.
    QTest::newRow("semicolon outside a group is text")
            << QStringLiteral("a@x.de; b@x.de") << QStringList{QStringLiteral("a@x.de; b@x.de")};
    // The commas of an obsolete route do not split.
    QTest::newRow("route address")
            << QStringLiteral("<@a.com,@b.com:user@c.com>, d@e.f")
            << QStringList{QStringLiteral("<@a.com,@b.com:user@c.com>"), QStringLiteral("d@e.f")};
    // Two colons with two meanings: the one after G opens the group, the one inside the angle
    // brackets ends the route. The comma in the route does not split the member.
    QTest::newRow("route address in a group")
            << QStringLiteral("G: U <@a.com,@b.com:user@c.com>;")
            << QStringList{QStringLiteral("U <@a.com,@b.com:user@c.com>")};
    // An angle bracket that never closes protects nothing, just as an unclosed comment does not.
    QTest::newRow("unclosed route splits")
            << QStringLiteral("x <@a.com, b@c.d")
            << QStringList{QStringLiteral("x <@a.com"), QStringLiteral("b@c.d")};
    // Line feeds, tabs and repeated blanks shrink to one blank and the ends are trimmed, so a
    // folded header line gives the same element as an unfolded one.
    QTest::newRow("white space simplified")
            << QStringLiteral("  A\n\t  Name <a@b.c> ,\n b@c.d  ")
            << QStringList{QStringLiteral("A Name <a@b.c>"), QStringLiteral("b@c.d")};
    // An unclosed quote differs from an unclosed comment or angle bracket: it goes on protecting
    // the commas up to the end of the text.
    QTest::newRow("unbalanced quote keeps the rest")
            << QStringLiteral("a, \"b, c, d")
            << QStringList{QStringLiteral("a"), QStringLiteral("\"b, c, d")};
    // The backslash has no character after it to escape, so it has to stay as text, and the scan
    // must not step past the end.
    QTest::newRow("trailing backslash")
            << QStringLiteral("a\\") << QStringList{QStringLiteral("a\\")};
    QTest::newRow("empty") << QString() << QStringList();
    // Three commas give four pieces. They are blank after trimming, so none is left.
    QTest::newRow("only separators") << QStringLiteral(" , ,, ") << QStringList();
}

void TestAddressList::splitAddressList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(::splitAddressList(text), expected);
}

void TestAddressList::splitAddressGroups()
{
    // The top level has three entries. The comma between the two members of Team belongs to the
    // group and must not start a new entry.
    const QList<AddressGroup> entries = ::splitAddressGroups(
            QStringLiteral("a@x.de, Team: B <b@x.de>, c@x.de;, undisclosed-recipients:;"));
    // A failed QCOMPARE leaves the slot, so checking the size first keeps the at() calls below
    // within range.
    QCOMPARE(entries.size(), 3);
    // A plain address is an entry too, with no name and itself as the one member, so callers can
    // walk the members without asking for the kind first.
    QCOMPARE(entries.at(0).isGroup, false);
    QCOMPARE(entries.at(0).name, QString());
    QCOMPARE(entries.at(0).members, QStringList{QStringLiteral("a@x.de")});
    QCOMPARE(entries.at(1).isGroup, true);
    QCOMPARE(entries.at(1).name, QStringLiteral("Team"));
    QCOMPARE(entries.at(1).members,
             (QStringList{QStringLiteral("B <b@x.de>"), QStringLiteral("c@x.de")}));
    // Here an empty group keeps its entry and its name, while splitAddressList() gives nothing for
    // the same text.
    QCOMPARE(entries.at(2).isGroup, true);
    QCOMPARE(entries.at(2).name, QStringLiteral("undisclosed-recipients"));
    QCOMPARE(entries.at(2).members, QStringList());

    // A comment keeps its comma inside and outside a group alike.
    const QList<AddressGroup> commented = ::splitAddressGroups(
            QStringLiteral("j@x.de (Smith, John), Team: k@x.de (Kay, K), l@x.de;"));
    // Of the four commas two are in comments, one separates the entries and one separates the
    // members of Team.
    QCOMPARE(commented.size(), 2);
    QCOMPARE(commented.at(0).members, QStringList{QStringLiteral("j@x.de (Smith, John)")});
    QCOMPARE(commented.at(1).name, QStringLiteral("Team"));
    QCOMPARE(commented.at(1).members,
             (QStringList{QStringLiteral("k@x.de (Kay, K)"), QStringLiteral("l@x.de")}));
}

void TestAddressList::extractAddress_data()
{
    QTest::addColumn<QString>("text");
    // With listMode false the text is read as one address. With true it is split first and the
    // results are joined with a comma and a blank, so the expected value is a single string in
    // both modes.
    QTest::addColumn<bool>("listMode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("angle") << QStringLiteral("Name <box@x.de>") << false
                           << QStringLiteral("box@x.de");
    QTest::newRow("angle alone") << QStringLiteral("<box@x.de>") << false
                                 << QStringLiteral("box@x.de");
    QTest::newRow("comment") << QStringLiteral("box@x.de (Name)") << false
                             << QStringLiteral("box@x.de");
    // Without a complete pair of brackets the whole text comes back, not an empty string. The two
    // rows below hold the same rule for a comment and for brackets in the wrong order.
    QTest::newRow("unclosed angle")
            << QStringLiteral("Name <box") << false << QStringLiteral("Name <box");
    QTest::newRow("unclosed comment")
            << QStringLiteral("box (Name") << false << QStringLiteral("box (Name");
    QTest::newRow("close before open")
            << QStringLiteral("a > b <c") << false << QStringLiteral("a > b <c");
    // The comment comes first in the text, but an address in angle brackets has precedence
    // wherever it stands.
    QTest::newRow("angle wins over comment")
            << QStringLiteral("x (y) <z@w.v>") << false << QStringLiteral("z@w.v");
    QTest::newRow("blanks trimmed")
            << QStringLiteral(" < box@x.de > ") << false << QStringLiteral("box@x.de");
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("list mode") << QStringLiteral("A <a@x.de>, B <b@x.de>") << true
                               << QStringLiteral("a@x.de, b@x.de");
    // The text of the row above without list mode: the first pair of brackets gives the result and
    // the rest is ignored.
    QTest::newRow("list text without list mode")
            << QStringLiteral("A <a@x.de>, B <b@x.de>") << false << QStringLiteral("a@x.de");
    QTest::newRow("list mode quoted comma")
            << QStringLiteral("\"Doe, J\" <j@x.de>") << true << QStringLiteral("j@x.de");
    QTest::newRow("list mode comma in a comment")
            << QStringLiteral("john@example.org (Smith, John)") << true
            << QStringLiteral("john@example.org");
    QTest::newRow("list mode comma in a comment, then another")
            << QStringLiteral("john@example.org (Smith, John), Ann <ann@example.org>") << true
            << QStringLiteral("john@example.org, ann@example.org");
    // The text splits at the comma. The first piece has an unclosed comment and comes back whole,
    // the second is a bare address, and joining them happens to rebuild the input.
    QTest::newRow("list mode unclosed comment")
            << QStringLiteral("john@example.org (Smith, ann@example.org") << true
            << QStringLiteral("john@example.org (Smith, ann@example.org");
    // The name itself holds complete bracket pairs. A search for the first bracket would return b
    // as the address, so quoted runs have to be skipped.
    QTest::newRow("angle inside a quoted name")
            << QStringLiteral("\"<b>Cy</b> Ray\" <cy@example.org>") << false
            << QStringLiteral("cy@example.org");
    QTest::newRow("escaped quote inside a quoted name")
            << QStringLiteral("\"a\\\" <x@y.z>\" <real@example.org>") << false
            << QStringLiteral("real@example.org");
    // An unclosed quote would hide the brackets to the end of the text. For extraction it is
    // therefore disregarded, although splitting lets it protect the commas.
    QTest::newRow("unbalanced quote takes the first angle")
            << QStringLiteral("\"Cy <cy@example.org>") << false << QStringLiteral("cy@example.org");
    // What stands before the colon is the route. It is dropped, and the mailbox after the colon is
    // the address.
    QTest::newRow("route address") << QStringLiteral("<@a.com,@b.com:user@c.com>") << false
                                   << QStringLiteral("user@c.com");
    QTest::newRow("route address with name")
            << QStringLiteral("U <@a.com:user@c.com>") << false << QStringLiteral("user@c.com");
    QTest::newRow("route address in list mode")
            << QStringLiteral("<@a.com,@b.com:user@c.com>, d@e.f") << true
            << QStringLiteral("user@c.com, d@e.f");
    QTest::newRow("group in list mode") << QStringLiteral("Group: a@x.com, b@x.com;") << true
                                        << QStringLiteral("a@x.com, b@x.com");
    QTest::newRow("empty group in list mode")
            << QStringLiteral("undisclosed-recipients:;") << true << QString();
    QTest::newRow("one-member group in list mode")
            << QStringLiteral("G: A <a@x.com>;") << true << QStringLiteral("a@x.com");
}

void TestAddressList::extractAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, listMode);
    QFETCH(QString, expected);
    QCOMPARE(::extractAddress(text, listMode), expected);
}

void TestAddressList::extractDisplayName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("listMode");
    // The fallback decides what a text without any name gives: the text itself when true, an empty
    // string when false.
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("angle") << QStringLiteral("Name <box@x.de>") << false << false
                           << QStringLiteral("Name");
    // Brackets without a name give the address even though the fallback is off, unlike the bare
    // address two rows further down.
    QTest::newRow("angle alone gives address")
            << QStringLiteral("<box@x.de>") << false << false << QStringLiteral("box@x.de");
    QTest::newRow("comment") << QStringLiteral("box@x.de (Name)") << false << false
                             << QStringLiteral("Name");
    QTest::newRow("bare with fallback")
            << QStringLiteral("box@x.de") << false << true << QStringLiteral("box@x.de");
    QTest::newRow("bare without fallback")
            << QStringLiteral("box@x.de") << false << false << QString();
    // The quotes stay in the name, so its comma remains protected when names are joined into a
    // list as in the next row.
    QTest::newRow("quotes kept") << QStringLiteral("\"Doe, J\" <j@x.de>") << false << false
                                 << QStringLiteral("\"Doe, J\"");
    // The last element is a bare address and the fallback is off, yet list mode still gives it.
    // Outside list mode the same kind of text gives an empty string.
    QTest::newRow("quotes kept in list mode")
            << QStringLiteral("\"Doe, J\" <j@x.de>, K <k@x.de>, l@x.de") << true << false
            << QStringLiteral("\"Doe, J\", K, l@x.de");
    // The empty group adds neither its name nor an empty item, so no stray comma appears at the
    // end.
    QTest::newRow("group in list mode gives member names")
            << QStringLiteral("Team: A <a@x.de>, b@x.de;, undisclosed-recipients:;") << true
            << false << QStringLiteral("A, b@x.de");
    QTest::newRow("route address alone gives the address")
            << QStringLiteral("<@a.com,@b.com:user@c.com>") << false << false
            << QStringLiteral("user@c.com");
    QTest::newRow("angle inside a quoted name")
            << QStringLiteral("\"<b>Cy</b> Ray\" <cy@example.org>") << false << false
            << QStringLiteral("\"<b>Cy</b> Ray\"");
    // With no complete brackets there is no name to cut out, so the fallback returns the text
    // unchanged.
    QTest::newRow("unclosed angle falls back")
            << QStringLiteral("Name <box") << false << true << QStringLiteral("Name <box");
    QTest::newRow("empty") << QString() << false << true << QString();
}

void TestAddressList::extractDisplayName()
{
    QFETCH(QString, text);
    QFETCH(bool, listMode);
    QFETCH(bool, fallback);
    QFETCH(QString, expected);
    QCOMPARE(::extractDisplayName(text, listMode, fallback), expected);
}

void TestAddressList::extractAddressesKeepsEmptyResults()
{
    // Group names are nobody to write to: recipients (and a reply to all)
    // are the members only.
    QCOMPARE(::extractAddresses(QStringLiteral("undisclosed-recipients:;")), QStringList());
    QCOMPARE(::extractAddresses(QStringLiteral("Group: a@x.com, B <b@x.com>;, "
                                               "<@a.com,@b.com:user@c.com>")),
             (QStringList{QStringLiteral("a@x.com"), QStringLiteral("b@x.com"),
                          QStringLiteral("user@c.com")}));
    // Two kinds of emptiness: the blank between two commas is no element and is dropped, while <>
    // is an element whose address is empty and keeps its place. Callers must expect empty strings
    // in the list.
    QCOMPARE(::extractAddresses(QStringLiteral("A <a@x.de>, <>, ,b@x.de (B)")),
             (QStringList{QStringLiteral("a@x.de"), QString(), QStringLiteral("b@x.de")}));
    QCOMPARE(::extractAddresses(QString()), QStringList());
}

void TestAddressList::isValidAddress_data()
{
    // The whole text has to be one address in an accepted form. This is stricter than extraction,
    // so a text from which extractAddress() gets an address can still be invalid here.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("bare") << QStringLiteral("box@x.de") << true;
    QTest::newRow("dotted local part, deep domain")
            << QStringLiteral("first.last+tag@mail-1.example.org") << true;
    QTest::newRow("atom specials") << QStringLiteral("a#$%&'*/=?^_`{|}~-@x.de") << true;
    QTest::newRow("bare with comment") << QStringLiteral("box@x.de (Some Name)") << true;
    // The encoded word contains parentheses of its own, so the comment must be matched with its
    // nested pair and not end at the first closing one.
    QTest::newRow("comment with encoded word")
            << QStringLiteral("box@x.de (=?utf-8?q?J=C3=B6rg_(x)?=)") << true;
    QTest::newRow("name and angle") << QStringLiteral("Some Name <box@x.de>") << true;
    QTest::newRow("angle alone") << QStringLiteral("<box@x.de>") << true;
    // Dots and the comma are allowed because the name is quoted. The unquoted dot in J. Doe below
    // is refused.
    QTest::newRow("quoted name with dot and comma")
            << QStringLiteral("\"Doe, J. R.\" <box@x.de>") << true;
    // Letters of the Latin-1 range pass in the name and in the domain. The Cyrillic row further
    // down is refused, so the limit is that range and not letters in general.
    QTest::newRow("latin-1 letters")
            << QStringLiteral("J\u00f6rg M\u00fcller <j@m\u00fc.de>") << true;
    QTest::newRow("encoded word name")
            << QStringLiteral("=?utf-8?q?M=C3=BCller,_Hans?= <m@x.de>") << true;
    // A line feed between name and bracket counts as white space, but at the very end of the text
    // it is refused, as the last row shows.
    QTest::newRow("folded before angle") << QStringLiteral("Name\n  <box@x.de>") << true;
    QTest::newRow("address literal") << QStringLiteral("box@[192.168.0.1]") << true;

    QTest::newRow("unquoted dot in name") << QStringLiteral("J. Doe <box@x.de>") << false;
    QTest::newRow("one label domain") << QStringLiteral("box@localhost") << false;
    QTest::newRow("comment after angle") << QStringLiteral("Name <box@x.de> (c)") << false;
    // extractAddress() trims blanks inside the brackets, this check refuses them.
    QTest::newRow("blanks in angle") << QStringLiteral("Name < box@x.de >") << false;
    QTest::newRow("two comments") << QStringLiteral("box@x.de (a) (b)") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("trailing blank") << QStringLiteral("box@x.de ") << false;
    QTest::newRow("two at signs") << QStringLiteral("a@@x.de") << false;
    QTest::newRow("empty label") << QStringLiteral("a@x..de") << false;
    QTest::newRow("no local part") << QStringLiteral("@x.de") << false;
    QTest::newRow("no domain") << QStringLiteral("a@") << false;
    QTest::newRow("unclosed angle") << QStringLiteral("Name <box@x.de") << false;
    QTest::newRow("unclosed quote") << QStringLiteral("\"Name <box@x.de>") << false;
    QTest::newRow("unclosed comment") << QStringLiteral("box@x.de (c") << false;
    // A list is not an address: split it first and check the elements one by one.
    QTest::newRow("list") << QStringLiteral("a@x.de, b@x.de") << false;
    QTest::newRow("short literal") << QStringLiteral("a@[1.2.3]") << false;
    QTest::newRow("cyrillic name") << QStringLiteral("\u0418\u0432\u0430\u043d <i@x.de>") << false;
    // In a regular expression a plain $ also matches before a final line feed and would let this
    // text through, so the end needs a strict anchor.
    QTest::newRow("trailing line feed") << QStringLiteral("box@x.de\n") << false;
}

void TestAddressList::isValidAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(::isValidAddress(text), valid);
}

void TestAddressList::addressSpecRegExp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("plain") << QStringLiteral("box@x.de") << true;
    // Upper case has to match through the pattern itself, as the slot below refuses the
    // case-insensitive option.
    QTest::newRow("upper case") << QStringLiteral("Box@X.DE") << true;
    QTest::newRow("with name") << QStringLiteral("Name <box@x.de>") << false;
    QTest::newRow("one label") << QStringLiteral("box@de") << false;
    QTest::newRow("blank") << QStringLiteral("b ox@x.de") << false;
}

void TestAddressList::addressSpecRegExp()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    const QRegularExpression expression = ::addressSpecRegExp();
    QVERIFY(expression.isValid());
    // Options are not part of pattern(). An expression that relied on this one would silently lose
    // it when its pattern text is built into another, as happens on the next line.
    QVERIFY(!(expression.patternOptions() & QRegularExpression::CaseInsensitiveOption));
    const QRegularExpression whole(QRegularExpression::anchoredPattern(expression.pattern()));
    QCOMPARE(whole.match(text).hasMatch(), matches);
}

void TestAddressList::hostileTextsAreSafeAndFast_data()
{
    // There is no expected column, since the slot asks the same of each row. A new row must
    // therefore be an invalid address as well.
    QTest::addColumn<QString>("text");
    // Equals 1048576 characters. The repeat counts below divide it by the length of the repeated
    // piece, so these texts come out at about that size.
    const qsizetype mega = 1 << 20;
    // The missing domain shows at the very end, which is the expensive case for a matcher that
    // backtracks over the long run.
    QTest::newRow("long local part") << QString(mega, QLatin1Char('a')) + QStringLiteral("@");
    QTest::newRow("many labels") << QStringLiteral("a@") + QStringLiteral("b.").repeated(mega / 2);
    // The last bracket never closes, so the form with a name fails only after 131072 atoms have
    // been read.
    QTest::newRow("encoded-word-like atoms")
            << QStringLiteral("=?a?b?c ").repeated(mega / 8) + QStringLiteral("<a@b.c");
    QTest::newRow("long quoted run")
            << QStringLiteral("\"") + QString(mega, QLatin1Char(' ')) + QStringLiteral("x <a@b.c>");
    // Opens 131072 parentheses and closes none. Recursion per level, or a new scan to the end for
    // each of them, would show here.
    QTest::newRow("long comment") << QStringLiteral("a@b.c (")
                    + QStringLiteral("=?a?b?(x").repeated(mega / 8);
    QTest::newRow("brackets") << QStringLiteral("<(\"").repeated(mega / 3);
    // The backslash of one piece escapes the comma of the next, so escapes and quotes alternate
    // through the whole text.
    QTest::newRow("commas and quotes") << QStringLiteral(",\"\\").repeated(mega / 3);
    // The text starts with a NUL and ends with half of a surrogate pair. Code that stops at NUL or
    // reads on for the second half would go wrong.
    QTest::newRow("nul and surrogates")
            << QString(QChar(u'\0')) + QChar(0xDC00) + QStringLiteral("<a@b.c>") + QChar(0xD800);
}

void TestAddressList::hostileTextsAreSafeAndFast()
{
    QFETCH(QString, text);
    QElapsedTimer timer;
    timer.start();
    const QStringList elements = ::splitAddressList(text);
    // Empty pieces are dropped, so an element has at least one character and there cannot be more
    // elements than characters. The calls after this one discard their results: they just have to
    // return in time.
    QVERIFY(elements.size() <= text.size());
    (void)::extractAddress(text, true);
    (void)::extractDisplayName(text, true, true);
    (void)::extractAddresses(text);
    QVERIFY(!::isValidAddress(text));
    // One clock covers the five calls. Ten seconds is ample for work that grows with the length,
    // while quadratic work on a million characters means about 10^12 steps.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file.
// Without it the class has no meta-object and does not link.
QUILLOMAR_TEST_MAIN(TestAddressList)
#include "tst_AddressList.moc"
