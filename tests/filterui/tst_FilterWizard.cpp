/*
 * Drives the filter wizard through its pages as a user would, then checks the filter it leaves in
 * the store and the properties dialog it opens. The tests step with next() and back(), reach into
 * a page for its boxes or its criteria list, and end with accept() or reject(). Results are read
 * from the global filterList() and from the application's top-level windows. Both outlive a single
 * test, so init() and cleanup() have to empty them.
 */
#include "filterui/FilterWizard.h"

#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "filterui/FilterActionEditor.h"
#include "filterui/FilterActionList.h"
#include "filterui/FilterClauseEditor.h"
#include "filterui/FilterCriteriaList.h"
#include "filterui/FilterEditor.h"
#include "filterui/FilterManager.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Hidden editors are left out, so a dialog that was closed but not yet deleted does not count as
// open.
QList<FilterEditor *> openEditors()
{
    QList<FilterEditor *> editors;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *editor = qobject_cast<FilterEditor *>(widget); editor && editor->isVisible())
            editors.append(editor);
    }
    return editors;
}

void addSubjectClause(FilterCriteriaList *list, const QString &value)
{
    for (QPushButton *button : list->findChildren<QPushButton *>()) {
        if (button->text() == u"&Add")
            button->click();
    }
    // The click has opened a clause editor that the list keeps in openEditors(), the newest at the
    // end. Had no button matched, last() would be called on an empty list, which Qt does not
    // allow.
    auto *editor = qobject_cast<FilterClauseEditor *>(list->openEditors().last());
    editor->fieldButton(FilterClauseEditor::SubjectField)->click();
    editor->valueLine()->setText(value);
    editor->accept();
}

} // namespace

// The wizard: the occasion chosen on its second page becomes the new
// filter's flags; Finish stores the filter and opens its properties.
class TestFilterWizard : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        installFilterManagerNotifications();
    }

    void init() { deleteAllFilters(); }

    void cleanup()
    {
        // openEditors() returns its own list, so deleting editors while walking it does not
        // disturb the loop.
        for (FilterEditor *editor : openEditors())
            delete editor;
        delete filterManagerWindow();
        deleteAllFilters();
    }

    void flagsByChoice_data()
    {
        // The column "box" is an index into the type page's boxes; -1 leaves the page alone, so
        // box 0 stays checked and the filter gets 0x4.
        QTest::addColumn<int>("box");
        QTest::addColumn<quint32>("flags");
        QTest::newRow("untouched") << -1 << quint32(0x4);
        QTest::newRow("news") << 1 << quint32(0x8);
        QTest::newRow("sent mail") << 2 << quint32(0x40);
        QTest::newRow("sent news") << 3 << quint32(0x80);
        QTest::newRow("opening") << 4 << quint32(0x100);
        QTest::newRow("tidying") << 5 << quint32(0x10);
    }

    void flagsByChoice()
    {
        QFETCH(int, box);
        QFETCH(quint32, flags);
        auto *wizard = new FilterWizard(3, nullptr);
        wizard->show();
        QCOMPARE(wizard->currentId(), int(FilterWizard::StartPage));
        wizard->next();
        auto *typePage = static_cast<FilterWizardTypePage *>(wizard->page(FilterWizard::TypePage));
        QVERIFY(typePage->boxes.at(0).second->isChecked());
        if (box >= 0) {
            typePage->boxes.at(box).second->click();
            // One occasion at a time.
            QVERIFY(!typePage->boxes.at(0).second->isChecked());
        }
        // From the type page it takes three steps to reach the finish page. The criteria and
        // action lists are passed untouched, which is why both are empty in the stored filter.
        wizard->next();
        wizard->next();
        wizard->next();
        QCOMPARE(wizard->currentId(), int(FilterWizard::FinishPage));
        wizard->accept();
        QCOMPARE(filterList().size(), 1);
        // A failed QCOMPARE returns from the test, so the size check above also keeps first() from
        // running on an empty list.
        const Filter *filter = filterList().first();
        QCOMPARE(filter->flags(), flags);
        QVERIFY(filter->criteria().isEmpty());
        QVERIFY(filter->actions().isEmpty());
        QCOMPARE(filter->name(), QString());
        QCOMPARE(filter->settings().expiryKind(), 1);
        const QList<FilterEditor *> editors = openEditors();
        QCOMPARE(editors.size(), 1);
        QCOMPARE(editors.first()->filterId(), filter->id());
    }

    // Back and forth keeps what the lists hold; Cancel in the properties
    // dialog keeps the filter as the wizard made it.
    void criteriaSurviveGoingBack()
    {
        showFilterManager(nullptr);
        FilterManager *manager = filterManagerWindow();
        QPointer<FilterWizard> wizard = new FilterWizard(1, manager);
        wizard->show();
        wizard->next();
        wizard->next();
        auto *criteria
                = static_cast<FilterWizardCriteriaPage *>(wizard->page(FilterWizard::CriteriaPage));
        addSubjectClause(criteria->list, u"report"_s);
        wizard->back();
        auto *typePage = static_cast<FilterWizardTypePage *>(wizard->page(FilterWizard::TypePage));
        // Box 5 is the "tidying" row of flagsByChoice_data(), hence the 0x10 and the entry in
        // TidyTab below. The choice is changed after the clause was entered, to show that one does
        // not reset the other.
        typePage->boxes.at(5).second->click();
        wizard->next();
        QCOMPARE(criteria->list->clauses().size(), 1);
        wizard->next();
        wizard->next();
        wizard->accept();
        // The wizard deletes itself some time after accept() returns. QTRY_VERIFY runs the event
        // loop until the QPointer turns null.
        QTRY_VERIFY(!wizard);
        QCOMPARE(filterList().size(), 1);
        const Filter *filter = filterList().first();
        QCOMPARE(filter->criteria(), (QList<FilterClause>{{1, u"Subject"_s, 1, u"report"_s}}));
        QCOMPARE(filter->flags(), quint32(0x10));
        // Listed at the end of "All" and of its occasion's tab.
        QCOMPARE(manager->list(FilterManager::AllTab)->topLevelItemCount(), 1);
        QCOMPARE(manager->list(FilterManager::TidyTab)->topLevelItemCount(), 1);
        QCOMPARE(manager->list(FilterManager::MailTab)->topLevelItemCount(), 0);
        const QList<FilterEditor *> editors = openEditors();
        QCOMPARE(editors.size(), 1);
        // The manager was passed to the wizard as its parent and is handed on to the properties
        // dialog.
        QCOMPARE(editors.first()->parentWidget(), manager);
        editors.first()->reject();
        QCOMPARE(filterList().size(), 1);
    }

    void cancelStoresNothing()
    {
        // Cancelled from the criteria page, with the occasion page already passed, so choices made
        // up to there must leave no trace.
        QPointer<FilterWizard> wizard = new FilterWizard(1, nullptr);
        wizard->show();
        wizard->next();
        wizard->next();
        wizard->reject();
        QTRY_VERIFY(!wizard);
        QVERIFY(filterList().isEmpty());
        QVERIFY(openEditors().isEmpty());
    }
};

QUILLOMAR_TEST_MAIN(TestFilterWizard)
#include "tst_FilterWizard.moc"
