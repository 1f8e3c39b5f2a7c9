/*
 * Drives the identity manager window through its own widgets and checks both what its list shows
 * and what happens to the global list of identities. A test creates identities, opens the window,
 * acts on rows or buttons, then compares the window with Identity::identities(). Answers to
 * message boxes, popups and the wizard are set up before the action that opens them. Identities,
 * filters, the config bits and the message box handler are shared by the whole process, so
 * cleanup() resets them after each test, the window before the identities it shows.
 */
#include "accounts/Identity.h"
#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "app/ConfigDirectory.h"
#include "filters/Filter.h"
#include "settings/AccountDialogsInstall.h"
#include "settings/identities/IdentityEditor.h"
#include "settings/identities/IdentityManager.h"
#include "support/ModalActions.h"
#include "support/Pictures.h"
#include "support/TestEnvironment.h"
#include "widgets/TovrelListView.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QFile>
#include <QTest>
#include <QWizard>

using namespace Qt::Literals::StringLiterals;

namespace {

// Bit in Cfg::DisabledConfirmations that turns the remove question off. The tests read it after an
// answer with the tick and set it themselves to remove without a box.
constexpr int NoRemoveIdentityQuestion = 0x100;

// The new object turns up in Identity::identities() by itself, so callers may drop the pointer and
// leave emptying the list to cleanup().
Identity *makeIdentity(const QString &name, const QString &address, int flags = 0)
{
    return new Identity(name, address, QString(), QString(), QString(), flags, 0, 0, QString(),
                        QString(), 0);
}

QStringList rows(QTreeWidget *list)
{
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cells << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return cells;
}

// Gives the first row with this exact name, or null. Callers don't check: a misspelt name passed
// on to slotShowMenu() would count as a click beside the rows.
QTreeWidgetItem *rowNamed(QTreeWidget *list, const QString &name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == name)
            return list->topLevelItem(i);
    }
    return nullptr;
}

// Reads the global list, not the window, so a window that lags behind a removal shows up when the
// two are compared.
QStringList identityNames()
{
    QStringList names;
    for (const Identity *identity : Identity::identities())
        names << identity->name();
    return names;
}

// Counts visible editors only. A closed editor can stay a child of the window until it is deleted,
// and findChildren() would still return it.
QList<IdentityEditor *> openEditors(QWidget *manager)
{
    QList<IdentityEditor *> editors;
    for (IdentityEditor *editor : manager->findChildren<IdentityEditor *>()) {
        if (editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

} // namespace

class TestIdentityManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failed check here makes Qt Test skip all the test functions, so none of them runs
        // without a config.
        QVERIFY(loadConfig());
        installAccountDialogs();
    }

    // Qt Test calls this after a failed test too, so it has to cope with whatever a test left
    // halfway.
    void cleanup()
    {
        dropPendingModalActions();
        setMessageBoxHandler({});
        // Must come before clearAll(): the rows read their identities when drawn, and open editors
        // belong to them as well.
        delete identityManagerWindow();
        deleteAllFilters();
        // Ids start again at 1 after clearAll: files left on disk would
        // belong to the next test's identities.
        for (Identity *identity : Identity::identities()) {
            for (const QString &name : identity->signatureNames())
                (void)identity->deleteSignature(name);
            // The path comes from the identity, so this has to happen before clearAll(). When
            // there is no such file, remove() just returns false.
            QFile::remove(identity->taglinesFile());
        }
        Identity::clearAll();
        // The remove tests can leave the question switched off; a later test would then wait for a
        // box that isn't shown.
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    // Rows by name, each with its address; a row reads its identity when
    // drawn, so an edit shows at once.
    void rowsShowTheIdentities()
    {
        makeIdentity(u"Work"_s, u"work@example.org"_s, Identity::Primary);
        Identity *home = makeIdentity(u"Home"_s, u"home@example.org"_s);
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        QCOMPARE(window->windowTitle(), u"Identities"_s);
        // Work was created before Home, so this order shows that the list sorts by name and
        // doesn't keep the order of creation.
        QCOMPARE(rows(window->list()),
                 (QStringList{u"Home|home@example.org"_s, u"Work|work@example.org"_s}));
        // Nobody tells the window about the new name. The row stays first although "Zed" sorts
        // after "Work": the text is fresh, the order is not redone here.
        home->setName(u"Zed"_s);
        QCOMPARE(rows(window->list()).first(), u"Zed|home@example.org"_s);
        QVERIFY(!window->removeButton()->isEnabled());
        QVERIFY(!window->propertiesButton()->isEnabled());
        window->list()->topLevelItem(0)->setSelected(true);
        QVERIFY(window->removeButton()->isEnabled() && window->propertiesButton()->isEnabled());
        // Adds to the selection, so two rows are now selected: Remove accepts several, Properties
        // wants exactly one.
        window->list()->topLevelItem(1)->setSelected(true);
        QVERIFY(window->removeButton()->isEnabled() && !window->propertiesButton()->isEnabled());
    }

    // What the identity manager gives the shared walk: its question, its
    // bit and the filter check (the walk itself is tested in tests/widgets).
    void removeWalksTheSelectedIdentities_data()
    {
        // The answer to the three-button question, counted from 1. As the rows below show, 1
        // removes the identity asked about, 2 removes all without asking again, 3 keeps it.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("referenced"); // a filter names "B"
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("bitAfter");
        const QString askA = u"Please confirm that you wish to remove the identity 'A'."_s;
        // A is confirmed and goes, then the filter protects B and the walk ends there. C stays
        // without being asked about, though no filter names it.
        QTest::newRow("a filter reference stops at the second of three")
                << 1 << false << true << QStringList{u"B"_s, u"C"_s}
                << QStringList{askA,
                               u"Identity 'B' is referenced by filter 'From B' and cannot be "
                               "deleted"_s}
                << false;
        QTest::newRow("all selected") << 2 << false << false << QStringList() << QStringList{askA}
                                      << false;
        // The tick silences the question but doesn't repeat the answer: A is kept, yet B and C are
        // then removed unasked.
        QTest::newRow("don't ask with don't remove")
                << 3 << true << false << QStringList{u"A"_s} << QStringList{askA} << true;
    }

    void removeWalksTheSelectedIdentities()
    {
        QFETCH(int, button);
        QFETCH(bool, ticked);
        QFETCH(bool, referenced);
        makeIdentity(u"A"_s, u"a@example.org"_s, Identity::Primary);
        Identity *b = makeIdentity(u"B"_s, u"b@example.org"_s);
        makeIdentity(u"C"_s, u"c@example.org"_s);
        // The clause holds B's id as text, not its name, so B has to exist first. The pointer
        // isn't kept, since deleteAllFilters() in cleanup() clears the filter away.
        if (referenced)
            new Filter(1, u"From B"_s, 0, 0, 0, 0, 0, 0,
                       {FilterClause{1, u"identity"_s, 5, QString::number(b->id())}}, {}, {}, 0,
                       QString());
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        window->list()->selectAll(true);
        QStringList boxes;
        // Three buttons mean the question, which gets the answer of the data row; the filter
        // notice is closed with its first button. The lambda refers to locals of this test, so
        // cleanup() must uninstall it before another test shows a box.
        setMessageBoxHandler([&](const MessageBoxRequest &request) {
            boxes.append(request.text);
            return request.buttons.size() == 3 ? MessageBoxAnswer{button, ticked}
                                               : MessageBoxAnswer{1, false};
        });
        window->removeButton()->click();
        QTEST(boxes, "boxes");
        QTEST(identityNames(), "left");
        QCOMPARE(rows(window->list()).size(), identityNames().size());
        QTEST((configInt(Cfg::DisabledConfirmations) & NoRemoveIdentityQuestion) != 0,
              "bitAfter");
        // The primary went first: another identity took the mark.
        if (!identityNames().isEmpty())
            QVERIFY(Identity::primary());
    }

    // A confirmed removal is in "Identities/Index" at once: a crash before
    // the next periodic save must not bring the identity back.
    void removalIsWrittenAtOnce()
    {
        makeIdentity(u"Work"_s, u"work@example.org"_s, Identity::Primary);
        makeIdentity(u"Temp Person"_s, u"temp@example.org"_s);
        // Puts both names on disk first. Otherwise "Temp Person" could be absent from the file
        // below merely because it had never been saved.
        QVERIFY(Identity::saveAll(true));
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        rowNamed(window->list(), u"Temp Person"_s)->setSelected(true);
        setMessageBoxHandler([](const MessageBoxRequest &) { return MessageBoxAnswer{1, false}; });
        window->removeButton()->click();
        QCOMPARE(identityNames(), QStringList{u"Work"_s});
        QFile file(configPathOrEmpty(u"Identities/Index"_s, false));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("Work"));
        QVERIFY(!written.contains("Temp Person"));
        // The removal's own save also cleared the changed state, so nothing is left for a later
        // save.
        QVERIFY(!Identity::changed());
    }

    // A right-click selects its row alone; its entries act on that row.
    void contextMenu()
    {
        makeIdentity(u"A"_s, u"a@example.org"_s, Identity::Primary);
        makeIdentity(u"B"_s, u"b@example.org"_s);
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        TovrelListView *list = window->list();
        // A is selected beforehand so that the check below can tell replacing the selection from
        // adding to it.
        rowNamed(list, u"A"_s)->setSelected(true);
        QStringList seen;
        // Has to be set up before slotShowMenu() opens the menu; seen collects the entries' texts
        // in menu order.
        whenPopup(u"&Properties"_s, &seen);
        window->slotShowMenu(rowNamed(list, u"B"_s));
        QCOMPARE(seen, (QStringList{u"&Remove"_s, u"&Properties"_s}));
        QCOMPARE(list->selectedItemsInOrder(), QList<QTreeWidgetItem *>{rowNamed(list, u"B"_s)});
        QList<IdentityEditor *> editors = openEditors(window);
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->nameField()->text(), u"B"_s);

        window->slotShowMenu(nullptr); // beside the rows: nothing
        // With the question off, Remove acts at once and this test needs no message box handler.
        setConfigInt(Cfg::DisabledConfirmations, NoRemoveIdentityQuestion);
        whenPopup(u"&Remove"_s);
        window->slotShowMenu(rowNamed(list, u"A"_s));
        QCOMPARE(identityNames(), QStringList{u"B"_s});
        // B's editor is untouched by A's removal.
        QCOMPARE(openEditors(window).size(), 1);
    }

    // Removing an identity closes its editors; closing the window closes
    // the rest, unapplied.
    void editorsFollowTheirIdentity()
    {
        Identity *a = makeIdentity(u"A"_s, u"a@example.org"_s, Identity::Primary);
        makeIdentity(u"B"_s, u"b@example.org"_s);
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        window->list()->selectAll(true);
        // The signal is emitted by hand for one row while both are selected, and an editor opens
        // for each selected identity.
        emit window->list()->itemDoubleClicked(window->list()->topLevelItem(0), 0);
        QCOMPARE(openEditors(window).size(), 2);
        // A QPointer turns null when its object is destroyed, which is how the checks below notice
        // that an editor is really gone.
        QPointer<IdentityEditor> aEditor;
        for (IdentityEditor *editor : openEditors(window)) {
            if (editor->nameField()->text() == u"A"_s)
                aEditor = editor;
        }
        QVERIFY(aEditor);
        aEditor->nameField()->setText(u"Edited"_s);
        delete a;
        // Keeps processing events while it waits, because the editor may be deleted only once the
        // event loop runs.
        QTRY_VERIFY(!aEditor);
        QCOMPARE(openEditors(window).size(), 1);
        QPointer<IdentityEditor> bEditor = openEditors(window).first();
        bEditor->nameField()->setText(u"Not applied"_s);
        window->close();
        QTRY_VERIFY(!bEditor);
        QCOMPARE(identityNames(), QStringList{u"B"_s});
    }

    void addRunsTheWizard()
    {
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        // Runs while the click on Add further down is still in progress, since the wizard is
        // modal.
        whenModal([](QWidget *dialog) {
            auto *wizard = qobject_cast<QWizard *>(dialog);
            QVERIFY(wizard);
            wizard->next();
            wizard->currentPage()->findChild<QLineEdit *>()->setText(u"New One"_s);
            wizard->next();
            QTest::keyClicks(wizard->currentPage()->findChild<QLineEdit *>(),
                             u"new@example.org"_s);
            // Passes the remaining pages with what they start with. The loop ends only if each
            // page lets next() through.
            while (wizard->currentId() != wizard->pageIds().last())
                wizard->next();
            wizard->button(QWizard::FinishButton)->click();
        });
        // The button is found by its label. If none matches, the wizard never opens and the
        // comparison of the rows fails.
        for (QPushButton *button : window->findChildren<QPushButton *>()) {
            if (button->text() == u"&Add"_s)
                button->click();
        }
        QCOMPARE(rows(window->list()), QStringList{u"New One|new@example.org"_s});
    }

    void screenshot()
    {
        makeIdentity(u"Ann Example"_s, u"ann@example.org"_s, Identity::Primary);
        makeIdentity(u"Ann at work"_s, u"ann.example@work.example.com"_s);
        // An identity without a name, so that the picture also shows how such a row looks.
        makeIdentity(QString(), u"lists@example.org"_s);
        showIdentityManager(nullptr);
        IdentityManager *window = identityManagerWindow();
        window->list()->topLevelItem(1)->setSelected(true);
        QVERIFY(keepPicture(window, u"identity-manager"_s));
    }
};

QUILLOMAR_TEST_MAIN(TestIdentityManager)
#include "tst_IdentityManager.moc"
