// The address book at scale: a generated book of N entries (100,000 by
// default; aliases, both detail blocks filled, 2% folders, 1% shared
// entries) is saved with fsync and loaded again into an empty book, as at
// start-up (freeing the old book, which a reload adds, is timed apart),
// saved again as loaded, then looked up by address N times; 1,000 address
// fields of 20 addresses with five aliases are expanded, and 10,000
// entries are deleted. Yardsticks in the same rounds: Debian's abook
// converting the same people from its own file to CSV (load plus save at
// most its time), and a plain QHash look-up of the same addresses (the
// book's look-ups within three times the hash).
//
// Usage: address_book [count] [rounds]
#include "BenchAddressBook.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"

#include "contacts/Aliases.h"
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "app/ConfigDirectory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray abookFile(int count)
{
    QByteArray data = "[format]\nprogram=abook\nversion=0.6.1\n\n";
    for (int i = 0; i < count; ++i) {
        data += "[" + QByteArray::number(i) + "]\nname=First" + QByteArray::number(i) + " Surname"
                + QByteArray::number(i) + "\nemail=" + addressOf(i).toLatin1() + "\nnick=nick"
                + QByteArray::number(i) + "\naddress=" + QByteArray::number(i)
                + " High Street\ncity=Town " + QByteArray::number(i % 300) + "\nphone=+44 20 "
                + QByteArray::number(i) + "\n\n";
    }
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    printMessageBoxes();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = BenchRounds::roundsArgument(argc, argv, 2);

    const QString abookPath = QStandardPaths::findExecutable(QStringLiteral("abook"));
    const QString abookData = home.filePath(QStringLiteral("addressbook"));
    {
        QFile file(abookData);
        if (!file.open(QIODevice::WriteOnly) || file.write(abookFile(count)) < 0)
            return 1;
    }

    QList<double> loadSaveToAbook, lookupToHash, deleteMs;
    QList<double> loadMs, saveMs, saveLoadedMs, freeMs, abookMs, lookupMs, hashMs, expandMs;
    for (int round = 0; round < rounds; ++round) {
        generateBook(count);
        setContactsDirty(true);
        QElapsedTimer clock;
        clock.start();
        if (!saveContacts())
            return 1;
        const double save = msSince(clock);
        // The load timed is the one at start-up, into an empty book. A
        // reload frees the book in memory first: timed on its own.
        clock.restart();
        Contact::clearAll();
        const double freeing = msSince(clock);
        clock.restart();
        if (!loadContacts(false))
            return 1;
        const double load = msSince(clock);
        // Saved again as loaded, the extras still the file's lines: what a
        // quit after an edit costs following a start-up.
        setContactsDirty(true);
        clock.restart();
        if (!saveContacts())
            return 1;
        const double saveLoaded = msSince(clock);

        double abook = 0;
        if (!abookPath.isEmpty()) {
            clock.restart();
            QProcess convert;
            convert.setStandardOutputFile(QProcess::nullDevice());
            convert.start(abookPath,
                          {QStringLiteral("--convert"), QStringLiteral("--informat"),
                           QStringLiteral("abook"), QStringLiteral("--infile"), abookData,
                           QStringLiteral("--outformat"), QStringLiteral("csv")});
            convert.waitForFinished(-1);
            abook = msSince(clock);
            if (convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0) {
                std::printf("abook --convert failed: no load and save ratio\n");
                abook = 0;
            }
        }

        QHash<QString, QString> plain;
        for (int i = 0; i < count; ++i)
            plain.insert(addressOf(i).toLower(), QStringLiteral("First%1 Surname%1").arg(i));
        QStringList addresses;
        for (int i = 0; i < count; ++i)
            addresses.append(addressOf((i * 7919) % count));
        qsizetype found = 0;
        clock.restart();
        for (const QString &address : std::as_const(addresses))
            found += contactNameForAddress(address).size();
        const double lookup = msSince(clock);
        clock.restart();
        for (const QString &address : std::as_const(addresses))
            found += plain.value(address.toLower()).size();
        const double hash = msSince(clock);

        QStringList parts;
        for (int i = 0; i < 20; ++i)
            parts.append(i % 4 == 0 ? QStringLiteral("nick%1").arg(i * 13 + 3)
                                    : QStringLiteral("other%1@example.net").arg(i));
        const QString field = parts.join(QLatin1String(", "));
        clock.restart();
        for (int i = 0; i < 1000; ++i)
            found += expandAliases(field, true, AliasLoopReport::Quiet).size();
        const double expand = msSince(clock);

        QList<Contact *> doomed;
        const QList<Contact *> all = Contact::all();
        for (int i = 0; i < 10000 && i * 9 < all.size(); ++i)
            doomed.append(all.at(i * 9));
        clock.restart();
        for (Contact *c : std::as_const(doomed))
            deleteContact(c);
        const double removal = msSince(clock);
        if (found == 0)
            std::printf("(nothing found)\n");

        loadMs.append(load);
        saveMs.append(save);
        freeMs.append(freeing);
        saveLoadedMs.append(saveLoaded);
        abookMs.append(abook);
        lookupMs.append(lookup);
        hashMs.append(hash);
        expandMs.append(expand);
        deleteMs.append(removal);
        if (abook > 0)
            loadSaveToAbook.append((load + save) / abook);
        lookupToHash.append(lookup / std::max(hash, 0.001));
    }

    std::printf("address book of %d entries, %d rounds (medians)\n", count, rounds);
    std::printf("  load at start-up %.1f ms, save with fsync %.1f ms, abook convert %.1f ms; "
                "a reload first frees the book: %.1f ms more\n",
                BenchRounds::medianOf(loadMs), BenchRounds::medianOf(saveMs),
                BenchRounds::medianOf(abookMs), BenchRounds::medianOf(freeMs));
    std::printf("  the book saved again as loaded %.1f ms\n", BenchRounds::medianOf(saveLoadedMs));
    std::printf("  %d look-ups %.1f ms, QHash %.1f ms; 1,000 expansions %.1f ms; "
                "deleting 10,000 %.1f ms\n",
                count, BenchRounds::medianOf(lookupMs), BenchRounds::medianOf(hashMs),
                BenchRounds::medianOf(expandMs), BenchRounds::medianOf(deleteMs));
    if (abookPath.isEmpty())
        std::printf("abook is not installed: no load and save ratio\n");
    printRatios("load + save vs abook --convert", loadSaveToAbook, 1.0);
    printRatios("look-ups vs QHash", lookupToHash, 3.0);
    QList<double> deleteSeconds;
    for (double ms : std::as_const(deleteMs))
        deleteSeconds.append(ms / 1000.0);
    printRatios("deleting 10,000 entries, seconds", deleteSeconds, 1.0);
    return 0;
}
