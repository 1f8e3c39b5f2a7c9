/*
 * Turns contact cards into vCard 2.1 or 3.0 text and reads vCard text or files back into cards.
 * Writing escapes each value, builds a line from it in UTF-8 and folds that line for 3.0. Reading
 * joins physical lines into logical ones, parses what stands before the colon into a Head, and
 * hands the Head and the raw value to the CardReader of the open card. Structured values are cut
 * into components while still bytes, and only then decoded. E-mail addresses and the formatted
 * name wait until the card ends, since their place depends on the other lines.
 */
#include "contacts/VCard.h"

#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "app/BoxPresenter.h"
#include "message/Charsets.h"
#include "message/TransferEncodings.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringConverter>
#include <QTextCodec>

#include <optional>

namespace {

// The texts are looked up in the context "VCard", so translations must be filed under that name.
QString vCardText(const char *text)
{
    return QCoreApplication::translate("VCard", text);
}

// ---------------------------------------------------------------- writing

// RFC 2426 4: a text value escapes backslash, comma and semicolon, and
// writes a line break as "\n". A colon needs nothing: readers that follow
// the RFC take "\:" as a backslash and a colon.
QString escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u',':
            out += QLatin1String("\\,");
            break;
        case u';':
            out += QLatin1String("\\;");
            break;
        case u'\r':
            // A CR LF pair is one break: the LF is skipped here, or the pair would come out as
            // two. A lone CR counts as a break too.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            out += QLatin1String("\\n");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Decides whether a 2.1 line needs a CHARSET parameter. An empty text counts as ASCII.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Appends one content line in UTF-8, folded for 3.0: no physical line
// passes 75 octets (a continuation's leading blank included) and no cut
// falls inside a UTF-8 sequence.
void appendLine(QByteArray &out, const QByteArray &line, VCardVersion version)
{
    constexpr qsizetype limit = 75;
    if (version == VCardVersion::V21 || line.size() <= limit) {
        out += line;
        out += "\r\n";
        return;
    }
    qsizetype at = 0;
    bool first = true;
    while (at < line.size()) {
        // A continuation holds one octet less because its leading blank counts. A line of 200
        // ASCII octets is cut into 75, 74 and 51, which go out as physical lines of 75, 75 and 52
        // octets.
        const qsizetype room = first ? limit : limit - 1;
        // The test end > at + 1 below leaves at least one octet for each round, so the loop moves
        // on even over bytes that are not UTF-8.
        qsizetype end = std::min(line.size(), at + room);
        // Back off to the start of a UTF-8 sequence.
        while (end < line.size() && end > at + 1 && (uchar(line.at(end)) & 0xC0) == 0x80)
            --end;
        if (!first)
            out += ' ';
        out.append(line.constData() + at, end - at);
        out += "\r\n";
        at = end;
        first = false;
    }
}

} // namespace

// Gathers the contact's values into a plain card, so the writer below has to know only
// ContactCard.
ContactCard contactCardOf(const Contact &contact)
{
    ContactCard card;
    card.title = contact.title();
    card.name = contact.name();
    card.surname = contact.surname();
    card.address = contact.address();
    card.org = contact.org();
    card.jobtitle = contact.jobtitle();
    card.department = contact.department();
    card.notes = contact.notes();
    card.home = contact.home();
    card.work = contact.work();
    card.birthdate = contact.birthdate();
    return card;
}

QString exportVCard(const Contact &contact, VCardVersion version)
{
    return exportVCard(contactCardOf(contact), version);
}

// The text is built as UTF-8 bytes because folding counts octets, and becomes characters only on
// return. BEGIN, VERSION, N, FN, both ADR lines and END are written for every card; the other
// lines need a value.
QString exportVCard(const ContactCard &card, VCardVersion version)
{
    const bool v21 = version == VCardVersion::V21;
    QByteArray out;
    out.reserve(512);
    // name: the property and its parameters; value: already escaped.
    const auto line = [&](const char *name, const QString &value) {
        QByteArray text = name;
        // Only 2.1 gets this parameter, and only for a value with a character outside ASCII.
        if (v21 && !isAscii(value))
            text += ";CHARSET=UTF-8";
        text += ':';
        text += value.toUtf8();
        appendLine(out, text, version);
    };
    // Escapes the value as a whole, so it suits single values only. N, ADR and ORG escape each
    // component on its own; otherwise their separating semicolons would be escaped as well.
    const auto lineIf = [&](const char *name, const QString &value) {
        if (!value.isEmpty())
            line(name, escapeText(value));
    };
    const QChar semi = u';';

    appendLine(out, "BEGIN:vCard", version);
    appendLine(out, v21 ? "VERSION:2.1" : "VERSION:3.0", version);
    // The components must keep the order CardReader::apply() reads: surname, name, additional
    // names, title, then an empty suffix. Surname Doe, name Jane and title Dr give
    // "Doe;Jane;;Dr;".
    line("N", escapeText(card.surname) + semi + escapeText(card.name) + semi + semi
                      + escapeText(card.title) + semi);
    // simplified() takes away the blanks that empty parts leave: without a title, " Jane Doe"
    // becomes "Jane Doe".
    line("FN", escapeText(QString(card.title + u' ' + card.name + u' ' + card.surname).simplified()));
    // Writes seven components, the first two (post-office box and extended address) empty. The
    // filled street lines are joined into the third, and the comma between them is escaped, so
    // they read back as a single street line. An empty block gives ";;;;;;".
    const auto address = [&](const char *name, const ContactDetails &block) {
        QStringList street;
        for (const QString &part : {block.address, block.address2, block.address3}) {
            if (!part.isEmpty())
                street.append(part);
        }
        line(name, QLatin1String(";;") + escapeText(street.join(QLatin1String(", "))) + semi
                           + escapeText(block.town) + semi + escapeText(block.county) + semi
                           + escapeText(block.postcode) + semi + escapeText(block.country));
    };
    address("ADR;TYPE=home", card.home);
    address("ADR;TYPE=work", card.work);
    lineIf("TEL;TYPE=home,voice", card.home.phone);
    lineIf("TEL;TYPE=home,fax", card.home.fax);
    lineIf("TEL;TYPE=home,cell", card.home.mobile);
    lineIf("TEL;TYPE=work,voice", card.work.phone);
    lineIf("TEL;TYPE=work,fax", card.work.fax);
    lineIf("TEL;TYPE=work,cell", card.work.mobile);
    // "pref" makes finish() take this one as the card's own address when the text is read back.
    // The home and work addresses carry no place word; the reader fills home before work, so their
    // order here matters.
    lineIf("EMAIL;TYPE=internet,pref", card.address);
    lineIf("EMAIL;TYPE=internet", card.home.email);
    lineIf("EMAIL;TYPE=internet", card.work.email);
    lineIf("TITLE", card.jobtitle);
    // The semicolon is written even without a department: "Acme;" reads back as organisation Acme
    // and an empty department.
    if (!card.org.isEmpty())
        line("ORG", escapeText(card.org) + semi + escapeText(card.department));
    if (v21) {
        // Written as they are; a line break would end the line early.
        const auto url = [&](const char *name, QString value) {
            value.remove(u'\r');
            value.remove(u'\n');
            if (!value.isEmpty())
                line(name, value);
        };
        url("URL;HOME", card.home.url);
        url("URL;WORK", card.work.url);
    } else {
        // 3.0 gets a single URL with no place: the home one, or the work one when home has none.
        lineIf("URL", card.home.url.isEmpty() ? card.work.url : card.home.url);
    }
    if (!card.notes.isEmpty()) {
        QString note = card.notes;
        // A 2.1 reader knows no escaped line break. Replaced before
        // escaping, so a backslash and an n of the text itself stay.
        if (v21) {
            // The pair goes first, or CR LF would turn into two blanks.
            note.replace(QLatin1String("\r\n"), QLatin1String(" "));
            note.replace(u'\r', u' ').replace(u'\n', u' ');
        }
        line("NOTE", escapeText(note));
    }
    if (card.birthdate.isValid())
        line("BDAY", card.birthdate.toString(QStringLiteral("yyyy-MM-dd")));
    appendLine(out, "END:vCard", version);
    return QString::fromUtf8(out);
}

// ---------------------------------------------------------------- reading

namespace {

// The parameter words the reader tests, as bits.
enum Word : quint32 {
    // The bits combine, as one line may carry several words: a home cell phone that also takes
    // voice has WHome | WCell | WVoice.
    WHome = 1 << 0,
    WWork = 1 << 1,
    WVoice = 1 << 2,
    WFax = 1 << 3,
    WCell = 1 << 4,
    WInternet = 1 << 5,
    WPref = 1 << 6,
    WOtherPhone = 1 << 7, // pager, modem, car, ...: not a voice line
    WOtherMail = 1 << 8, // X.400 and the old online services
};

enum class Encoding { None, QuotedPrintable, Base64 };

// Other stands for a property the reader does not use; readCards() drops such a line.
enum class Property { Other, Begin, End, N, FN, Org, Title, Note, Adr, Tel, Email, Url, Bday };

// The parsed part of a line before its colon. An empty charset means that the line named none, and
// decodeBytes() then goes by the default it is given.
struct Head
{
    Property property = Property::Other;
    quint32 words = 0;
    Encoding encoding = Encoding::None;
    QByteArray charset;
};

Property propertyOf(QByteArrayView name)
{
    // A group prefix ("item1.EMAIL") names a group of lines, not a property.
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    struct Row
    {
        const char *name;
        Property property;
    };
    static constexpr Row rows[] = {
            {"BEGIN", Property::Begin}, {"END", Property::End},     {"N", Property::N},
            {"FN", Property::FN},       {"ORG", Property::Org},     {"TITLE", Property::Title},
            {"NOTE", Property::Note},   {"ADR", Property::Adr},     {"TEL", Property::Tel},
            {"EMAIL", Property::Email}, {"URL", Property::Url},     {"BDAY", Property::Bday},
    };
    // Names are compared whole and without regard to case, so the row for N does not catch NOTE.
    for (const Row &row : rows) {
        if (name.compare(QByteArrayView(row.name), Qt::CaseInsensitive) == 0)
            return row.property;
    }
    return Property::Other;
}

// A word missing from the table gives 0, so callers can OR the result in without testing it.
quint32 wordOf(QByteArrayView word)
{
    struct Row
    {
        const char *word;
        quint32 bit;
    };
    static constexpr Row rows[] = {
            {"HOME", WHome},           {"WORK", WWork},           {"VOICE", WVoice},
            {"FAX", WFax},             {"CELL", WCell},           {"INTERNET", WInternet},
            {"PREF", WPref},           {"PAGER", WOtherPhone},    {"MODEM", WOtherPhone},
            {"CAR", WOtherPhone},      {"ISDN", WOtherPhone},     {"VIDEO", WOtherPhone},
            {"BBS", WOtherPhone},      {"TEXTPHONE", WOtherPhone}, {"TEXT", WOtherPhone},
            {"X400", WOtherMail},      {"AOL", WOtherMail},       {"APPLELINK", WOtherMail},
            {"ATTMAIL", WOtherMail},   {"CIS", WOtherMail},       {"EWORLD", WOtherMail},
            {"IBMMAIL", WOtherMail},   {"MCIMAIL", WOtherMail},   {"POWERSHARE", WOtherMail},
            {"PRODIGY", WOtherMail},   {"TLX", WOtherMail},
    };
    word = word.trimmed();
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        word = word.sliced(1, word.size() - 2);
    for (const Row &row : rows) {
        if (word.compare(QByteArrayView(row.word), Qt::CaseInsensitive) == 0)
            return row.bit;
    }
    return 0;
}

// Splits at sep outside double quotes (parameter values may be quoted and
// hold ';', ':' and ',').
template<typename F>
void forEachUnquoted(QByteArrayView text, char sep, F &&f)
{
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == sep && !quoted) {
            f(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The last piece has no separator behind it, so f runs at least once, even for an empty text.
    // After a quote that is never closed, the rest stays one piece.
    f(text.sliced(start));
}

// Finds the colon between head and value. In ADR;LABEL="a:b":;;Street it passes over the quoted
// colon and gives the one after the closing quote. The result is -1 when there is none.
qsizetype unquotedColon(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

// Accepts both styles of parameters: "TEL;HOME;VOICE" and "TEL;TYPE=home,voice" each give Tel with
// WHome | WVoice. Repeated TYPE parameters add up.
Head parseHead(QByteArrayView head)
{
    Head result;
    bool first = true;
    forEachUnquoted(head, ';', [&](QByteArrayView piece) {
        piece = piece.trimmed();
        if (first) {
            first = false;
            result.property = propertyOf(piece);
            return;
        }
        // The first piece has set the property by now; for one the reader does not use, the
        // parameters need no parsing.
        if (piece.isEmpty() || result.property == Property::Other)
            return;
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0) {
            // 2.1 lists its types and its encoding as bare words.
            if (piece.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
                result.encoding = Encoding::QuotedPrintable;
            else if (piece.compare("BASE64", Qt::CaseInsensitive) == 0)
                result.encoding = Encoding::Base64;
            else
                result.words |= wordOf(piece);
            return;
        }
        const QByteArrayView name = piece.first(eq).trimmed();
        QByteArrayView value = piece.sliced(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        if (name.compare("TYPE", Qt::CaseInsensitive) == 0) {
            forEachUnquoted(value, ',', [&](QByteArrayView word) { result.words |= wordOf(word); });
        } else if (name.compare("ENCODING", Qt::CaseInsensitive) == 0) {
            // Any other encoding name, such as 8BIT, leaves None, and the value is then taken as
            // raw bytes.
            if (value.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
                result.encoding = Encoding::QuotedPrintable;
            else if (value.compare("B", Qt::CaseInsensitive) == 0
                     || value.compare("BASE64", Qt::CaseInsensitive) == 0)
                result.encoding = Encoding::Base64;
        } else if (name.compare("CHARSET", Qt::CaseInsensitive) == 0) {
            result.charset = value.toByteArray();
        } else if (name.compare("PREF", Qt::CaseInsensitive) == 0) {
            result.words |= WPref; // 4.0: PREF=1
        }
    });
    return result;
}

bool isUtf8Name(QByteArrayView charset)
{
    return charset.compare("UTF-8", Qt::CaseInsensitive) == 0
            || charset.compare("UTF8", Qt::CaseInsensitive) == 0;
}

// How the reader turns the bytes of one value into text.
struct TextDecoding
{
    // Raw values are UTF-8 whatever they say (the caller's text was
    // already characters); else raw values follow their CHARSET.
    bool rawIsUtf8 = true;
    // Raw values without CHARSET: UTF-8, or Windows-1252 for a file that
    // is not valid UTF-8.
    bool fileIsUtf8 = true;
};

// A named charset other than UTF-8 decides if a codec is found for it. If none is found, the bytes
// are still tried as UTF-8 before decodeContactText() gets them.
QString decodeBytes(QByteArrayView bytes, QByteArrayView charset, bool utf8Default)
{
    if (!charset.isEmpty() && !isUtf8Name(charset)) {
        if (QTextCodec *codec = codecForCharset(charset))
            return codec->toUnicode(bytes.data(), int(bytes.size()));
    }
    // A line that names a charset gets the UTF-8 test even in a file that is not UTF-8 as a whole.
    // The validity test keeps broken sequences from turning into replacement characters.
    if (utf8Default || !charset.isEmpty()) {
        if (isValidUtf8(bytes))
            return QString::fromUtf8(bytes);
    }
    return decodeContactText(bytes.toByteArray());
}

// RFC 2426 4: "\n" and "\N" are line breaks, any other escaped character
// stands for itself.
QString unescapeValue(const QString &text)
{
    if (!text.contains(u'\\'))
        return text.trimmed();
    QString out;
    out.reserve(text.size());
    // A single pass from the left keeps an escaped backslash apart from what follows it: two
    // backslashes and an n give one backslash and an n, not a line break. Separate replacements
    // could not tell these cases apart.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size()) {
            c = text.at(++i);
            if (c == u'n' || c == u'N')
                c = u'\n';
        } else if (c == u'\\') {
            // A backslash at the very end has nothing to escape and is left out.
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

// The order of the steps matters: first the transfer encoding, which gives bytes, then the
// charset, which gives characters, and the backslash escapes last.
QString decodeValue(QByteArrayView raw, const Head &head, const TextDecoding &decoding)
{
    QString text;
    switch (head.encoding) {
    case Encoding::QuotedPrintable:
        // Encoded bytes were not converted along with the text around them, so their own charset
        // counts here even when rawIsUtf8 is set.
        text = decodeBytes(decodeQuotedPrintable(raw, false), head.charset, true);
        break;
    case Encoding::Base64:
        text = decodeBytes(QByteArray::fromBase64(raw.toByteArray()), head.charset, true);
        break;
    case Encoding::None:
        // The bytes come from text that was already characters, so a CHARSET named on the line no
        // longer describes them.
        if (decoding.rawIsUtf8)
            text = QString::fromUtf8(raw);
        else
            text = decodeBytes(raw, head.charset, decoding.fileIsUtf8);
        break;
    }
    // Quoted-printable notes bring their line breaks as CR LF.
    if (text.contains(u'\r'))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return unescapeValue(text);
}

// The components of a structured value, cut at every semicolon that is
// not escaped (a backslash escapes the one character after it).
QList<QByteArrayView> components(QByteArrayView value)
{
    // Cutting comes before decoding, so a semicolon written as =3B in quoted-printable stays part
    // of its component. Escapes are left in for decodeValue() to undo: a\;b;c gives the parts a\;b
    // and c. There is at least one part, even for an empty value.
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '\\')
            ++i;
        else if (c == ';') {
            parts.append(value.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(value.sliced(start));
    return parts;
}

QDate birthdayOf(const QString &value)
{
    // Extended (1970-01-31) anywhere in the value, as RFC 2426 writes it,
    // or basic (19700131, optionally followed by a time) at its start, as
    // 4.0 and some 3.0 writers do.
    static const auto digits = [](QStringView text) {
        for (const QChar c : text) {
            // QChar::isDigit() also accepts the digits of other scripts; the second test leaves
            // only ASCII ones.
            if (!c.isDigit() || c.unicode() > 0x7F)
                return false;
        }
        return true;
    };
    // Tries each window of ten characters; "1970-01-31T08:00:00Z" matches at once. The first
    // window of the right shape ends the search, even if its date does not exist: 1970-02-31 gives
    // an invalid QDate, for which the writer leaves out BDAY.
    for (qsizetype i = 0; i + 10 <= value.size(); ++i) {
        const QStringView at = QStringView(value).mid(i, 10);
        if (digits(at.first(4)) && at.at(4) == u'-' && digits(at.mid(5, 2)) && at.at(7) == u'-'
            && digits(at.mid(8, 2)))
            return QDate(at.first(4).toInt(), at.mid(5, 2).toInt(), at.mid(8, 2).toInt());
    }
    // The ninth character, if there is one, must be a T: 19700131T080000 is read, while a longer
    // run of digits such as 197001312 is not taken for a date.
    if (value.size() >= 8 && digits(QStringView(value).first(8))
        && (value.size() == 8 || value.at(8) == u'T'))
        return QDate(QStringView(value).first(4).toInt(), QStringView(value).mid(4, 2).toInt(),
                     QStringView(value).mid(6, 2).toInt());
    return QDate();
}

// An address with the words of its line, kept because a later line may still be the preferred one.
struct Mail
{
    QString address;
    quint32 words;
};

// One card being read.
class CardReader
{
public:
    // A reader serves one card; readCards() makes a new one for the next, so no value carries
    // over.
    explicit CardReader(const TextDecoding &decoding) : m_decoding(decoding) {}

    void apply(const Head &head, QByteArrayView value);
    // Call it after the last apply(): it places the addresses and the name that were held back.
    ContactCard finish();

private:
    QString text(QByteArrayView raw, const Head &head) const
    {
        return decodeValue(raw, head, m_decoding);
    }
    QStringList parts(QByteArrayView raw, const Head &head) const
    {
        QStringList result;
        for (QByteArrayView part : components(raw))
            result.append(text(part, head));
        return result;
    }
    void setPhone(const Head &head, const QString &number);

    TextDecoding m_decoding;
    ContactCard m_card;
    QString m_fullName;
    QList<Mail> m_mails;
};

// Looks at postal fields alone, so a phone number or an e-mail address read earlier does not make
// the block count as taken for an ADR line without a place.
bool hasPostal(const ContactDetails &block)
{
    return !(block.address.isEmpty() && block.town.isEmpty() && block.county.isEmpty()
             && block.postcode.isEmpty() && block.country.isEmpty());
}

// First collects the fields that the words ask for, then fills each of them at the places named.
// "TEL;HOME;CELL;VOICE" sets both mobile and phone of the home block. "TEL;PAGER" selects no
// field, so its number is dropped.
void CardReader::setPhone(const Head &head, const QString &number)
{
    const quint32 w = head.words;
    QString ContactDetails::*fields[3];
    int count = 0;
    if (w & WFax)
        fields[count++] = &ContactDetails::fax;
    if (w & WCell)
        fields[count++] = &ContactDetails::mobile;
    // RFC 2426 3.3.1: a number of no stated kind is a voice number.
    if ((w & WVoice) || !(w & (WFax | WCell | WOtherPhone)))
        fields[count++] = &ContactDetails::phone;
    for (int i = 0; i < count; ++i) {
        QString ContactDetails::*field = fields[i];
        // With a place named, the number replaces what is there, so the last one wins. Without a
        // place it takes the empty home field, then the empty work field, and is dropped when both
        // are filled.
        if (w & (WHome | WWork)) {
            if (w & WHome)
                m_card.home.*field = number;
            if (w & WWork)
                m_card.work.*field = number;
        } else if ((m_card.home.*field).isEmpty()) {
            // A number with no place goes where it takes nothing away.
            m_card.home.*field = number;
        } else if ((m_card.work.*field).isEmpty()) {
            m_card.work.*field = number;
        }
    }
}

void CardReader::apply(const Head &head, QByteArrayView value)
{
    switch (head.property) {
    case Property::N: {
        const QStringList n = parts(value, head);
        // The size tests leave a field as it is when N is too short to have its component.
        if (n.size() > 0)
            m_card.surname = n.at(0);
        if (n.size() > 1)
            m_card.name = n.at(1);
        // Additional names are added to the name: "Doe;Jane;Ann;Dr" gives surname Doe, name "Jane
        // Ann" and title Dr.
        if (n.size() > 2 && !n.at(2).isEmpty())
            m_card.name = QString(m_card.name + u' ' + n.at(2)).trimmed();
        if (n.size() > 3)
            m_card.title = n.at(3);
        break;
    }
    case Property::FN:
        // Held back because an N line may still follow; finish() uses it only if neither name nor
        // surname was given.
        m_fullName = text(value, head);
        break;
    case Property::Org: {
        const QStringList org = parts(value, head);
        m_card.org = org.value(0);
        QStringList rest;
        // All units after the organisation go into one field: "Acme;Sales;North" gives the
        // department "Sales, North".
        for (qsizetype i = 1; i < org.size(); ++i) {
            if (!org.at(i).isEmpty())
                rest.append(org.at(i));
        }
        m_card.department = rest.join(QLatin1String(", "));
        break;
    }
    case Property::Title:
        m_card.jobtitle = text(value, head);
        break;
    case Property::Note: {
        const QString note = text(value, head);
        if (note.isEmpty())
            break;
        // Several NOTE lines add up, each starting on a new line, instead of the last replacing
        // the others.
        if (!m_card.notes.isEmpty())
            m_card.notes += u'\n';
        m_card.notes += note;
        break;
    }
    case Property::Adr: {
        const QStringList adr = parts(value, head);
        ContactDetails *blocks[2] = {};
        int count = 0;
        // A line marked both HOME and WORK fills both blocks with the same address.
        if (head.words & WHome)
            blocks[count++] = &m_card.home;
        if (head.words & WWork)
            blocks[count++] = &m_card.work;
        // Without a place, the first block that has no postal data is used. If both have some,
        // count stays 0 and the address is dropped.
        if (count == 0) {
            if (!hasPostal(m_card.home))
                blocks[count++] = &m_card.home;
            else if (!hasPostal(m_card.work))
                blocks[count++] = &m_card.work;
        }
        // Street first, then the extended address and the post-office
        // box, each its own postal line.
        QStringList lines;
        // value(i) is empty beyond the end of the list, so a short ADR needs no size test here.
        // "Box 5;Flat 2;1 High Street" gives the lines "1 High Street", "Flat 2" and "Box 5".
        for (int i : {2, 1, 0}) {
            if (!adr.value(i).isEmpty())
                lines.append(adr.value(i));
        }
        for (int i = 0; i < count; ++i) {
            ContactDetails &block = *blocks[i];
            // The street lines all go into this one field, parted by line breaks. The other two
            // are cleared so that nothing of an earlier address stays beside it.
            block.address = lines.join(u'\n');
            block.address2.clear();
            block.address3.clear();
            if (adr.size() > 3)
                block.town = adr.at(3);
            if (adr.size() > 4)
                block.county = adr.at(4);
            if (adr.size() > 5)
                block.postcode = adr.at(5);
            if (adr.size() > 6)
                block.country = adr.at(6);
        }
        break;
    }
    case Property::Tel: {
        QString number = text(value, head);
        // 4.0 may give the number as a "tel:" URI.
        if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
            number = number.mid(4);
        // An empty number is skipped, or it could wipe out one already read.
        if (!number.isEmpty())
            setPhone(head, number);
        break;
    }
    case Property::Email: {
        // RFC 2426 3.3.2: an address of no stated kind is an Internet one.
        if ((head.words & WOtherMail) && !(head.words & WInternet))
            break;
        // The address is only collected here, with any "mailto:" in front cut off; finish()
        // decides which field it goes to.
        QString address = text(value, head);
        if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            address = address.mid(7);
        if (!address.isEmpty())
            m_mails.append({address, head.words});
        break;
    }
    case Property::Url: {
        const QString url = text(value, head);
        // Only WORK without HOME selects the work block; a URL with no place counts as home.
        if ((head.words & WWork) && !(head.words & WHome))
            m_card.work.url = url;
        else
            m_card.home.url = url;
        break;
    }
    case Property::Bday:
        m_card.birthdate = birthdayOf(text(value, head));
        break;
    // readCards() deals with these three before it calls apply(), so nothing is left to do for
    // them.
    case Property::Begin:
    case Property::End:
    case Property::Other:
        break;
    }
}

ContactCard CardReader::finish()
{
    // The entry's own address: the last preferred one, else the first;
    // the next ones fill the home and work addresses rather than vanish.
    qsizetype own = -1;
    // Later matches overwrite earlier ones, which makes the last preferred address win.
    for (qsizetype i = 0; i < m_mails.size(); ++i) {
        if (m_mails.at(i).words & WPref)
            own = i;
    }
    if (own < 0 && !m_mails.isEmpty())
        own = 0;
    // With a preferred, b marked WORK and c unmarked, a becomes the entry's own address, b the
    // work one and c the home one. A further address finds both fields filled and is dropped.
    for (qsizetype i = 0; i < m_mails.size(); ++i) {
        const Mail &mail = m_mails.at(i);
        if (i == own) {
            m_card.address = mail.address;
            continue;
        }
        // Only the pointers are swapped below, not the addresses: a work address tries the work
        // field first and falls back to home, any other one the reverse.
        QString *first = &m_card.home.email;
        QString *second = &m_card.work.email;
        if ((mail.words & WWork) && !(mail.words & WHome))
            std::swap(first, second);
        if (first->isEmpty())
            *first = mail.address;
        else if (second->isEmpty())
            *second = mail.address;
    }
    // 4.0 makes N optional: the formatted name then gives the name, cut
    // at its last blank as a display name is.
    if (m_card.name.isEmpty() && m_card.surname.isEmpty() && !m_fullName.isEmpty()
        && m_fullName != m_card.org) {
        // "Jane Ann Doe" gives name "Jane Ann" and surname Doe; a single word becomes the name.
        // The test above skips a formatted name that equals the organisation, so a company's card
        // gets no person's name from it.
        const QString full = m_fullName.simplified();
        const qsizetype blank = full.lastIndexOf(u' ');
        if (blank < 0) {
            m_card.name = full;
        } else {
            m_card.name = full.left(blank);
            m_card.surname = full.mid(blank + 1);
        }
    }
    return m_card;
}

// Looks for the word itself, 16 characters long, in the unparsed head, because readCards() must
// know how to join lines before the logical line is complete. The value after the colon is not
// searched, so a note that mentions the word does not count.
bool startsQuotedPrintable(QByteArrayView line)
{
    const qsizetype colon = unquotedColon(line);
    const QByteArrayView head = colon < 0 ? line : line.first(colon);
    for (qsizetype i = 0; i + 16 <= head.size(); ++i) {
        if ((head.at(i) == 'Q' || head.at(i) == 'q')
            && head.sliced(i, 16).compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Splits the data into physical lines, joins them into logical ones and passes each to handle(),
// which opens, fills and closes cards. A card without END is still returned when the data runs
// out.
QList<ContactCard> readCards(QByteArrayView data, const TextDecoding &decoding)
{
    QList<ContactCard> cards;
    std::optional<CardReader> card;
    int nested = 0;

    const auto handle = [&](QByteArrayView line) {
        const qsizetype colon = unquotedColon(line);
        const QByteArrayView headText = colon < 0 ? line : line.first(colon);
        const QByteArrayView value = colon < 0 ? QByteArrayView() : line.sliced(colon + 1);
        const Head head = parseHead(headText);
        if (head.property == Property::Begin) {
            if (card)
                ++nested; // an embedded card (2.1 AGENT) is not this person
            else
                card.emplace(decoding);
            return;
        }
        if (head.property == Property::End) {
            // This END belongs to an embedded card; the outer one stays open until its own.
            if (nested > 0) {
                --nested;
            } else if (card) {
                ContactCard made = card->finish();
                // A card equal to an empty one brought nothing the reader uses and is left out.
                if (!(made == ContactCard()))
                    cards.append(std::move(made));
                card.reset();
            }
            return;
        }
        if (nested > 0 || head.property == Property::Other)
            return;
        // A property outside BEGIN and END opens a card by itself, so text that lacks its BEGIN
        // line is read too.
        if (!card)
            card.emplace(decoding);
        card->apply(head, value);
    };

    QByteArray joined; // a logical line made of several physical ones
    // Points into data while the line is a single physical one, which saves a copy, and into
    // joined once it has been extended.
    QByteArrayView current;
    bool haveCurrent = false;
    bool quotedPrintable = false;
    const auto flush = [&]() {
        if (haveCurrent && !current.isEmpty())
            handle(current);
        haveCurrent = false;
    };
    const auto extend = [&](QByteArrayView more) {
        // Copies unless current is exactly the content of joined. The size test matters after a
        // soft break: the "=" was chopped from the view alone, and joined still holds it.
        if (current.constData() != joined.constData() || current.size() != joined.size())
            joined = current.toByteArray();
        joined += more;
        // Appending may have moved the buffer, so the view must be set again.
        current = joined;
    };

    qsizetype at = 0;
    while (at < data.size()) {
        qsizetype end = data.indexOf('\n', at);
        if (end < 0)
            end = data.size();
        QByteArrayView physical = data.sliced(at, end - at);
        at = end + 1;
        if (physical.endsWith('\r'))
            physical.chop(1);
        // This test comes before the one for folded lines, since a blank at the start of a
        // quoted-printable continuation is part of the text. "ab=" followed by " cd" gives "ab
        // cd".
        if (haveCurrent && quotedPrintable && current.endsWith('=')) {
            // A soft line break of quoted-printable text: only inside such
            // a value, so a base64 value ending in "=" keeps its next line.
            current.chop(1);
            extend(physical);
            continue;
        }
        if (haveCurrent && !physical.isEmpty()
            && (physical.front() == ' ' || physical.front() == '\t')) {
            // Exactly one blank is removed, the one that folding added; further blanks belong to
            // the value. Joining bytes also mends a character that was cut in two by the fold.
            extend(physical.sliced(1));
            continue;
        }
        // The line before is complete only now, when the next one turns out not to continue it. An
        // empty line ends it as well.
        flush();
        if (physical.isEmpty())
            continue;
        current = physical;
        haveCurrent = true;
        quotedPrintable = startsQuotedPrintable(physical);
    }
    // The last logical line has no successor to trigger its handling.
    flush();
    if (card) {
        ContactCard made = card->finish();
        if (!(made == ContactCard()))
            cards.append(std::move(made));
    }
    return cards;
}

} // namespace

QList<ContactCard> parseVCards(const QString &text)
{
    // The text is encoded as UTF-8 so that one byte reader serves both entry points.
    return readCards(text.toUtf8(), TextDecoding{true, true});
}

QList<ContactCard> parseVCardBytes(const QByteArray &bytes)
{
    const QByteArrayView data(bytes);
    // The mark is cut off, or it would stick to the first property name and BEGIN would not be
    // recognised. A CHARSET on a raw value still counts in such a file.
    if (data.startsWith("\xEF\xBB\xBF"))
        return readCards(data.sliced(3), TextDecoding{false, true});
    if (const auto encoding = QStringConverter::encodingForData(data);
        encoding && *encoding != QStringConverter::Utf8) {
        // UTF-16 or UTF-32 with its mark: made characters first.
        QStringDecoder decoder(*encoding);
        return parseVCards(decoder.decode(data));
    }
    // Validity is judged once for the whole file: one stray byte 0xE9 in a name makes every raw
    // value without a CHARSET go to decodeContactText(), even those that are valid UTF-8 alone.
    return readCards(data, TextDecoding{false, isValidUtf8(data)});
}

bool parseVCard(const QString &text, ContactCard &card)
{
    const QList<ContactCard> cards = parseVCards(text);
    // Only the first card is taken. When there is none, value(0) gives an empty card, so the
    // caller's old content is gone even if the result is false.
    card = cards.value(0);
    return !cards.isEmpty();
}

bool importVCardFiles(const QStringList &paths, QWidget *parent)
{
    bool allRead = true;
    // A file that fails gets its warning and the loop goes on with the next, so contacts from the
    // other files are still created when the result is false.
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            showWarning(vCardText("Unable to read file '%1'").arg(path), parent);
            allRead = false;
            continue;
        }
        const QByteArray bytes = file.readAll();
        // readAll() does not report a failure itself and may return only part of the file; this
        // test keeps such a part from being imported.
        if (file.error() != QFileDevice::NoError) {
            showWarning(vCardText("Unable to read file '%1'").arg(path), parent);
            allRead = false;
            continue;
        }
        const QList<ContactCard> cards = parseVCardBytes(bytes);
        if (cards.isEmpty()) {
            showWarning(vCardText("No vCard found in file '%1'").arg(path), parent);
            allRead = false;
            continue;
        }
        for (const ContactCard &card : cards)
            new Contact(card);
    }
    return allRead;
}
