// The address book's windows at scale, on the generated book of N entries
// (100,000 by default): opening the "Address Book" window (its rows made
// and sorted, the first screen painted offscreen), opening an address
// picker, a drop that moves 10,000 selected people into a folder, and
// removing those people without questions. Yardstick in the same rounds: a
// plain QTreeWidget filled with the same N two-column rows (their texts
// and collation keys computed beforehand, the rows made in the time) and
// sorted by those keys. Targets: opening the window within
// 1.5 times the plain tree and under 1.5 s; the move and the removal under
// 1 s each.
//
// Usage: address_book_window [count] [rounds]
#include "BenchAddressBook.h"
#include "BenchEnvironment.h"
#include "BenchRounds.h"

#include "addressbook/AddressPicker.h"
#include "contacts/Contact.h"
#include "addressbook/ContactManager.h"
#include "addressbook/ContactTreeView.h"
#include "app/Config.h"

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

// A row of the yardstick: sorts by the key stored beside its text.
class KeyedItem : public QTreeWidgetItem
{
public:
    KeyedItem(const QStringList &texts, const QCollatorSortKey &sortKey)
        : QTreeWidgetItem(texts), key(sortKey)
    {
    }
    QCollatorSortKey key;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        return key.compare(static_cast<const KeyedItem &>(other).key) < 0;
    }
};

double plainTreeMs(int count)
{
    // The data the rows show is in memory before the clock starts, as the
    // window's entries are: the texts and the collation keys. Making the
    // rows from them is filling the tree, and is timed.
    QCollator collator;
    QList<QStringList> texts;
    QList<QCollatorSortKey> keys;
    texts.reserve(count);
    keys.reserve(count);
    for (int i = 0; i < count; ++i) {
        texts.append(QStringList{QStringLiteral("First%1 Surname%1").arg(i), addressOf(i)});
        keys.append(collator.sortKey(QStringLiteral("surname%1 first%1").arg(i)));
    }
    QElapsedTimer clock;
    clock.start();
    QList<QTreeWidgetItem *> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        rows.append(new KeyedItem(texts.at(i), keys.at(i)));
    }
    QTreeWidget tree;
    tree.setColumnCount(2);
    tree.setUniformRowHeights(true);
    auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Your contacts")});
    root->addChildren(rows);
    root->setExpanded(true);
    tree.setSortingEnabled(true);
    tree.sortItems(0, Qt::AscendingOrder);
    tree.resize(700, 500);
    tree.show();
    tree.grab();
    return msSince(clock);
}

// Selects the entries' rows in one change, as a shift-click would.
void selectAll(ContactTreeView *tree, const QList<Contact *> &entries)
{
    QItemSelection selection;
    for (Contact *entry : entries) {
        const QModelIndex index = tree->indexFromItem(tree->findItem(entry));
        selection.select(index, index);
    }
    tree->selectionModel()->select(selection,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printMessageBoxes();
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int rounds = BenchRounds::roundsArgument(argc, argv, 2);
    setConfigInt(Cfg::DisabledConfirmations, 0x40);

    QList<double> openMs, plainMs, pickerMs, moveMs, removeMs, openRatio;
    for (int round = 0; round < rounds; ++round) {
        generateBook(count);
        plainMs.append(plainTreeMs(count));

        QElapsedTimer clock;
        clock.start();
        auto *window = new ContactManager(nullptr);
        window->resize(700, 500);
        window->show();
        window->grab();
        openMs.append(msSince(clock));
        openRatio.append(openMs.last() / std::max(plainMs.last(), 0.001));

        clock.restart();
        auto *picker = new AddressPicker(QStringLiteral("To"), QString(), nullptr);
        picker->show();
        picker->grab();
        pickerMs.append(msSince(clock));
        delete picker;

        // 10,000 people at the root, into the first folder.
        ContactTreeView *tree = window->tree();
        Contact *folder = nullptr;
        QList<Contact *> people;
        for (Contact *entry : Contact::all()) {
            if (entry->isFolder() && !folder)
                folder = entry;
            else if (!entry->isFolder() && !entry->isShared() && entry->parent() == 0
                     && people.size() < 10000)
                people.append(entry);
        }
        selectAll(tree, people);
        std::unique_ptr<QMimeData> data(
                tree->mimeData(QList<QTreeWidgetItem *>{tree->findItem(people.first())}));
        clock.restart();
        tree->dropFrom(tree, data.get(), Qt::MoveAction, tree->findItem(folder));
        app.processEvents();
        moveMs.append(msSince(clock));

        selectAll(tree, people);
        clock.restart();
        QMetaObject::invokeMethod(window, "slotRemoveContact");
        app.processEvents();
        removeMs.append(msSince(clock));
        delete window;
    }

    std::printf("address book window on %d entries, %d rounds (medians)\n", count, rounds);
    std::printf("  open %.1f ms (plain QTreeWidget %.1f ms), picker %.1f ms, move 10,000 %.1f ms, "
                "remove 10,000 %.1f ms\n",
                BenchRounds::medianOf(openMs), BenchRounds::medianOf(plainMs),
                BenchRounds::medianOf(pickerMs), BenchRounds::medianOf(moveMs),
                BenchRounds::medianOf(removeMs));
    printRatios("opening vs plain sorted QTreeWidget", openRatio, 1.5);
    printRatios("opening the window, seconds", secondsOf(openMs), 1.5);
    printRatios("moving 10,000 people by a drop, seconds", secondsOf(moveMs), 1.0);
    printRatios("removing 10,000 people, seconds", secondsOf(removeMs), 1.0);
    return 0;
}
