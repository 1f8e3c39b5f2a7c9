/*
 * Checks the vCard exporter, parser and file importer against golden files, a foreign reader, a
 * foreign writer and each other. Cards are described as "key=value" lines: cardFromFields makes a
 * card of them for the exporter, and cardFields turns a parsed card back into lines for
 * comparison. Where an export cannot carry everything, readBack and vobjectFields work out what
 * must remain, so an intended change in the exporter's output has to be made in them too. The
 * import tests fill the global list of contacts, which init and cleanup empty around every test
 * row.
 */
#include "contacts/VCard.h"

#include "contacts/Contact.h"
#include "app/TextUtils.h"

#include "support/GoldenFile.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The macro must expand to a string literal, because it is joined with the next literal at compile
// time. The path ends in a slash since the tests append bare file names to it.
const QString kData = QStringLiteral(QUILLOMAR_TEST_DATA "/contacts/data/vcard/");
const QString kReader = QStringLiteral(QUILLOMAR_TEST_DATA "/addressbook/vcard_fields.py");
// The system's Python, which has python3-vobject (a user's interpreter in
// PATH may not).
const QString kPython = QStringLiteral("/usr/bin/python3");

// The fields of a card as "key=value" lines, the empty ones left out, so a
// table row lists only what a case is about.
QStringList cardFields(const ContactCard &card)
{
    // The order of the lines is fixed: the card's own fields, then home, then work, with the
    // birthdate last. Lists are compared in order, so the expected rows of readsFixtures and
    // readsLines must follow it. Rows from addCards may use any order, as they pass through a card
    // first.
    QStringList out;
    const auto add = [&](const char *key, const QString &value) {
        if (!value.isEmpty())
            out.append(QLatin1String(key) + u'=' + escapeField(value));
    };
    const auto block = [&](const char *prefix, const ContactDetails &d) {
        const QString p = QLatin1String(prefix);
        // The table holds pointers into d, which outlives it, so no string is copied. The order of
        // its rows is the order of the lines that come out.
        const std::pair<const char *, const QString *> rows[] = {
                {"address", &d.address},   {"address2", &d.address2}, {"address3", &d.address3},
                {"town", &d.town},         {"county", &d.county},     {"postcode", &d.postcode},
                {"country", &d.country},   {"phone", &d.phone},       {"fax", &d.fax},
                {"mobile", &d.mobile},     {"url", &d.url},           {"email", &d.email}};
        for (const auto &[key, value] : rows) {
            if (!value->isEmpty())
                out.append(p + u'.' + QLatin1String(key) + u'=' + escapeField(*value));
        }
    };
    add("title", card.title);
    add("name", card.name);
    add("surname", card.surname);
    add("address", card.address);
    add("org", card.org);
    add("jobtitle", card.jobtitle);
    add("department", card.department);
    add("notes", card.notes);
    block("home", card.home);
    block("work", card.work);
    if (card.birthdate.isValid())
        out.append(u"birthdate="_s + card.birthdate.toString(Qt::ISODate));
    return out;
}

// The inverse: a card from "key=value" lines (values escaped as above).
ContactCard cardFromFields(const QStringList &lines, QString *version = nullptr)
{
    ContactCard card;
    for (const QString &line : lines) {
        // Only the first equals sign cuts, so a value may contain more of them. A line without one
        // is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = unescapeField(line.mid(eq + 1));
        // Picks the string that the value goes into. An unknown key leaves a null pointer and its
        // line is dropped without a word, and so is a "version" line when the caller passed no
        // place for it. If a key comes twice, the later value replaces the earlier one.
        QString *field = key == u"title"_s ? &card.title
                : key == u"name"_s         ? &card.name
                : key == u"surname"_s      ? &card.surname
                : key == u"address"_s      ? &card.address
                : key == u"org"_s          ? &card.org
                : key == u"jobtitle"_s     ? &card.jobtitle
                : key == u"department"_s   ? &card.department
                : key == u"notes"_s        ? &card.notes
                : key == u"version"_s      ? version
                                           : nullptr;
        // A date is no QString and cannot go through the field pointer. Text that is no ISO date
        // gives an invalid date, which cardFields then leaves out.
        if (key == u"birthdate"_s) {
            card.birthdate = QDate::fromString(value, Qt::ISODate);
            continue;
        }
        if (!field && (key.startsWith(u"home."_s) || key.startsWith(u"work."_s))) {
            ContactDetails &d = key.startsWith(u"home."_s) ? card.home : card.work;
            // Both prefixes are five characters long, so "work.town" and "home.town" each leave
            // "town".
            const QString f = key.mid(5);
            field = f == u"address"_s ? &d.address
                    : f == u"address2"_s ? &d.address2
                    : f == u"address3"_s ? &d.address3
                    : f == u"town"_s     ? &d.town
                    : f == u"county"_s   ? &d.county
                    : f == u"postcode"_s ? &d.postcode
                    : f == u"country"_s  ? &d.country
                    : f == u"phone"_s    ? &d.phone
                    : f == u"fax"_s      ? &d.fax
                    : f == u"mobile"_s   ? &d.mobile
                    : f == u"url"_s      ? &d.url
                    : f == u"email"_s    ? &d.email
                                         : nullptr;
        }
        if (field)
            *field = value;
    }
    return card;
}

// What python3-vobject must read from our export of card: the fields as
// the reader script prints them.
QStringList vobjectFields(const ContactCard &card, VCardVersion version)
{
    // The parts of N, FN and the parts of both addresses are expected even when they are empty.
    // The remaining fields are expected only when they hold something.
    QStringList out;
    const auto add = [&](const QString &key, const QString &value) {
        out.append(u"0."_s + key + u'=' + escapeField(value));
    };
    add(u"N.family"_s, card.surname);
    add(u"N.given"_s, card.name);
    add(u"N.additional"_s, QString());
    add(u"N.prefix"_s, card.title);
    add(u"N.suffix"_s, QString());
    // Simplifying removes the blanks that missing parts leave behind: without a title, " Ann Lee"
    // becomes "Ann Lee".
    add(u"FN"_s, QString(card.title + u' ' + card.name + u' ' + card.surname).simplified());
    for (const auto &[where, d] : {std::pair{u"home"_s, card.home}, std::pair{u"work"_s, card.work}}) {
        // Only filled lines are joined, so a missing second line leaves no doubled comma: "1 High
        // Street" and "Jericho" give "1 High Street, Jericho".
        QStringList street;
        for (const QString &line : {d.address, d.address2, d.address3}) {
            if (!line.isEmpty())
                street.append(line);
        }
        const QString adr = u"ADR["_s + where + u"]."_s;
        add(adr + u"box"_s, QString());
        add(adr + u"extended"_s, QString());
        add(adr + u"street"_s, street.join(u", "_s));
        add(adr + u"city"_s, d.town);
        add(adr + u"region"_s, d.county);
        add(adr + u"code"_s, d.postcode);
        add(adr + u"country"_s, d.country);
        // The types sorted, as the reader script prints them.
        const bool home = where == u"home"_s;
        // "home" sorts before "voice" but "work" after it, hence the two spellings in the first
        // row. "cell" and "fax" sort before both places, so there the place simply follows.
        const std::pair<QString, QString> phones[] = {
                {home ? u"home,voice"_s : u"voice,work"_s, d.phone},
                {u"fax,"_s + where, d.fax},
                {u"cell,"_s + where, d.mobile}};
        for (const auto &[types, value] : phones) {
            if (!value.isEmpty())
                add(u"TEL["_s + types + u']', value);
        }
        // The key does not name the place, so the home and work addresses look alike in the
        // export. That is why readBack has to go by their order.
        if (!d.email.isEmpty())
            add(u"EMAIL[internet]"_s, d.email);
    }
    if (!card.address.isEmpty())
        add(u"EMAIL[internet,pref]"_s, card.address);
    if (!card.jobtitle.isEmpty())
        add(u"TITLE"_s, card.jobtitle);
    // A department is expected only together with an organisation, and no row of addCards has one
    // without the other. "Acme" and "Research" give "Acme;Research".
    if (!card.org.isEmpty())
        // vobject drops an empty last unit.
        add(u"ORG"_s, card.department.isEmpty() ? card.org : card.org + u';' + card.department);
    // A 3.0 export carries one web address without a type, the home one if there is one and
    // otherwise the work one. A 2.1 export carries both with their places.
    if (version == VCardVersion::V30) {
        const QString url = card.home.url.isEmpty() ? card.work.url : card.home.url;
        if (!url.isEmpty())
            add(u"URL[]"_s, url);
    } else {
        if (!card.home.url.isEmpty())
            add(u"URL[home]"_s, card.home.url);
        if (!card.work.url.isEmpty())
            add(u"URL[work]"_s, card.work.url);
    }
    if (!card.notes.isEmpty()) {
        QString note = card.notes;
        // CR LF has to be replaced before the single CR. The other way round, one line break would
        // become two.
        note.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        if (version == VCardVersion::V21)
            note.replace(u'\n', u' ');
        add(u"NOTE"_s, note);
    }
    if (card.birthdate.isValid())
        add(u"BDAY"_s, card.birthdate.toString(Qt::ISODate));
    // Sorted because the reader's lines are compared as they come, so the script has to print them
    // in the same order.
    out.sort();
    return out;
}

// What our reader gives back from our export of card: the street lines
// joined into the first, the home and work addresses in the order written,
// a 2.1 note's line breaks made blanks, one 3.0 web address.
ContactCard readBack(ContactCard card, VCardVersion version)
{
    // The card was passed by value, so it can be edited in place without touching the one the
    // caller exported.
    for (ContactDetails *d : {&card.home, &card.work}) {
        QStringList street;
        for (const QString &line : {d->address, d->address2, d->address3}) {
            if (!line.isEmpty())
                street.append(line);
        }
        d->address = street.join(u", "_s);
        d->address2.clear();
        d->address3.clear();
    }
    // Home comes before work here, as in the export. An empty address takes no place in the list,
    // so a lone work address moves to the front.
    QStringList mails;
    for (const QString &mail : {card.home.email, card.work.email}) {
        if (!mail.isEmpty())
            mails.append(mail);
    }
    // With no own address the first other one becomes it.
    if (card.address.isEmpty() && !mails.isEmpty())
        card.address = mails.takeFirst();
    // The places are filled by position. With an own address and only a work one besides, that one
    // comes back as home.email; value() gives an empty string past the end of the list, which
    // clears the field not used.
    card.home.email = mails.value(0);
    card.work.email = mails.value(1);
    card.notes.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    if (version == VCardVersion::V21) {
        card.notes.replace(u'\n', u' ');
    } else {
        // The single web address of a 3.0 card has no type and is read as the home one. A card
        // with only work.url therefore comes back with it in home.url, and work.url is empty in
        // every case.
        if (card.home.url.isEmpty())
            card.home.url = card.work.url;
        card.work.url.clear();
    }
    // Done after the line breaks are converted, so blanks and breaks at either end of the note are
    // gone in both versions.
    card.notes = card.notes.trimmed();
    return card;
}

QStringList runReader(const QString &path)
{
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes Python write UTF-8 whatever the locale is, because its output is decoded as UTF-8
    // below. Otherwise the rows outside ASCII could fail on some systems.
    environment.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    python.setProcessEnvironment(environment);
    python.start(kPython, {kReader, path});
    // The limit is 60 seconds. The wait also fails when the interpreter could not be started. In
    // each case the caller gets one line that matches no expected field, so the comparison fails
    // and names the reader, while the warning shows what Python said.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {u"reader failed"_s};
    }
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

bool hasVobject()
{
    if (!QFile::exists(kPython))
        return false;
    // Python ends with a code other than 0 when the import fails, and execute() returns a negative
    // number when the program cannot run. Both count as not installed.
    return QProcess::execute(kPython, {u"-c"_s, u"import vobject"_s}) == 0;
}

// The cards of the test's own cases: every field, the characters vCard
// escapes, text outside ASCII, long lines.
void addCards()
{
    // Three tests take their rows from here, and each must fetch the column under this name. A new
    // row has to survive export, our own reader and python3-vobject alike.
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("name only") << QStringList{u"name=Ann"_s, u"surname=Lee"_s};
    QTest::newRow("every field") << QStringList{
            u"title=Dr"_s, u"name=Ann"_s, u"surname=Lee"_s, u"address=ann@example.org"_s,
            u"org=Acme"_s, u"jobtitle=Engineer"_s, u"department=Research"_s,
            u"notes=one\\ntwo"_s, u"birthdate=1970-01-31"_s, u"home.address=1 High Street"_s,
            u"home.address2=Flat 2"_s, u"home.address3=Jericho"_s, u"home.town=Oxford"_s,
            u"home.county=Oxon"_s, u"home.postcode=OX1 2AB"_s, u"home.country=UK"_s,
            u"home.phone=1"_s, u"home.fax=2"_s, u"home.mobile=3"_s,
            u"home.url=http://home.example/"_s, u"home.email=ann@home.example"_s,
            u"work.address=Acme House"_s, u"work.town=London"_s, u"work.phone=4"_s,
            u"work.fax=5"_s, u"work.mobile=6"_s, u"work.url=http://work.example/"_s,
            u"work.email=ann@work.example"_s};
    // Backslashes pass through two layers here, the C++ literal and the field form. In the notes,
    // \\r\\n becomes a real CR LF, while \\\\n becomes a backslash followed by the letter n, which
    // the exporter must not confuse with a line break.
    QTest::newRow("escaped characters") << QStringList{
            u"name=A, B; C: D"_s, u"surname=back\\\\slash"_s, u"org=Smith, Jones; Partners"_s,
            u"department=R;D, West"_s, u"jobtitle=Head: Sales, East"_s,
            u"notes=line 1\\r\\nline 2; with, marks \\\\n \\\\"_s, u"home.address=1 High St, Flat 2"_s,
            u"home.town=Town; with, marks"_s};
    // Each of the 80 letters takes two octets in UTF-8, so the run alone is 160 octets and must be
    // folded. The emoji before it takes four, so a fold that counts characters or cuts anywhere
    // would show.
    QTest::newRow("outside ASCII") << QStringList{
            u"name=Zoë"_s, u"surname=Ünal 日本"_s, u"notes=Ça va? 😀 "_s + QString(80, QChar(0x00E9)),
            u"org=Société Générale"_s, u"home.town=Köln"_s};
    // Each of the three values is longer than one physical line: 200 characters of notes, 132 of
    // street and 119 of web address. The street also has a comma, so an escape stands in a folded
    // line.
    QTest::newRow("long lines") << QStringList{
            u"name=Ann"_s, u"surname=Lee"_s, u"notes="_s + QString(200, u'x'),
            u"home.address="_s + QString(90, u'a') + u", "_s + QString(40, u'b'),
            u"work.url=http://example.org/"_s + QString(100, u'p')};
    // The value changes its place on the way back from 3.0, where it returns as home.url, but
    // stays in work.url with 2.1.
    QTest::newRow("only a work web address") << QStringList{
            u"name=Ann"_s, u"work.url=http://work.example/"_s};
    // With no address of its own, the card gets this one as its main address when read back, and
    // both places end up empty.
    QTest::newRow("only a work e-mail address") << QStringList{
            u"name=Ann"_s, u"work.email=ann@work.example"_s};
}

} // namespace

class TestVCard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every test function and every data row. The list
    // of contacts is global, so entries left by one test would otherwise upset the counts in the
    // import tests.
    void init() { Contact::clearAll(); }
    void cleanup() { Contact::clearAll(); }

    // Exports compared byte for byte with files written by hand from the
    // vCard layout: line order, escapes, folding at 75 octets on a UTF-8
    // boundary, CHARSET on 2.1 lines outside ASCII, CR LF ends.
    void exportMatchesGoldenFile_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"name-only", "full-30", "full-21", "folded-note",
                                 "multibyte-name", "multibyte-name-21"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void exportMatchesGoldenFile()
    {
        QFETCH(QString, name);
        const GoldenCase golden(u"contacts/data/vcard-export"_s, name);
        QString version;
        // The golden input is in the same "key=value" form, with a "version" line added. The exact
        // value "2.1" selects that version and any other text selects 3.0; the check below only
        // catches a missing one.
        const ContactCard card = cardFromFields(
                QString::fromUtf8(golden.input()).split(u'\n', Qt::SkipEmptyParts), &version);
        QVERIFY(!version.isEmpty());
        const QString text = exportVCard(card, version == u"2.1"_s ? VCardVersion::V21
                                                                   : VCardVersion::V30);
        QUILLOMAR_COMPARE_GOLDEN(golden, text.toUtf8());
    }

    // The exporter takes an entry's fields whatever the entry is.
    void exportOfAnEntry()
    {
        auto *entry = new Contact(u"Ann Lee"_s, u"ann@example.org"_s, u"Acme"_s, false);
        entry->setNotes(u"note"_s);
        const QString text = exportVCard(*entry, VCardVersion::V30);
        // The line ends on both sides make sure that the whole line matches, not just a part of
        // it. The entry's single name "Ann Lee" has to arrive split into surname and given name.
        QVERIFY(text.contains(u"\r\nN:Lee;Ann;;;\r\n"_s));
        QVERIFY(text.contains(u"\r\nEMAIL;TYPE=internet,pref:ann@example.org\r\n"_s));
        QVERIFY(text.contains(u"\r\nORG:Acme;\r\n"_s));
        // A folder has only its one name, which goes into the given name and leaves the surname
        // empty.
        auto *folder = new Contact(u"Friends"_s);
        QVERIFY(exportVCard(*folder, VCardVersion::V21).contains(u"\r\nN:;Friends;;;\r\n"_s));
    }

    // Every physical line of a 3.0 export stays within 75 octets and ends
    // in CR LF; no line is cut inside a UTF-8 sequence.
    void exportFoldsByOctets_data() { addCards(); }
    void exportFoldsByOctets()
    {
        QFETCH(QStringList, fields);
        const QByteArray bytes = exportVCard(cardFromFields(fields), VCardVersion::V30).toUtf8();
        QVERIFY(bytes.endsWith("\r\n"));
        // Dropping the last LF keeps split() from adding an empty piece at the end, which would
        // fail the CR check. What remains ends in CR on every line, and so the length below is
        // counted without it.
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        for (const QByteArray &line : lines) {
            QVERIFY2(line.endsWith('\r'), line.constData());
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            // A sequence cut in two decodes to replacement characters, which encode to other bytes
            // than the ones they came from.
            QVERIFY2(QString::fromUtf8(line).toUtf8() == line, line.constData());
        }
    }

    // Our reader gets back what our writer wrote, in both versions.
    void readsOwnExportBack_data() { addCards(); }
    void readsOwnExportBack()
    {
        QFETCH(QStringList, fields);
        const ContactCard card = cardFromFields(fields);
        for (VCardVersion version : {VCardVersion::V30, VCardVersion::V21}) {
            ContactCard read;
            QVERIFY(parseVCard(exportVCard(card, version), read));
            // Comparing field lines and not whole cards makes a failure show which field differs.
            QCOMPARE(cardFields(read), cardFields(readBack(card, version)));
        }
    }

    // python3-vobject reads every field of our exports as we meant it.
    void vobjectReadsOurExport_data() { addCards(); }
    void vobjectReadsOurExport()
    {
        // Asked for each row, so on a system without the module every row is reported as skipped,
        // not as passed.
        if (!hasVobject())
            QSKIP("python3-vobject is not installed");
        QFETCH(QStringList, fields);
        const ContactCard card = cardFromFields(fields);
        QTemporaryDir dir;
        for (VCardVersion version : {VCardVersion::V30, VCardVersion::V21}) {
            const QString path = dir.filePath(u"card.vcf"_s);
            // The second version replaces the first under the same name, so each reader run sees
            // exactly one card.
            QVERIFY(writeFileBytes(path, exportVCard(card, version).toUtf8()));
            QCOMPARE(runReader(path), vobjectFields(card, version));
        }
    }

    // Files as other programs write them.
    void readsFixtures_data()
    {
        QTest::addColumn<QString>("file");
        // "cards" is the number the whole file must yield, and "card" is the index, from 0, of the
        // one whose fields the row lists.
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("card");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("2.1 UTF-8 quoted-printable")
                << u"qp-utf8-21.vcf"_s << 1 << 0
                << QStringList{u"name=Zoë"_s, u"surname=Ünal"_s, u"address=zoe@example.org"_s,
                               u"notes=Café au lait\\nsnake_case and a long line that goes on here"_s,
                               u"home.mobile=+44 7700 900000"_s};
        QTest::newRow("2.1 Latin-1 quoted-printable")
                << u"qp-latin1-21.vcf"_s << 1 << 0
                << QStringList{u"name=André"_s, u"surname=Renée"_s, u"notes=café"_s};
        QTest::newRow("folded base64 photo before EMAIL")
                << u"photo-base64.vcf"_s << 1 << 0
                << QStringList{u"name=Ann"_s, u"surname=Lee"_s, u"address=ann@example.org"_s};
        QTest::newRow("2.1 base64 photo and a blank line")
                << u"photo-base64-21.vcf"_s << 1 << 0
                << QStringList{u"name=Ann"_s, u"surname=Lee"_s, u"address=ann@example.org"_s,
                               u"work.phone=+44 20 0000 0000"_s};
        QTest::newRow("grouped lines")
                << u"item-groups.vcf"_s << 1 << 0
                << QStringList{u"name=Ann"_s, u"surname=Lee"_s, u"address=ann@example.org"_s,
                               u"home.address=1 High Street"_s, u"home.town=Oxford"_s,
                               u"home.postcode=OX1 2AB"_s, u"home.country=UK"_s,
                               u"home.mobile=+44 7700 900000"_s};
        // The same file is read three times, once for each index, so the row shows which of its
        // cards went wrong.
        for (int i = 0; i < 3; ++i) {
            const QStringList people[] = {
                    {u"name=Ann"_s, u"surname=Lee"_s, u"address=ann@example.org"_s,
                     u"notes=first"_s},
                    {u"name=Bob"_s, u"surname=Young"_s, u"address=bob@example.org"_s},
                    {u"name=Cy"_s, u"surname=Zed"_s, u"address=cy@example.org"_s}};
            QTest::addRow("three cards, card %d", i) << u"three-cards.vcf"_s << 3 << i << people[i];
        }
        QTest::newRow("4.0 card")
                << u"v40.vcf"_s << 2 << 0
                << QStringList{u"title=Dr."_s, u"name=Ann Marie"_s, u"surname=Lee"_s,
                               u"address=ann@example.org"_s, u"org=Acme"_s,
                               u"department=Sales"_s, u"home.phone=+44-1865-000000"_s,
                               u"work.address=Acme House"_s, u"work.town=London"_s,
                               u"work.postcode=EC1A 1AA"_s, u"work.country=UK"_s,
                               u"work.email=ann@acme.example"_s, u"birthdate=1970-01-31"_s};
        QTest::newRow("4.0 card without N")
                << u"v40.vcf"_s << 2 << 1
                << QStringList{u"name=Bob"_s, u"surname=Young"_s, u"address=bob@example.org"_s};
        // The euro sign exists in Windows-1252 but not in Latin-1, so it tells the two encodings
        // apart where the accented letters cannot.
        QTest::newRow("Windows-1252 file")
                << u"windows-1252.vcf"_s << 1 << 0
                << QStringList{u"name=Jürgen"_s, u"surname=Müller"_s, u"notes=costs 5 €"_s};
        QTest::newRow("UTF-8 with a byte-order mark")
                << u"bom.vcf"_s << 1 << 0 << QStringList{u"name=Zoë"_s, u"surname=Ünal"_s};
        QTest::newRow("UTF-16 with a byte-order mark")
                << u"utf16.vcf"_s << 1 << 0 << QStringList{u"name=Zoë"_s, u"surname=Ünal"_s};
        // Expects one card with the outer person's fields: the inner card must neither count as a
        // second one nor overwrite the first.
        QTest::newRow("a card inside a card")
                << u"agent-21.vcf"_s << 1 << 0
                << QStringList{u"name=Ann"_s, u"surname=Lee"_s, u"address=ann@example.org"_s};
    }
    void readsFixtures()
    {
        QFETCH(QString, file);
        QFETCH(int, cards);
        QFETCH(int, card);
        QFETCH(QStringList, fields);
        const QByteArray bytes = readFileBytes(kData + file);
        // Stops here if the fixture gave no bytes, so that a missing file is not taken for a
        // parser fault.
        QVERIFY(!bytes.isEmpty());
        const QList<ContactCard> read = parseVCardBytes(bytes);
        // Must come before at(), which may only be given an index inside the list.
        QCOMPARE(read.size(), cards);
        QCOMPARE(cardFields(read.at(card)), fields);
    }

    // Single lines and their traps, one card each.
    void readsLines_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QStringList>("fields");
        // The typed parameters let the rows pass their expected fields as a plain brace list,
        // which the stream operator would not accept.
        const auto row = [](const char *name, const QString &lines, const QStringList &fields) {
            QTest::newRow(name) << lines << fields;
        };
        // The parts of N are surname, given name, additional names, prefix and suffix. Only bare
        // semicolons cut: "Lee\\;Smith" stays one surname, and the given name ends in a single
        // backslash, which the field form writes doubled.
        row("escapes in a name", u"N:Lee\\;Smith;Ann\\, B\\\\;;Dr\\: Prof;"_s,
            {u"title=Dr: Prof"_s, u"name=Ann, B\\\\"_s, u"surname=Lee;Smith"_s});
        // The two backslashes stand for one, so the semicolon after them is bare. Looking only at
        // the character before it would wrongly join "a" and "b".
        row("a semicolon after an escaped backslash still cuts", u"N:a\\\\;b"_s,
            {u"name=b"_s, u"surname=a\\\\"_s});
        row("additional names join the name", u"N:Lee;Ann;Marie Jo;;"_s,
            {u"name=Ann Marie Jo"_s, u"surname=Lee"_s});
        row("FN gives the name when N gives none", u"N:;;;;\nFN:Ann  Lee"_s,
            {u"name=Ann"_s, u"surname=Lee"_s});
        // FN equals the organisation, so it is not split into a person's name.
        row("FN of an organisation stays out of the name", u"FN:Acme\nORG:Acme"_s,
            {u"org=Acme"_s});
        row("N wins over FN", u"FN:Someone Else\nN:Lee;Ann;;;"_s,
            {u"name=Ann"_s, u"surname=Lee"_s});
        row("lower-case names and parameters", u"email;type=internet:ann@example.org"_s,
            {u"address=ann@example.org"_s});
        row("EMAIL without a type is Internet mail", u"EMAIL:ann@example.org"_s,
            {u"address=ann@example.org"_s});
        row("X.400 mail is not an e-mail address", u"EMAIL;TYPE=X400:c=gb;a= ;p=acme"_s, {});
        // PREF decides over the order of the lines: b@x comes second and still becomes the main
        // address. The one without a place goes to home and the one marked WORK to work.
        row("PREF wins, the others are kept",
            u"EMAIL;TYPE=INTERNET:a@x\nEMAIL;TYPE=INTERNET,PREF:b@x\nEMAIL;TYPE=INTERNET,WORK:c@x"_s,
            {u"address=b@x"_s, u"home.email=a@x"_s, u"work.email=c@x"_s});
        row("TEL without a kind is a voice number", u"TEL;TYPE=HOME:1\nTEL;WORK:2"_s,
            {u"home.phone=1"_s, u"work.phone=2"_s});
        row("TEL with both places fills both", u"TEL;TYPE=HOME,WORK,FAX:3"_s,
            {u"home.fax=3"_s, u"work.fax=3"_s});
        // Home is tried first and then work, for each kind of number separately. The second mobile
        // number finds home taken and goes to work, while the voice number still finds home.phone
        // free.
        row("TEL without a place takes a free field", u"TEL;TYPE=CELL:1\nTEL;TYPE=CELL:2\nTEL:3"_s,
            {u"home.phone=3"_s, u"home.mobile=1"_s, u"work.mobile=2"_s});
        row("a pager is no voice number", u"TEL;TYPE=HOME,PAGER:9"_s, {});
        // The colon inside the quotes does not start the value, and the word WORK inside them does
        // not make this a work address.
        row("a quoted parameter holding the place words",
            u"ADR;TYPE=home;LABEL=\"Work: WORK\":;;1 High St;Oxford;;;"_s,
            {u"home.address=1 High St"_s, u"home.town=Oxford"_s});
        // The value holds box, extended address and street in that order. The result puts the
        // street first and the box last, each on a line of its own.
        row("post-office box and extended address are kept",
            u"ADR;TYPE=WORK:PO Box 7;Suite 5;1 Main St;Town;;;"_s,
            {u"work.address=1 Main St\\nSuite 5\\nPO Box 7"_s, u"work.town=Town"_s});
        row("ORG units", u"ORG:Acme;Research;Lab 2"_s,
            {u"org=Acme"_s, u"department=Research, Lab 2"_s});
        row("a semicolon in a note is text", u"NOTE:Met at the conference; likes tea\\, coffee"_s,
            {u"notes=Met at the conference; likes tea, coffee"_s});
        row("notes join with a line break", u"NOTE:one\\ntwo\nNOTE:three"_s,
            {u"notes=one\\ntwo\\nthree"_s});
        row("a URL with WORK only is the work address", u"URL;WORK:http://w/\nURL:http://h/"_s,
            {u"home.url=http://h/"_s, u"work.url=http://w/"_s});
        row("birthday", u"BDAY:1970-01-31"_s, {u"birthdate=1970-01-31"_s});
        // Only the date part counts. Converting the time to a zone an hour or more ahead of UTC
        // would move this birthday to the 16th.
        row("birthday with a time", u"BDAY:1953-10-15T23:10:00Z"_s, {u"birthdate=1953-10-15"_s});
        row("birthday in basic form", u"BDAY:19700131"_s, {u"birthdate=1970-01-31"_s});
        row("an impossible birthday", u"BDAY:1970-02-30"_s, {});
        row("a birthday of seven digits", u"BDAY:1970013"_s, {});
        // An equals sign at the end of a line joins it with the next one, so "au" and "lait" meet
        // without a blank. The underscore is plain text here, unlike in encoded mail headers.
        row("quoted-printable: underscore stays, Latin-1 by its charset",
            u"NOTE;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:caf=E9_au=\nlait"_s,
            {u"notes=café_aulait"_s});
        row("base64 text", u"NOTE;ENCODING=b:Y2Fmw6k="_s, {u"notes=café"_s});
        // Unfolding removes the line break and exactly one blank or tab. The second line has two
        // blanks and keeps one, the third has a single tab and keeps nothing, hence "noteends".
        row("a folded line", u"NOTE:a long\n  note\n\tends"_s, {u"notes=a long noteends"_s});
        row("a line without a colon", u"N\nNOTE:kept"_s, {u"notes=kept"_s});
        row("an empty head", u":value\n;;:x\nNOTE:kept"_s, {u"notes=kept"_s});
    }
    void readsLines()
    {
        QFETCH(QString, lines);
        QFETCH(QStringList, fields);
        // The rows write plain LF for readability and are given CR LF here. Their lines are
        // wrapped into a complete 3.0 card, so a row lists only what it is about.
        const QString text = u"BEGIN:VCARD\r\nVERSION:3.0\r\n"_s
                + QString(lines).replace(u"\n"_s, u"\r\n"_s) + u"\r\nEND:VCARD\r\n"_s;
        ContactCard card;
        // Left-over text that must be gone afterwards, which proves that the parser resets the
        // card it is given. Rows that expect no fields check this for a failed parse as well.
        card.notes = u"from before"_s;
        const bool found = parseVCard(text, card);
        // A card whose lines yield nothing must be reported as not found, so an empty list of
        // fields stands for both results.
        QCOMPARE(found, !fields.isEmpty());
        QCOMPARE(cardFields(card), fields);
    }

    // Text that is no vCard gives no card and does not crash.
    void readsGarbage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only line breaks") << QByteArray("\r\n\n\r\n");
        QTest::newRow("an empty card") << QByteArray("BEGIN:VCARD\r\nEND:VCARD\r\n");
        QTest::newRow("END without BEGIN") << QByteArray("END:VCARD\r\nEND:VCARD\r\n");
        // The length is given because the first byte is zero, which would otherwise end the array
        // at once. It covers the 14 characters and the literal's closing zero.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe:\x01;;;=\n=\n \t", 15);
        QTest::newRow("unclosed quotes") << QByteArray("EMAIL;X=\"a:b;c:d\r\nTEL\"");
        QTest::newRow("soft break at the end") << QByteArray("NOTE;QUOTED-PRINTABLE:abc=");
    }
    void readsGarbage()
    {
        QFETCH(QByteArray, bytes);
        const QList<ContactCard> cards = parseVCardBytes(bytes);
        // One card may come out of such text, but an empty one must have been dropped by the
        // parser.
        for (const ContactCard &card : cards)
            QVERIFY(!(card == ContactCard()));
        QVERIFY(cards.size() <= 1);
    }

    // abook's vCard export of a book the test writes, imported field by
    // field.
    void importsAbookExport()
    {
        const QString abook = QStandardPaths::findExecutable(u"abook"_s);
        if (abook.isEmpty())
            QSKIP("abook is not installed");
        QTemporaryDir dir;
        const QString book = dir.filePath(u"addressbook"_s);
        const QString vcf = dir.filePath(u"book.vcf"_s);
        // The first record fills each field that is checked below and has two e-mail addresses,
        // the second has UTF-8 letters in its name, and the third has a phone number but no e-mail
        // address.
        QVERIFY(writeFileBytes(book, "# abook addressbook file\n\n[format]\nprogram=abook\n"
                                     "version=0.6.1\n\n"
                                     "[0]\nname=Ann Lee\n"
                                     "email=ann@example.org,ann.lee@example.net\n"
                                     "address=1 High Street\naddress2=Flat 2\ncity=Oxford\n"
                                     "state=Oxon\nzip=OX1 2AB\ncountry=UK\nphone=+44 1865 000000\n"
                                     "workphone=+44 20 0000 0000\nfax=+44 1865 000001\n"
                                     "mobile=+44 7700 900000\nurl=http://ann.example.org/\n"
                                     "notes=Met at the conference; likes tea, coffee\n"
                                     "anniversary=1970-01-31\n\n"
                                     "[1]\nname=Zo\xc3\xab \xc3\x9cnal\nemail=zoe@example.org\n\n"
                                     "[2]\nname=Bob Young\nphone=555 0100\n"));
        QProcess process;
        process.start(abook, {u"--datafile"_s, book, u"--convert"_s, u"--informat"_s, u"abook"_s,
                              u"--infile"_s, book, u"--outformat"_s, u"vcard"_s,
                              u"--outfile"_s, vcf});
        // The output file is complete only when abook has ended, so the import has to wait for it.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(importVCardFiles({vcf}));
        const QList<Contact *> &all = Contact::all();
        // The list was empty before, so its size is the number of imported cards. Checked first
        // because at() below needs all three entries, which stand in the order of the book.
        QCOMPARE(all.size(), 3);
        Contact *ann = all.at(0);
        QCOMPARE(ann->name(), u"Ann"_s);
        QCOMPARE(ann->surname(), u"Lee"_s);
        QCOMPARE(ann->address(), u"ann@example.org"_s);
        // The first address of the record became the main one, and the second takes the free home
        // field.
        QCOMPARE(ann->home().email, u"ann.lee@example.net"_s);
        QCOMPARE(ann->home().address, u"1 High Street"_s);
        QCOMPARE(ann->home().address2, u"Flat 2"_s);
        QCOMPARE(ann->home().town, u"Oxford"_s);
        QCOMPARE(ann->home().county, u"Oxon"_s);
        QCOMPARE(ann->home().postcode, u"OX1 2AB"_s);
        QCOMPARE(ann->home().country, u"UK"_s);
        QCOMPARE(ann->home().phone, u"+44 1865 000000"_s);
        QCOMPARE(ann->work().phone, u"+44 20 0000 0000"_s);
        QCOMPARE(ann->home().fax, u"+44 1865 000001"_s);
        QCOMPARE(ann->home().mobile, u"+44 7700 900000"_s);
        QCOMPARE(ann->home().url, u"http://ann.example.org/"_s);
        QCOMPARE(ann->notes(), u"Met at the conference; likes tea, coffee"_s);
        QCOMPARE(ann->birthdate(), QDate(1970, 1, 31));
        QCOMPARE(all.at(1)->name(), u"Zoë"_s);
        QCOMPARE(all.at(1)->surname(), u"Ünal"_s);
        QCOMPARE(all.at(1)->address(), u"zoe@example.org"_s);
        QCOMPARE(all.at(2)->displayName(false), u"Bob Young"_s);
        QCOMPARE(all.at(2)->address(), QString());
        QCOMPARE(all.at(2)->home().phone, u"555 0100"_s);
    }

    // Each card of each file is an entry; a file that cannot be read or
    // holds no card is named in a warning and the rest are still read.
    void importsFilesAndGoesOnAfterAFailure()
    {
        QTemporaryDir dir;
        const QString one = dir.filePath(u"one.vcf"_s);
        const QString empty = dir.filePath(u"empty.vcf"_s);
        const QString missing = dir.filePath(u"missing.vcf"_s);
        QVERIFY(writeFileBytes(one, "BEGIN:VCARD\r\nN:Lee;Ann\r\nEND:VCARD\r\n"));
        QVERIFY(writeFileBytes(empty, QByteArray()));
        // Has to exist before the import starts, so that it is there when the warnings come up.
        MessageBoxRecorder boxes;
        // The bad files stand between and after the good ones, so the result shows that reading
        // went on. The directory is a path that exists but cannot be read as a file. One failure
        // is enough for the import to return false.
        QVERIFY(!importVCardFiles({one, empty, missing, kData + u"three-cards.vcf"_s, dir.path()}));
        QStringList names;
        for (Contact *entry : Contact::all())
            names.append(entry->displayName(false));
        // Entries keep the order of files and cards. Ann Lee is in both good files and appears
        // twice, so equal cards are not merged.
        QCOMPARE(names, (QStringList{u"Ann Lee"_s, u"Ann Lee"_s, u"Bob Young"_s, u"Cy Zed"_s}));
        const QStringList texts = boxes.texts();
        // One warning for each bad path, in the order given. The count is checked before the texts
        // are taken by index.
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts.at(0).contains(empty), qPrintable(texts.at(0)));
        QVERIFY2(texts.at(1).contains(missing), qPrintable(texts.at(1)));
        QVERIFY2(texts.at(2).contains(dir.path()), qPrintable(texts.at(2)));
        // The entries that were read still have to be saved, although the import as a whole
        // returned false.
        QVERIFY(contactsDirty());
    }
};

QUILLOMAR_TEST_MAIN(TestVCard)
#include "tst_VCard.moc"
