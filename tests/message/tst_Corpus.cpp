/*
 * Checks the message model against a second reader over a whole folder of mail. One python3
 * process gets the file names and answers with one JSON object per line; for each answer the same
 * file is read into a Message, and both readings are brought to a common form. A single lambda
 * then counts each comparison and files a difference as accepted or as a mismatch. Parts are
 * compared before texts, because texts are paired by their index in the part lists. Mismatches are
 * gathered over the whole run and reported at the end, after the summary.
 */
#include "message/AddressList.h"
#include "message/DateParsing.h"
#include "message/Message.h"
#include "message/MessageStructure.h"

#include "support/Corpora.h"
#include "support/TestEnvironment.h"

#include <algorithm>

#include <QGuiApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Real mail read by the message model and by Python's email package
// (corpus/email_oracle.py), field by field: subject, From names and
// addresses, date, the list of leaf parts with type, charset and file name,
// and the decoded text of every text part. The corpora are fetched by
// scripts/fetch-corpora.sh and named by QUILLOMAR_CORPUS_DIR.
//
// Where our model answers differently on purpose, the difference is one row
// of the table below; every other difference fails the test.

namespace {

// Why a difference is accepted: either one file (path below the corpus
// folder) or a rule that the comparison applies wherever it fits.
struct Prescribed
{
    // Must be spelled exactly as the name handed to the check lambda, since fileListed compares
    // the two as they stand.
    const char *field; // "subject", "from", "date", "parts", "text"
    // A file is written with forward slashes and starts with the corpus name, as in
    // "python-email/msg_37.txt". The text after "rule:" must equal the literal that the comparison
    // passes to ruleListed.
    const char *where; // a file, or "rule:<name>"
    const char *reason;
};

// Broken quoted-printable where "==" stands for a run of "=" signs.
const char qpDoubleEquals[]
        = "quoted-printable: in \"==\" the first \"=\" starts no escape and stays as text, "
          "the second is read on (RFC 2045 section 6.7); Python turns \"==\" into one \"=\"";

// The rule rows work as switches: the comparison asks ruleListed before it applies an adjustment,
// so removing a row brings the differences it covered back as mismatches. A file row accepts
// whatever difference its field shows in that one file, not just the one its reason describes.
const Prescribed prescribed[] = {
        {"parts", "rule:attached-message",
         "an attached message (message/*) is one part of its own; it is never descended into"},
        {"parts", "rule:signed-content",
         "in a multipart/signed message the signed content is one part whatever its type, and "
         "the signature the other"},
        {"parts", "rule:default-type",
         "a part without Content-Type is plain text, also inside multipart/digest"},
        {"parts", "rule:text-charset",
         "a text part's charset is \"iso-8859-1\" when missing, empty or us-ascii, and only text "
         "parts have one"},
        {"subject", "rule:header-bytes",
         "raw 8-bit header bytes are read as Latin-1, and each encoded word is decoded on its "
         "own (a character split over two words does not join); compared on ASCII only"},
        {"from", "rule:comment-name",
         "\"box (Name)\" gives the name from the comment, and \"<box>\" the address as name"},
        {"from", "rule:inner-encoded-word",
         "an encoded word is decoded also inside a word of a display name"},
        {"from", "rule:header-bytes",
         "raw 8-bit header bytes are read as Latin-1; compared on ASCII only"},
        {"from", "rule:empty-address",
         "\"<>\" gives the empty address (the text between the brackets); Python spells it "
         "\"<>\""},
        {"from", "rule:inner-quotes",
         "quote characters of a display name are left in place, also inside it; compared "
         "without them"},
        {"from", "spamassassin/spam-1/00210.050ffd105bd4e006771ee63cabc59978.txt",
         "the first \"<\" decides, also inside quotes: '\"<Karen Duarte\" <box>'"},
        {"from", "spamassassin/spam-2/00011.bd8c904d9f7b161a813d222230214d50.txt",
         "the name is the text before the first \"<\", also when it looks like an address"},
        {"from", "spamassassin/spam-2/00557.01f1bd4d6e5236e78268f10a498c4aba.txt",
         "only commas outside quotes split, and the first \"<\" decides; Python reads a group"},
        {"from", "spamassassin/spam-2/00080.2dda9e4297c6b66bff478c9d2d3756f1.txt",
         "an element without brackets is the address itself, two at signs included"},
        {"from", "spamassassin/spam-2/00135.9996d6845094dcec94b55eb1a828c7c4.txt",
         "an element without brackets is the address itself, '[ufa]@domain' included"},
        {"from", "spamassassin/spam-2/00136.870132877ae18f6129c09da3a4d077af.txt",
         "an element without brackets is the address itself, '[pi]@domain' included"},
        {"from", "spamassassin/spam-1/00263.13fc73e09ae15e0023bdb13d0a010f2d.txt",
         "an encoded word before \"@\" is decoded in place; Python quotes the decoded local part"},
        {"from", "spamassassin/spam-1/00320.20dcbb5b047b8e2f212ee78267ee27ad.txt",
         "an encoded word before \"@\" is decoded in place; Python quotes the decoded local part"},
        {"from", "spamassassin/spam-1/00323.9e36bf05304c99f2133a4c03c49533a9.txt",
         "an encoded word before \"@\" is decoded in place; Python quotes the decoded local part"},
        {"from", "spamassassin/spam-1/00324.6f320a8c6b5f8e4bc47d475b3d4e86ef.txt",
         "an encoded word before \"@\" is decoded in place; Python quotes the decoded local part"},
        {"date", "rule:three-digit-year", "a year written with three digits (102) counts from 1900"},
        {"date", "spamassassin/spam-1/00068.d10af636a6082d5172ceb34a944486e6.txt",
         "a numeric zone needs its sign: \"01800\" is no zone, so the time counts as UTC"},
        {"date", "spamassassin/spam-2/00001.317e78fa8ee2f54cd4890fdc09ba8176.txt",
         "a numeric zone needs its sign: \"0530\" is no zone, so the time counts as UTC"},
        {"parts", "python-email/msg_37.txt",
         "every delimiter starts a part, so two delimiters in a row give an empty plain-text part"},
        {"parts", "python-email/msg_15.txt",
         "a nested multipart reusing its parent's boundary: the innermost open boundary matches "
         "first and a closing delimiter closes one of them; Python gives up on the nesting"},
        {"parts", "python-email/msg_39.txt",
         "nested multiparts reusing one boundary: the innermost open boundary matches first and "
         "a closing delimiter closes one of them, so every delimiter starts a leaf"},
        {"parts", "python-email/msg_38.txt",
         "a closing delimiter removes only the boundary it names: the text's \"------- "
         "=_aaaaaaaaaa1--\" closes the middle multipart while the inner boundary ..2 stays "
         "open, so its next delimiter starts the patch2 application/octet-stream part; Python "
         "ends the inner multipart with the outer one"},
        {"parts", "spamassassin/spam-2/01359.deafa1d42658c6624c6809a446b7f369.txt",
         "an unquoted parameter value runs to the next \";\" (blanks included): "
         "'filename=Yinxiang Motorcycles.doc'"},
        {"text", "spamassassin/hard-ham-1/00005.34bcaad58ad5f598f5d6af8cfa0c0465.txt",
         qpDoubleEquals},
        {"text", "spamassassin/spam-2/00673.89b0df1a8a6e1a95c48f1f63e48648f4.txt",
         qpDoubleEquals},
        {"text", "spamassassin/spam-2/00734.0c1975b8c2b17fd6c665827706f89eaf.txt",
         qpDoubleEquals},
        {"text", "spamassassin/spam-2/01041.1ece6e061e80e648c8156d52decd0610.txt",
         qpDoubleEquals},
        {"text", "spamassassin/spam-2/01304.114140cd4c51e9795559b974964aa043.txt",
         qpDoubleEquals},
        {"text", "spamassassin/spam-2/01064.50715ffeb13446500895836b77fcee09.txt",
         qpDoubleEquals},
        {"text", "python-email/msg_19.txt",
         "the header runs to the first empty line: the first line, which is no header field, "
         "and its continuation line are the header, so the body starts after them; Python "
         "starts the body at the first line that is no field"},
        {"text", "python-email/msg_35.txt",
         "the header runs to the first empty line, and the empty piece after the last LF is "
         "one: the line without a colon is a header line and the body is empty; Python starts "
         "the body at that line"},
        {"text", "spamassassin/spam-1/00313.fab744bfd5a128fca39b69df9811c086.txt",
         "base64 decoding never fails, it skips what is outside the alphabet: the body decodes, "
         "and the list footer after it (part of the body, which runs to the end of the text) "
         "adds bytes; Python rejects the length and hands back the encoded text"},
        {"text", "spamassassin/spam-2/01072.ac604802c74de2ebc445efc827299b96.txt",
         "equal up to the end of the HTML; after it both decode the unpadded base64 on into "
         "the list footer, whose bytes are no text: ks_c_5601-1987 is read as windows-949, "
         "which replaces an unassigned two-byte pair by one U+FFFD and knows the extension "
         "syllables, where Python's euc-kr replaces the lead byte alone"},
        {"text", "spamassassin/spam-1/00500.85b72f09f6778a085dc8b6821965a76f.txt",
         "labelled gb2312 but written in GBK (traditional characters): gb2312 is read with the "
         "GB18030 codec, a superset, and decodes completely; Python's strict gb2312 leaves "
         "most of those characters undecodable"},
        {"text", "spamassassin/spam-2/01188.67d69a8d6e5c899914556488c8cbd2c9.txt",
         "Big5 0xA1E3: the codec library's Big5 table (Windows code page 950) gives U+FF5E "
         "FULLWIDTH TILDE, Python's U+223C TILDE OPERATOR; both read the same byte pair and "
         "the text is otherwise equal"},
        {"text", "rule:latin1-default",
         "text without a charset (or us-ascii) is read as Latin-1, not as ASCII with "
         "replacement characters"},
};

// Looks at the rule name alone and not at the field. "header-bytes" stands in the table for both
// subject and from, and either row is enough to switch the rule on for both.
bool ruleListed(const char *rule)
{
    // Built as a QByteArray so that the comparison below goes by content; two plain char pointers
    // would be compared by address.
    const QByteArray name = QByteArray("rule:") + rule;
    for (const Prescribed &row : prescribed) {
        if (name == row.where)
            return true;
    }
    return false;
}

// Both texts must match in full, upper and lower case included. A row for "parts" therefore does
// not excuse a "text" difference in the same file.
bool fileListed(const QString &field, const QString &relativePath)
{
    for (const Prescribed &row : prescribed) {
        if (field == QLatin1String(row.field) && relativePath == QLatin1String(row.where))
            return true;
    }
    return false;
}

// Runs of white space are presentation: folding, a TAB after the colon.
QString normalisedLine(const QString &text)
{
    // Trims both ends and turns each inner run into one blank: "a\t b\n c" becomes "a b c".
    return text.simplified();
}

// Trailing blanks of each line and trailing empty lines are presentation
// (quoted-printable encoders add and strip them at will); CRs are line
// ends that Python keeps inside encoded bodies.
QString normalisedText(QString text)
{
    // Goes first, so that "a\r\n" and "a\n" split into the same lines.
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Walks back from the end: for "ab" followed by a blank and a TAB, end goes from 4 to 2. A
        // line of blanks alone becomes empty, which lets the loop below drop it when it stands
        // last.
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        line.truncate(end);
    }
    // Works from the end only. Empty lines between two lines of text stay and are compared.
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// Python hands out display names without their quote characters; ours
// keeps them in place (they are the caller's to drop).
QString unquotedName(QString name)
{
    // Blanks outside the quotes would hide them from the first and last character tests below.
    name = name.trimmed();
    // A lone quote character both starts and ends the text. The size test leaves it in place,
    // where mid() would make the name empty.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    // Done after the outer pair is gone, so that an escaped quote is not mistaken for a closing
    // one: "Al \"Bo\" Li" in quotes becomes Al "Bo" Li. Other backslashes stay as they are.
    name.replace(QLatin1String("\\\""), QLatin1String("\""));
    return normalisedLine(name);
}

// Drops the other characters instead of replacing them, because the two readers may make a
// different number of characters from the same bytes. A raw UTF-8 "Zoë" is "ZoÃ«" when read as
// Latin-1 and may hold U+FFFD on the other side; both shrink to "Zo". Blanks that meet where a
// character went are joined again at the end.
QString asciiOnly(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            result.append(c);
    }
    return result.simplified();
}

// One leaf as the oracle sees it. The order in the list matters: the entry at index i is held
// against the part at index i of our structure.
struct ExpectedPart
{
    QString type;
    QString charset;
    QString filename;
    QString text;
    // Kept apart from text, so that a part whose text is empty can still be told from one without
    // text.
    bool hasText = false;
};

// The leaves our structure is meant to list, from the oracle's entities.
QList<ExpectedPart> expectedParts(const QJsonArray &entities)
{
    QList<ExpectedPart> result;
    // A set flag means that nothing below this entity may become a part. The single pass relies on
    // a parent standing before its children in the array, because the flag is read while the walk
    // is still going on.
    QList<bool> skipped(entities.size(), false);
    const QString topType = entities.isEmpty()
            ? QString()
            : entities.at(0).toObject().value(QLatin1String("type")).toString();
    // Only a signed message at the top counts. A multipart/signed further down is handled like
    // other containers, by its leaves.
    const bool signedTop = topType == QLatin1String("multipart/signed");
    int signedChildren = 0;
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const QJsonObject e = entities.at(i).toObject();
        // Index of the enclosing entity in the same array; a negative value means that there is
        // none.
        const int parent = e.value(QLatin1String("parent")).toInt();
        // The flag is handed down, so deeper levels vanish too. With an attached message at 1, a
        // multipart at 2 (parent 1) and a text at 3 (parent 2), entity 1 is listed once, and 2 and
        // 3 are left out.
        if (parent >= 0 && skipped.at(parent)) {
            skipped[i] = true;
            continue;
        }
        const QString type = e.value(QLatin1String("type")).toString();
        bool leaf = !e.value(QLatin1String("container")).toBool();
        // An attached message is a container for Python. Turning it into a leaf and flagging it
        // keeps its own parts out of the list.
        if (!leaf && type.startsWith(QLatin1String("message/")) && ruleListed("attached-message")) {
            leaf = true;
            skipped[i] = true;
        }
        // The counter moves only for direct children of a signed top, because the tests before it
        // end the expression otherwise. The first child thus becomes one leaf even when it is a
        // multipart, and the second, the signature, takes the normal way.
        if (signedTop && parent == 0 && signedChildren++ == 0 && ruleListed("signed-content")) {
            leaf = true;
            skipped[i] = true;
        }
        if (!leaf)
            continue;
        ExpectedPart part;
        part.type = type;
        part.charset = e.value(QLatin1String("charset")).toString();
        part.filename = e.value(QLatin1String("filename")).toString();
        // A missing or null text gives false, while an empty string still counts as text. A part
        // flagged above gives false as well, so signed content is compared by type, charset and
        // name but not by its text.
        part.hasText = e.value(QLatin1String("text")).isString() && !skipped.at(i);
        part.text = e.value(QLatin1String("text")).toString();
        result.append(part);
    }
    return result;
}

// A difference found in no row of the table. Both texts are kept in the reduced form in which they
// were compared, so the report shows what really differed and not presentation.
struct Mismatch
{
    QString file;
    QString field;
    QString ours;
    QString theirs;
};

} // namespace

// QTest calls initTestCase before the test itself and skips the test when it fails, so the
// comparison can count on m_corpus being set.
class TestCorpus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messagesMatchPythonEmail();

private:
    // The folder above both corpora, set by initTestCase. The file rows of the table are relative
    // to it.
    QString m_corpus;
};

void TestCorpus::initTestCase()
{
    // Both corpora, or a failure in the words of the fetch that missed one.
    QString folder;
    QUILLOMAR_REQUIRE_CORPUS(QStringLiteral("python-email"), folder);
    QUILLOMAR_REQUIRE_CORPUS(QStringLiteral("spamassassin"), folder);
    // Taken from the environment and not from folder, because the paths in the table begin with
    // the name of the corpus.
    m_corpus = qEnvironmentVariable("QUILLOMAR_CORPUS_DIR");
}

// Each answer of the oracle names its file, so the pairing with our reading does not hang on the
// order of the answers. The fields are independent of each other down to the parts; from there on,
// a failed step ends the work on that message.
void TestCorpus::messagesMatchPythonEmail()
{
    QStringList files;
    QDirIterator it(m_corpus, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // QDirIterator promises no order; sorting sends the names in the same order on each run.
    files.sort();
    // An empty folder could otherwise pass unnoticed, since the count at the end would compare 0
    // with 0.
    QVERIFY2(!files.isEmpty(), qPrintable(QStringLiteral("no messages in %1").arg(m_corpus)));

    QProcess oracle;
    // Python's error messages go straight to the output of the test, which leaves standard output
    // to the JSON lines.
    oracle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    oracle.start(QStringLiteral("python3"),
                 {QStringLiteral(QUILLOMAR_TEST_DATA "/message/corpus/email_oracle.py")});
    QVERIFY2(oracle.waitForStarted(), "python3 could not be started");
    oracle.write(files.join(QLatin1Char('\n')).toUtf8() + '\n');
    // Gives the oracle its end of input. A script that reads to the end would otherwise wait until
    // the time limit below is reached.
    oracle.closeWriteChannel();
    QVERIFY2(oracle.waitForFinished(110000), "the oracle did not finish");
    // An uncaught Python exception ends the script with another code; stop here before half an
    // answer is compared.
    QCOMPARE(oracle.exitCode(), 0);
    const QList<QByteArray> lines = oracle.readAllStandardOutput().split('\n');

    // Counts comparisons, not messages: a message adds one for each of its text parts, and none
    // for a field that was passed over.
    QMap<QString, int> compared;
    QMap<QString, int> mismatchCount;
    QMap<QString, int> prescribedCount;
    QSet<QString> stillDiffering; // "field file" of prescribed file rows seen to differ
    QList<Mismatch> mismatches;
    int messages = 0;
    const QDir base(m_corpus);
    for (const QByteArray &line : lines) {
        // The split leaves an empty piece after the last line end.
        if (line.isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString path = entry.value(QLatin1String("file")).toString();
        // Cuts off the folder of this machine, so that the path can match a file row of the table.
        const QString relative = base.relativeFilePath(path);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        Message message(file.readAll());
        // Counted before a field can be passed over or the message left early, because the total
        // must equal the number of files at the end.
        ++messages;

        QStringList errors;
        for (const QJsonValue &error : entry.value(QLatin1String("errors")).toArray())
            errors.append(error.toString());
        // An error belongs to a field when it starts with the field's name. That field is then not
        // compared, since there is no answer to hold ours against.
        const auto hasError = [&](const char *field) {
            for (const QString &error : std::as_const(errors)) {
                if (error.startsWith(QLatin1String(field)))
                    return true;
            }
            return false;
        };
        // Equality is tested before the table. A listed file that agrees is therefore not noted in
        // stillDiffering, and its row is reported at the end as no longer needed.
        const auto check = [&](const QString &field, const QString &ours, const QString &theirs) {
            ++compared[field];
            if (ours == theirs)
                return;
            if (fileListed(field, relative)) {
                ++prescribedCount[field];
                stillDiffering.insert(field + QLatin1Char(' ') + relative);
                return;
            }
            ++mismatchCount[field];
            mismatches.append({relative, field, ours, theirs});
        };

        if (errors.contains(QLatin1String("message:")))
            continue;

        if (!hasError("subject")) {
            QString ours = normalisedLine(message.subject());
            QString theirs = normalisedLine(entry.value(QLatin1String("subject")).toString());
            // A replacement character on either side shows that one reader could not make sense of
            // the raw bytes. Subjects without one are compared in full, letters beyond ASCII
            // included.
            if ((ours.contains(QChar(0xFFFD)) || theirs.contains(QChar(0xFFFD)))
                && ruleListed("header-bytes")) {
                ours = asciiOnly(ours);
                theirs = asciiOnly(theirs);
            }
            check(QStringLiteral("subject"), ours, theirs);
        }

        if (!hasError("from")) {
            QStringList ours;
            const QStringList elements = splitAddressList(message.from());
            const QJsonArray pairs = entry.value(QLatin1String("from")).toArray();
            QStringList theirs;
            for (qsizetype i = 0; i < elements.size(); ++i) {
                const QString &element = elements.at(i);
                QString name = unquotedName(extractDisplayName(element, false, false));
                const QString address = extractAddress(element);
                QString theirName;
                QString theirAddress;
                // The rules below need a partner from Python. An element without one is added to
                // our list alone, so the joined texts differ and the surplus shows.
                if (i < pairs.size()) {
                    theirName = unquotedName(pairs.at(i).toArray().at(0).toString());
                    theirAddress = pairs.at(i).toArray().at(1).toString();
                    // True for "box (Name)" and for "<box>", false for "Name <box>". In that last
                    // form an empty name from Python stays a difference.
                    const bool comment = !element.contains(QLatin1Char('<'))
                            || element.trimmed().startsWith(QLatin1Char('<'));
                    // Taking over our name drops the name from the comparison for this element;
                    // the address is still compared.
                    if ((comment && theirName.isEmpty() && ruleListed("comment-name"))
                        || (theirName.contains(QLatin1String("=?"))
                            && ruleListed("inner-encoded-word")))
                        theirName = name;
                    if (address.isEmpty() && theirAddress == QLatin1String("<>")
                        && ruleListed("empty-address"))
                        theirAddress.clear();
                    // unquotedName has already removed an outer pair, so this is about quotes
                    // further in. Both sides lose them, and the blanks they leave behind are
                    // joined.
                    if (name.contains(QLatin1Char('"')) && ruleListed("inner-quotes")) {
                        name = name.remove(QLatin1Char('"')).simplified();
                        theirName = theirName.remove(QLatin1Char('"')).simplified();
                    }
                }
                ours.append(name + QLatin1String(" <") + address + QLatin1Char('>'));
                if (i < pairs.size())
                    theirs.append(theirName + QLatin1String(" <") + theirAddress
                                  + QLatin1Char('>'));
            }
            // Addresses that only Python found are added, so that one we missed shows up as a
            // difference. The loop does not run when our list is as long or longer.
            for (qsizetype i = elements.size(); i < pairs.size(); ++i) {
                theirs.append(unquotedName(pairs.at(i).toArray().at(0).toString())
                              + QLatin1String(" <") + pairs.at(i).toArray().at(1).toString()
                              + QLatin1Char('>'));
            }
            QString oursJoined = ours.join(QLatin1String(", "));
            QString theirsJoined = theirs.join(QLatin1String(", "));
            // Undecodable bytes arrive from Python as lone surrogates. The halves of a valid pair
            // pass this test too, so a name with an emoji is compared on ASCII as well.
            const bool undecoded
                    = std::any_of(theirsJoined.cbegin(), theirsJoined.cend(),
                                  [](QChar c) { return c == QChar(0xFFFD) || c.isSurrogate(); });
            if (undecoded && ruleListed("header-bytes")) {
                oursJoined = asciiOnly(oursJoined);
                theirsJoined = asciiOnly(theirsJoined);
            }
            check(QStringLiteral("from"), oursJoined, theirsJoined);
        }

        const QJsonValue date = entry.value(QLatin1String("date"));
        // Wants exactly three digits between blanks, after a letter and before another digit: "Nov
        // 102 01:50" matches and "Nov 2002 01:50" does not. Being static, it is compiled once and
        // not for each message.
        static const QRegularExpression threeDigitYear(QStringLiteral("[a-z] [0-9]{3} [0-9]"),
                                                       QRegularExpression::CaseInsensitiveOption);
        // A date the oracle could not give is no number in the JSON, and then there is nothing to
        // compare.
        if (!hasError("date") && date.isDouble()
            && !(message.date().contains(threeDigitYear) && ruleListed("three-digit-year"))) {
            check(QStringLiteral("date"), QString::number(qint64(message.sentTime())),
                  QString::number(qint64(date.toDouble())));
        }

        // The charset and the file name are part of each line of the part list, and the texts
        // depend on that list, so the rest of the message is passed over.
        if (hasError("charset") || hasError("filename"))
            continue;
        const MessageStructure *structure = message.buildStructure();
        const QList<ExpectedPart> expected
                = expectedParts(entry.value(QLatin1String("parts")).toArray());
        QStringList oursParts;
        QStringList theirParts;
        for (const MessagePart &part : structure->parts) {
            QString type = part.contentType.value;
            QString charset = part.charset.toLower();
            if (type.isEmpty() && ruleListed("default-type")) {
                // Read as Latin-1 plain text, whatever its container says.
                const qsizetype i = oursParts.size();
                // The part is not yet appended, so the size of the list is its index. Where Python
                // names an untyped part message/rfc822, as in a digest, that type is taken over to
                // keep the lists equal; the index is tested first because our list may be the
                // longer one.
                type = i < expected.size() && expected.at(i).type == QLatin1String("message/rfc822")
                        ? expected.at(i).type
                        : QStringLiteral("text/plain");
                charset = type == QLatin1String("text/plain") ? QStringLiteral("iso-8859-1")
                                                              : QString();
            }
            if (type == QLatin1String("text"))
                type = QStringLiteral("text/plain");
            oursParts.append(type + QLatin1Char(' ') + charset + QLatin1Char(' ') + part.name);
        }
        for (const ExpectedPart &part : expected) {
            QString charset = part.charset;
            const bool text = part.type.startsWith(QLatin1String("text/"));
            // Brings the oracle's charset to the form of our model: "us-ascii" or nothing becomes
            // "iso-8859-1" for a text, and an image loses whatever it has.
            if (ruleListed("text-charset")) {
                if (!text)
                    charset.clear();
                else if (charset.isEmpty() || charset == QLatin1String("us-ascii"))
                    charset = QStringLiteral("iso-8859-1");
            }
            theirParts.append(part.type + QLatin1Char(' ') + charset + QLatin1Char(' ')
                              + part.filename);
        }
        check(QStringLiteral("parts"), oursParts.join(QLatin1String(" | ")),
              theirParts.join(QLatin1String(" | ")));
        // Also taken when the table accepts the difference. With unequal lists, index i could mean
        // another part or lie past the end of our list.
        if (oursParts != theirParts || hasError("text"))
            continue;
        const QByteArray working = message.workingText();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (!expected.at(i).hasText)
                continue;
            const MessagePart &part = structure->parts.at(i);
            QString ours = partText(working, part, false);
            QString theirs = expected.at(i).text;
            // Python keeps undecodable bytes as lone surrogates.
            for (QChar &c : theirs) {
                if (c.isSurrogate())
                    c = QChar(0xFFFD);
            }
            // Python marks each byte it cannot read by one character, and Latin-1 gives one
            // character for each byte. With ours replaced as well, "café" becomes "caf" and U+FFFD
            // on both sides: the place and number of such bytes are still compared, their value is
            // not.
            if ((part.charset.isEmpty()
                 || part.charset.compare(QLatin1String("iso-8859-1"), Qt::CaseInsensitive) == 0)
                && theirs.contains(QChar(0xFFFD)) && ruleListed("latin1-default")) {
                for (QChar &c : ours) {
                    if (c.unicode() >= 0x80)
                        c = QChar(0xFFFD);
                }
            }
            check(QStringLiteral("text"), normalisedText(ours), normalisedText(theirs));
        }
    }

    QStringList summary;
    for (auto i = compared.cbegin(); i != compared.cend(); ++i) {
        // value() gives 0 for a field that has no entry, as when nothing differed.
        summary.append(QStringLiteral("%1: %2 compared, %3 prescribed file rows, %4 unlisted")
                               .arg(i.key())
                               .arg(i.value())
                               .arg(prescribedCount.value(i.key()))
                               .arg(mismatchCount.value(i.key())));
    }
    qInfo().noquote() << QStringLiteral("%1 messages compared; %2")
                                 .arg(messages)
                                 .arg(summary.join(QLatin1String("; ")));
    // A file row whose file no longer differs describes nothing: say so,
    // so the table does not collect rows for behaviour that has changed.
    for (const Prescribed &row : prescribed) {
        // Must be put together just like the entries of stillDiffering, field, blank, path;
        // otherwise each file row would be reported.
        const QString key = QLatin1String(row.field) + QLatin1Char(' ') + QLatin1String(row.where);
        if (!QByteArray(row.where).startsWith("rule:") && !stillDiffering.contains(key))
            qWarning().noquote() << "prescribed row no longer differs:" << key;
    }
    // Stands after the summary, so the counts are printed even when an answer is missing.
    QCOMPARE(messages, files.size());
    if (!mismatches.isEmpty()) {
        // Unset, not a number, zero or negative: each of these falls back to 10.
        const int shown = qEnvironmentVariableIntValue("QUILLOMAR_CORPUS_SHOW") > 0
                ? qEnvironmentVariableIntValue("QUILLOMAR_CORPUS_SHOW")
                : 10;
        for (qsizetype i = 0; i < mismatches.size() && i < shown; ++i) {
            const Mismatch &m = mismatches.at(i);
            qsizetype from = 0;
            // Finds the first character that differs. When one text is the beginning of the other,
            // the walk stops at the end of the shorter one.
            while (from < m.ours.size() && from < m.theirs.size()
                   && m.ours.at(from) == m.theirs.at(from))
                ++from;
            // Steps back 60 characters to show some context: a difference at 200 prints from 140
            // on, one at 20 prints from the start.
            from = qMax<qsizetype>(0, from - 60);
            qWarning().noquote() << m.file << m.field << "\n  ours:  " << m.ours.mid(from, 300)
                                 << "\n  python:" << m.theirs.mid(from, 300);
        }
        QFAIL(qPrintable(QStringLiteral("%1 unlisted differences").arg(mismatches.size())));
    }
}

QUILLOMAR_TEST_MAIN(TestCorpus)
#include "tst_Corpus.moc"
