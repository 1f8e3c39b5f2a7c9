/*
 * Forks a writer process, kills it after a random delay and loads the address book again in the
 * parent to see what the disk holds. The writer stamps and saves the book in a loop and reports
 * each finished save through a descriptor. The parent compares the last number reported with the
 * one found in the book, and the next round starts from that book. The fork copies the global list
 * of contacts, so the child's changes reach the parent only through the saved files.
 */
#include "contacts/Contact.h"
#include "contacts/ContactStore.h"
#include "support/ConfigFiles.h"
#include "support/KilledChild.h"
#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The address book killed part-way through a save: a forked child writes a
// 10,000-entry book over and over, each time with a new generation in every
// entry's notes, and is killed with SIGKILL at a random moment. Every
// restart must read one generation whole, the one last reported saved or
// the one the kill interrupted.
namespace {

constexpr int EntryCount = 10000;
constexpr int Kills = 12;

void stampGeneration(int generation)
{
    const QString notes = u"generation "_s + QString::number(generation);
    for (Contact *c : Contact::all())
        c->setNotes(notes);
    setContactsDirty(true);
}

// Cutting "generation 7" at its blanks and keeping everything from section 1 on gives "7". An
// empty book gives -1, and notes without a readable number count as 0.
int generationOfBook()
{
    int generation = -1;
    for (const Contact *c : Contact::all()) {
        const int own = c->notes().section(u' ', 1).toInt();
        if (generation >= 0 && own != generation)
            return -2; // a mix of two saves
        generation = own;
    }
    return generation;
}

[[noreturn]] void saveForever(int reportFd, int generation)
{
    for (;;) {
        stampGeneration(++generation);
        // Leaves without the exit handlers and destructors inherited from the parent. The test's
        // WIFEXITED check turns this exit into a failure.
        if (!saveContacts())
            ::_exit(2);
        // Written only once the save has returned, so a kill between the two leaves the report one
        // behind the disk: the book holds 8 while the last line says 7.
        const QByteArray line = "saved " + QByteArray::number(generation) + '\n';
        (void)!::write(reportFd, line.constData(), size_t(line.size()));
    }
}

} // namespace

class TestContactStoreKills : public QObject
{
    Q_OBJECT
private slots:
    void killedWhileSaving()
    {
        for (const char *name : {"Contacts", "Contacts~", "Contacts.backup", "Contacts.damaged"})
            QFile::remove(configFile(QString::fromLatin1(name)));
        Contact::clearAll();
        for (int i = 0; i < EntryCount; ++i) {
            Contact *c = new Contact(u"Person "_s + QString::number(i), u"p%1@example.org"_s.arg(i),
                                     u"Org"_s, i % 3 == 0);
            c->setAlias(u"nick%1"_s.arg(i));
        }
        stampGeneration(0);
        QVERIFY(saveContacts());
        QVERIFY(loadContacts(false));
        int lastSaved = 0;

        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        int kills = 0;
        // Only rounds that really ended in a kill count. The limit of 36 rounds ends the test if
        // too many do not.
        for (int round = 0; kills < Kills && round < 3 * Kills; ++round) {
            const KilledChild child
                    = runAndKill([&](int reportFd) { saveForever(reportFd, lastSaved); },
                                 random->bounded(5000, 200000));
            QVERIFY(child.started);
            QVERIFY2(!WIFEXITED(child.status), "the child failed to save");
            if (child.killed)
                ++kills;
            for (const QByteArray &line : child.output.split('\n')) {
                // The last report wins. Without one, lastSaved stays at the generation this child
                // started from.
                if (line.startsWith("saved "))
                    lastSaved = line.mid(6).toInt();
            }
            MessageBoxRecorder boxes;
            QVERIFY(loadContacts(false));
            const int generation = generationOfBook();
            const QString context = u"after kill %1: generation %2, last saved %3"_s.arg(kills)
                                            .arg(generation)
                                            .arg(lastSaved);
            QVERIFY2(boxes.noneAsked(), qPrintable(context));
            QVERIFY2(Contact::all().size() == EntryCount, qPrintable(context));
            QVERIFY2(generation == lastSaved || generation == lastSaved + 1, qPrintable(context));
            QVERIFY2(!QFile::exists(configFile(u"Contacts.damaged"_s)), qPrintable(context));
            // If the interrupted save did reach the disk, the next child must count on from it, or
            // the check above would be off by one.
            lastSaved = generation;
        }
        QVERIFY2(kills >= Kills, qPrintable(QString::number(kills)));
        qInfo() << kills << "kills in" << clock.elapsed() << "ms";
        Contact::clearAll();
    }
};

QUILLOMAR_TEST_MAIN(TestContactStoreKills)
#include "tst_ContactStoreKills.moc"
