// The vCard import at scale: a generated book of N people (10,000 by
// default; two e-mail addresses, a postal address, three numbers, a web
// address, a note with semicolons and commas, every seventh name outside
// ASCII) is exported to vCards by Debian's abook, and those cards are read
// into the address book and written again by our 3.0 export. Each of the
// two files is then imported with no window open, timed in the same rounds
// against Evolution's e-vcard (a small C reader, peers/evcard_read.c) and
// python3-vobject (peers/vobject_read.py), which read every property of
// every card. Target: the import within e-vcard's time. Built beside the
// tests, it then searches 1,000 people in a real slapd from the import
// dialog against ldapsearch (BenchLdapSearch.h; at most 1.5 times).
//
// Usage: contact_import [count] [rounds]
#include "BenchEnvironment.h"
#include "BenchRounds.h"
#ifdef QUILLOMAR_BENCH_LDAP
#include "BenchLdapSearch.h"
#include "app/Config.h"
#endif

#include "contacts/Contact.h"
#include "contacts/VCard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Each person is one numbered abook section whose values all derive from i, so the same count
// gives the same bytes every time. Sections run from 0 to count - 1; the modulo terms make towns,
// counties and flats repeat while names and addresses stay distinct.
QByteArray abookBook(int count)
{
    QByteArray data = "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The escapes are UTF-8 bytes, added for i = 0, 7, 14 and so on. A hex escape takes in
        // every hex digit that follows it, so text placed directly after one must not begin with
        // 0-9 or a-f.
        data += "\n[" + n + "]\nname=First" + n + " Surname" + n
                + (i % 7 == 0 ? " Zo\xc3\xab \xc3\x9cnal" : "") + "\nemail=p" + n
                + "@example.org,p" + n + ".home@example.net\naddress=" + n
                + " High Street\naddress2=Flat " + QByteArray::number(i % 40) + "\ncity=Town "
                + QByteArray::number(i % 300) + "\nstate=County " + QByteArray::number(i % 50)
                + "\nzip=AB" + QByteArray::number(i % 99) + " 1CD\ncountry=UK\nphone=+44 20 "
                + n + "\nworkphone=+44 20 9" + n + "\nmobile=+44 7700 " + n
                + "\nurl=http://person" + n + ".example.org/\nnotes=Met at event " + n
                + "; likes tea, coffee and a note long enough to be folded by a 3.0 writer\n"
                + "anniversary=19" + QByteArray::number(i % 90 + 10) + "-0"
                + QByteArray::number(i % 9 + 1) + "-1" + QByteArray::number(i % 9) + "\n";
    }
    // The anniversary is a valid date for every i: years run from 1910 to 1999, months from 01 to
    // 09, days from 10 to 18. For i = 100 it is 1920-02-11.
    return data;
}

// A short write counts as failure. The file is closed when the function returns, so a program
// started afterwards reads the whole content.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A reader that prints "<cards> <seconds>": its seconds when it read all
// count cards.
std::optional<double> runReader(const QString &program, const QStringList &arguments, int count)
{
    QProcess process;
    process.start(program, arguments);
    // The limit is ten minutes. A program that could not be started also ends here, since the wait
    // then returns false.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    // The output "10000 1.25" with its newline becomes exactly two words. The time reported is the
    // one the reader printed, not the lifetime of the process as seen from here.
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 2 || words.at(0).toInt() != count) {
        std::fprintf(stderr, "%s read another number of cards\n", qPrintable(program));
        return std::nullopt;
    }
    return words.at(1).toDouble();
}

// Pairs the two sides by round: 1.2 s against 1.5 s in the same round gives 0.8. Rounds beyond the
// shorter list are ignored, and a reference time of zero gives 0 instead of a division by zero.
QList<double> ratiosOf(const BenchRounds &bench, int side, int reference)
{
    QList<double> ratios;
    const QList<double> &a = bench.values(side);
    const QList<double> &b = bench.values(reference);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.append(b.at(i) > 0 ? a.at(i) / b.at(i) : 0);
    return ratios;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    printMessageBoxes();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int rounds = BenchRounds::roundsArgument(argc, argv, 2);

    const QString abook = QStandardPaths::findExecutable(QStringLiteral("abook"));
    // abook produces the first input file, so nothing can be measured without it; a missing
    // e-vcard reader only costs its own side.
    if (abook.isEmpty()) {
        std::fprintf(stderr, "abook is not installed\n");
        return 1;
    }
#ifdef QUILLOMAR_EVCARD_READ
    const QString evcard = QStringLiteral(QUILLOMAR_EVCARD_READ);
#else
    std::fprintf(stderr, "built without libebook-contacts: no e-vcard yardstick\n");
    // Left empty, this keeps the e-vcard side from being added below.
    const QString evcard;
#endif
    const QString vobject = QStringLiteral(QUILLOMAR_VOBJECT_READ);
    const QString python = QStringLiteral("/usr/bin/python3");

    const QString book = home.filePath(QStringLiteral("addressbook"));
    const QString abookCards = home.filePath(QStringLiteral("abook.vcf"));
    const QString ourCards = home.filePath(QStringLiteral("ours.vcf"));
    if (!writeFile(book, abookBook(count)))
        return 1;
    // Anything but 0 is a failure: execute returns the exit code, or a negative value when abook
    // cannot start or crashes.
    if (QProcess::execute(abook, {QStringLiteral("--datafile"), book, QStringLiteral("--convert"),
                                  QStringLiteral("--informat"), QStringLiteral("abook"),
                                  QStringLiteral("--infile"), book, QStringLiteral("--outformat"),
                                  QStringLiteral("vcard"), QStringLiteral("--outfile"),
                                  abookCards})
        != 0) {
        std::fprintf(stderr, "abook --convert failed\n");
        return 1;
    }
    // This untimed import does two jobs: it shows that abook's cards yield count contacts, and it
    // fills the address book from which the 3.0 file is written next.
    if (!importVCardFiles({abookCards}) || Contact::all().size() != count) {
        std::fprintf(stderr, "abook's cards did not import\n");
        return 1;
    }
    {
        // The block releases the text of all the cards before the timed rounds start.
        QString text;
        for (Contact *entry : Contact::all())
            text += exportVCard(*entry, VCardVersion::V30);
        if (!writeFile(ourCards, text.toUtf8()))
            return 1;
    }
    Contact::clearAll();

    std::printf("contact import: %d cards, %d rounds; load average %s\n", count, rounds,
                qPrintable(loadAverage()));
    struct File
    {
        const char *label;
        QString path;
    };
    for (const File &file : {File{"abook's 2.1 export", abookCards}, File{"our 3.0 export", ourCards}}) {
        // Each file has rounds of its own, so its ratios never mix with the other file's. The
        // sides capture locals by reference, which holds because run() is called within the same
        // iteration.
        BenchRounds bench(rounds, BenchRounds::Order::Rotating);
        const QString path = file.path;
        const int ours = bench.addSide(QStringLiteral("import of %1").arg(QLatin1String(file.label)),
                                       QStringLiteral("s"), [&](int) -> std::optional<double> {
                                           // Emptying the book comes before the timer starts, so
                                           // dropping the previous round's contacts is not timed,
                                           // and the count checked afterwards is that of this
                                           // import alone.
                                           Contact::clearAll();
                                           QElapsedTimer timer;
                                           timer.start();
                                           const bool read = importVCardFiles({path});
                                           const double seconds = double(timer.nsecsElapsed()) / 1e9;
                                           // The clock has been read already, so the check adds
                                           // nothing to the time. An import that fails or yields
                                           // another number of contacts gives no figure.
                                           if (!read || Contact::all().size() != count)
                                               return std::nullopt;
                                           return seconds;
                                       });
        // Stays -1 when there is no e-vcard reader; the printing and the ratio below test for
        // that.
        int evcardSide = -1;
        if (!evcard.isEmpty())
            evcardSide = bench.addSide(QStringLiteral("e-vcard reading every property"),
                                       QStringLiteral("s"),
                                       [&](int) { return runReader(evcard, {path}, count); });
        const int vobjectSide = bench.addSide(QStringLiteral("python3-vobject reading every property"),
                                              QStringLiteral("s"), [&](int) {
                                                  return runReader(python, {vobject, path}, count);
                                              });
        if (!bench.run())
            return 1;
        // A round clears the book before its import, not after, so the last import's contacts are
        // still there and would otherwise stay in memory beyond this file's rounds.
        Contact::clearAll();
        std::printf("%s (%lld bytes)\n", file.label,
                    static_cast<long long>(QFile(path).size()));
        bench.print(ours);
        if (evcardSide >= 0)
            bench.print(evcardSide);
        bench.print(vobjectSide);
        const QByteArray against = QByteArray("import / e-vcard, ") + file.label;
        if (evcardSide >= 0)
            printRatios(against.constData(), ratiosOf(bench, ours, evcardSide), 1.0);
        const QByteArray againstPython = QByteArray("import / python3-vobject, ") + file.label;
        // The last argument is the target ratio, here the reader's own time.
        printRatios(againstPython.constData(), ratiosOf(bench, ours, vobjectSide), 1.0);
    }
#ifdef QUILLOMAR_BENCH_LDAP
    // The configuration is loaded only for the LDAP search; the imports above run without this
    // call.
    if (!loadConfig(false))
        return 1;
    benchLdapSearch(rounds);
#endif
    std::printf("load average after: %s\n", qPrintable(loadAverage()));
    // Reaching this point gives status 0 whatever the ratios are; a missed target shows only in
    // the printed output.
    return 0;
}
