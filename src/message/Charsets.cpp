/*
 * Ties charset numbers to the names written into messages, lays out a menu that carries those
 * numbers, and turns message bytes into text. Two paths do not share a look-up: the number
 * functions scan the fixed table from the top, while decoding takes a name through the superset
 * aliases to the codec library and remembers the answer. That cache and its mutex are the only
 * state that changes. Bytes whose name leads to no codec go through the UTF-8 check, which settles
 * between UTF-8 and Latin-1.
 */
#include "message/Charsets.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>

namespace {

// Pairs one number with one name; a number may occur in several rows, and then the first decides
// the name.
struct CharsetRow
{
    int mib;
    const char *name;
};

// Order matters: look-ups take the first row that fits.
constexpr CharsetRow charsetTable[] = {
        {4, "iso-8859-1"},      {4, "us-ascii"},        {5, "iso-8859-2"},
        {6, "iso-8859-3"},      {7, "iso-8859-4"},      {8, "iso-8859-5"},
        {82, "iso-8859-6"},     {10, "iso-8859-7"},     {11, "iso-8859-8"},
        {85, "iso-8859-8-i"},   {12, "iso-8859-9"},     {13, "iso-8859-10"},
        {109, "iso-8859-13"},   {110, "iso-8859-14"},   {111, "iso-8859-15"},
        {106, "utf-8"},         {1000, "utf-16"},       {2026, "big5"},
        {18, "euc-jp"},         {38, "euc-kr"},         {2025, "gb2312"},
        {16, "iso-2022-jp-2"},  {17, "shift_jis"},      {2084, "koi8-r"},
        {2088, "koi8-u"},       {2250, "windows-1250"}, {2251, "windows-1251"},
        {2252, "windows-1252"}, {2253, "windows-1253"}, {2254, "windows-1254"},
        {2255, "windows-1255"}, {2256, "windows-1256"}, {2257, "windows-1257"},
        {2258, "windows-1258"}, {2259, "tis-620"},
};

// Labels that mailers use for a smaller charset than they actually write:
// decoding with the superset gives the same text for correct data and
// keeps the extra characters of the common mislabelled data.
struct CharsetAlias
{
    const char *label;
    const char *codec;
};
// Labels must be lower case here, because they are compared exactly with a name that has already
// been lower-cased.
constexpr CharsetAlias supersetAliases[] = {
        {"gb2312", "GB18030"},     {"gbk", "GB18030"},
        {"x-gbk", "GB18030"},      {"ks_c_5601-1987", "windows-949"},
        {"euc-kr", "windows-949"},
};

// A charset label longer than this is no charset: answering null without
// asking the codec library keeps hostile labels from costing look-ups or
// cache memory.
constexpr qsizetype maxCharsetNameLength = 64;
// Distinct labels seen in real mail number in the dozens; past this many
// the cache stops growing so crafted labels cannot make it swell.
constexpr qsizetype maxCachedCharsets = 512;

QByteArray normalisedCharsetName(QByteArrayView name)
{
    return name.trimmed().toByteArray().toLower();
}

// Expects a normalised name. "gbk", for example, is first tried as GB18030, and only if the
// library lacks that codec is "gbk" itself asked for. May return null, which the caller caches
// like any other answer.
QTextCodec *lookUpCodec(const QByteArray &name)
{
    for (const CharsetAlias &alias : supersetAliases) {
        if (name == alias.label) {
            if (QTextCodec *codec = QTextCodec::codecForName(alias.codec))
                return codec;
            break;
        }
    }
    return QTextCodec::codecForName(name);
}

} // namespace

// Not an exact inverse of charsetMib: "us-ascii" gives 4, and 4 gives back "iso-8859-1".
QString charsetName(int mib)
{
    for (const CharsetRow &row : charsetTable) {
        if (row.mib == mib)
            return QString::fromLatin1(row.name);
    }
    return QString();
}

// Only case is forgiven here. Blanks are not trimmed as codecForCharset does, so " utf-8" gives 0.
int charsetMib(const QString &name)
{
    const QString lower = name.toLower();
    for (const CharsetRow &row : charsetTable) {
        if (lower == QLatin1String(row.name))
            return row.mib;
    }
    return 0;
}

int charsetForText(const QString &text)
{
    for (const CharsetRow &row : charsetTable) {
        // A number the library has no codec for is skipped, not treated as a failure. Because
        // utf-8 stands before the East Asian rows, Japanese kana give 106 and not 18 or 17; moving
        // rows changes what this picks.
        QTextCodec *codec = QTextCodec::codecForMib(row.mib);
        if (codec && codec->canEncode(text))
            return row.mib;
    }
    return 0;
}

QList<CharsetMenuEntry> charsetMenuTopEntries()
{
    // Labels are translated at each call, so a list fetched earlier keeps the language it was
    // built in.
    const auto tr = [](const char *text) { return QCoreApplication::translate("Charsets", text); };
    return {
            {tr("Western European (ISO-8859-1)"), 4},
            {tr("Western European (ISO-8859-15)"), 111},
            {QString(), 0},
            {tr("Unicode (UTF-8)"), 106},
            {tr("Unicode (UTF-16)"), 1000},
            {QString(), 0},
    };
}

QList<CharsetSubmenu> charsetSubmenus()
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("Charsets", text); };
    const CharsetSubmenu iso{tr("ISO"),
                             {
                                     {tr("Central Europe (ISO-8859-2)"), 5},
                                     {tr("South European (ISO-8859-3)"), 6},
                                     {tr("North European (ISO-8859-4)"), 7},
                                     {tr("Cyrillic (ISO-8859-5)"), 8},
                                     {tr("Hebrew (ISO-8859-8)"), 11},
                                     {tr("Hebrew (ISO-8859-8-i)"), 85},
                                     {tr("Turkish (ISO-8859-9)"), 12},
                                     {tr("Latin6 (ISO-8859-10)"), 13},
                                     {tr("Latin7 (ISO-8859-13)"), 109},
                                     {tr("Celtic (ISO-8859-14)"), 110},
                             }};
    const CharsetSubmenu windows{tr("Windows"),
                                 {
                                         {tr("Central European (CP1250)"), 2250},
                                         {tr("Cyrillic (CP1251)"), 2251},
                                         {tr("Western European (CP1252)"), 2252},
                                         {tr("Greek (CP1253)"), 2253},
                                         {tr("Turkish (CP1254)"), 2254},
                                         {tr("Hebrew (CP1255)"), 2255},
                                         {tr("Arabic (CP1256)"), 2256},
                                         {tr("Baltic (CP1257)"), 2257},
                                         {QString(), 0},
                                         {tr("Windows (CP1258)"), 2258},
                                 }};
    // The numbers lead back to table names, not to these labels: the GBK entry carries 2025, which
    // charsetName writes as "gb2312" and codecForCharset then reads with the GB18030 superset.
    const CharsetSubmenu other{tr("Other"),
                               {
                                       {tr("Chinese (Big5)"), 2026},
                                       {tr("Chinese (GBK)"), 2025},
                                       {QString(), 0},
                                       {tr("Japanese (eucJP)"), 18},
                                       {tr("Japanese (JIS7)"), 16},
                                       {tr("Japanese (Shift-JIS)"), 17},
                                       {QString(), 0},
                                       {tr("Korean (eucKR)"), 38},
                                       {QString(), 0},
                                       {tr("Russian (KOI8-R)"), 2084},
                                       {tr("Ukrainian (KOI8-U)"), 2088},
                               }};
    return {iso, windows, other};
}


QTextCodec *codecForCharset(QByteArrayView name)
{
    const QByteArrayView trimmed = name.trimmed();
    // Measured after trimming, so surrounding blanks do not count towards the limit.
    if (trimmed.isEmpty() || trimmed.size() > maxCharsetNameLength)
        return nullptr;
    // A charset name is an ASCII token; anything else (a NUL that would cut
    // the name short in the codec library, a blank, 8-bit bytes) names none.
    for (const char c : trimmed) {
        // Covers 8-bit bytes whether char is signed or not: they are negative and fail the first
        // test, or lie above '~' and fail the second.
        if (c <= ' ' || c > '~')
            return nullptr;
    }
    // An owned copy, since the cache outlives the caller's view. Lower-casing lets "UTF-8" and
    // "utf-8" share one entry.
    const QByteArray key = normalisedCharsetName(trimmed);

    static QMutex mutex;
    static QHash<QByteArray, QTextCodec *> cache;
    // Held across the find, the look-up and the insert, so the hash is never touched by two
    // threads at once.
    QMutexLocker locker(&mutex);
    const auto found = cache.constFind(key);
    // Can be a cached null: an unknown name is remembered too. The same pointer is handed to later
    // callers, so none of them may delete it.
    if (found != cache.constEnd())
        return found.value();
    QTextCodec *codec = lookUpCodec(key);
    // With a full cache new names still get their answer, but are looked up again each time.
    if (cache.size() < maxCachedCharsets)
        cache.insert(key, codec);
    return codec;
}

bool isValidUtf8(QByteArrayView bytes)
{
    // RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        // The range allowed for the second byte. Four lead bytes narrow it: E0 and F0 raise the
        // lower bound to shut out overlong forms, ED lowers the upper one to shut out surrogates,
        // and F4 lowers it to stay within U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads below: a sequence cut off at the end of the input is invalid,
        // and its missing bytes must not be touched.
        if (size - i < length)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

// A lone E9 announces three bytes but has only one, so it fails the check and is read as Latin-1
// "é"; C3 A9 passes and gives the same letter.
QString textFromUnlabelledBytes(QByteArrayView bytes)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

QString textFromCharset(QByteArrayView bytes, QByteArrayView charset)
{
    // A codec that is found has the last word: the bytes are not checked against it, and the UTF-8
    // guess is made only when there is none. The codec takes an int length, hence the clamp before
    // the cast.
    if (QTextCodec *codec = codecForCharset(charset))
        return codec->toUnicode(bytes.data(), int(qMin<qsizetype>(bytes.size(), INT_MAX)));
    return textFromUnlabelledBytes(bytes);
}
