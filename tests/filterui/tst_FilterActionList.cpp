/*
 * Drives a filter's action list the way a user does: Add or Edit opens a FilterActionEditor, the
 * chosen kind decides which argument page it shows, and accepting it writes one FilterAction back
 * into the list. The helpers click the buttons, choose a kind and fill the visible page, so they
 * have to be called in that order. Kinds are numbered from 1 while the combo box counts from 0.
 * Config, store and one folder are set up once; init() resets the boxes, the confirmations and the
 * alias expander for each test.
 */
#include "filterui/FilterActionList.h"

#include "app/Config.h"
#include "filters/Filter.h"
#include "filters/Filters.h"
#include "filterui/FilterActionEditor.h"
#include "filterui/FilterActionListItem.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/AddressEdit.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQTreeWidget.h"

#include "support/MessageBoxRecorder.h"
#include "support/TestEnvironment.h"
#include "support/TestStore.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Compares the whole caption, including the & that marks the shortcut key, and gives null when no
// button has it.
QPushButton *buttonOf(QWidget *list, const QString &text)
{
    for (QPushButton *button : list->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Null when no editor is open, when more than one is, or when the single dialog is of another
// class.
FilterActionEditor *onlyEditor(const FilterActionList &list)
{
    const QList<QDialog *> editors = list.openEditors();
    return editors.size() == 1 ? qobject_cast<FilterActionEditor *>(editors.first()) : nullptr;
}

FilterActionEditor *newActionEditor(FilterActionList &list)
{
    buttonOf(&list, u"&Add"_s)->click();
    return onlyEditor(list);
}

// Kind 18 sits at index 17. Setting the index from code does not send activated(), which Qt keeps
// for choices by the user, so it is emitted by hand to make the editor react.
void chooseKind(FilterActionEditor *editor, int kind)
{
    editor->actionBox()->setCurrentIndex(kind - 1);
    emit editor->actionBox()->activated(kind - 1);
}

// Puts the text into the widget the editor shows for its kind.
void typeArgument(FilterActionEditor *editor, const QString &text)
{
    // The page depends on the chosen kind, so chooseKind() must come first. A page that matches
    // none of the widgets below takes no text.
    QWidget *page = editor->argumentPages()->currentWidget();
    if (page == editor->groupEdit())
        editor->groupEdit()->setGroup(Group::byId(text.toInt()));
    else if (page == editor->numberBox())
        editor->numberBox()->setValue(text.toInt());
    else if (page == editor->colourEdit())
        editor->colourEdit()->setColour(text.toInt());
    else if (page == editor->sampleEdit())
        editor->sampleEdit()->setSample(text);
    else if (page == editor->textLine())
        editor->textLine()->setText(text);
    else if (page == editor->fileEdit())
        editor->fileEdit()->setText(text);
    else if (page == editor->dirEdit())
        editor->dirEdit()->setText(text);
    else if (page == editor->templateEdit()) {
        editor->templateEdit()->templateName = text;
        editor->templateEdit()->updateDisplay();
    } else if (page == editor->addressEdit())
        editor->addressEdit()->lineEdit()->setText(text);
}

} // namespace

// What a filter does, as a list of sentences: each kind's argument, the
// editor's refusals, and the list's removal tied to its editors.
class TestFilterActionList : public QObject
{
    Q_OBJECT

    MessageBoxRecorder m_boxes;
    // Made once in initTestCase(), which runs before the data functions; its id feeds the copy and
    // move rows.
    Group *m_folder = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(loadConfig(false));
        QVERIFY(startFreshStore());
        m_folder = new Group(u"Reports"_s, Group::FolderType, nullptr);
    }

    void init()
    {
        // removalAnswersAndEditors() relies on being asked, so no confirmation may be switched
        // off.
        setConfigInt(Cfg::DisabledConfirmations, 0);
        m_boxes.clear();
        // Removes the expander that addressesAreStoredExpanded() installs, which would otherwise
        // rewrite addresses in later tests.
        setAliasExpander(nullptr);
    }

    void newActionWithoutChanges()
    {
        FilterActionList list({});
        FilterActionEditor *editor = newActionEditor(list);
        QVERIFY(editor);
        QCOMPARE(editor->argumentLabel()->text(), QString());
        editor->accept();
        // Kind 1 takes no argument, yet the action still stores one empty string, so its argument
        // list is not empty.
        QCOMPARE(list.actions(), (QList<FilterAction>{{1, {QString()}}}));
        QCOMPARE(list.tree()->topLevelItem(0)->text(0), u"Place message in waste basket"_s);
    }

    // Each kind stores exactly one argument, read from its own widget; the
    // action goes through the list, the "Filters" file and back unchanged.
    void everyKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("stored");
        const QString folder = QString::number(m_folder->id());
        const QList<int> bare = {1, 2, 10, 11, 12, 13, 14, 15};
        for (int kind : bare)
            QTest::addRow("kind %d", kind) << kind << QString() << QString() << QString();
        QTest::newRow("copy") << 3 << folder << u"Group:"_s << folder;
        QTest::newRow("move") << 4 << folder << u"Group:"_s << folder;
        QTest::newRow("score down by five") << 6 << u"-5"_s << u"Value:"_s << u"-5"_s;
        for (int kind : {5, 7, 8, 9})
            QTest::addRow("score %d", kind) << kind << u"12"_s << u"Value:"_s << u"12"_s;
        // 16711680 is 0xFF0000, full red with no green or blue.
        QTest::newRow("red") << 16 << u"16711680"_s << u"Colour:"_s << u"16711680"_s;
        QTest::newRow("sound") << 17 << u"/tmp/ding.wav"_s << u"Sample:"_s << u"/tmp/ding.wav"_s;
        QTest::newRow("header") << 18 << u"X-Tag: spam"_s << u"Header:"_s << u"X-Tag: spam"_s;
        QTest::newRow("file") << 19 << u"/tmp/log.txt"_s << u"File:"_s << u"/tmp/log.txt"_s;
        QTest::newRow("extract") << 20 << u"/tmp/parts"_s << u"Extract To:"_s << u"/tmp/parts"_s;
        QTest::newRow("address book") << 21 << u"From"_s << u"Header:"_s << u"From"_s;
        QTest::newRow("reply") << 22 << u"Thanks"_s << u"Template:"_s << u"Thanks"_s;
        // The angle brackets must be stored as typed, neither escaped nor stripped.
        for (int kind : {23, 24, 25})
            QTest::addRow("address %d", kind) << kind << u"<b>bo</b>@example.org"_s << u"Address:"_s
                                              << u"<b>bo</b>@example.org"_s;
    }

    void everyKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(QString, stored);
        FilterActionList list({});
        FilterActionEditor *editor = newActionEditor(list);
        chooseKind(editor, kind);
        QCOMPARE(editor->argumentLabel()->text(), label);
        typeArgument(editor, typed);
        editor->accept();
        QVERIFY(m_boxes.noneAsked());
        const FilterAction expected{kind, {stored}};
        QCOMPARE(list.actions(), QList<FilterAction>{expected});

        // Opened again, the editor shows what it stored.
        list.tree()->topLevelItem(0)->setSelected(true);
        buttonOf(&list, u"&Edit"_s)->click();
        editor = onlyEditor(list);
        QCOMPARE(editor->actionBox()->currentIndex(), kind - 1);
        // Read from the widgets before accept(), so this shows that loading an action into the
        // editor loses nothing.
        QCOMPARE(editor->action(), expected);
        editor->accept();
        QCOMPARE(list.actions(), QList<FilterAction>{expected});

        deleteAllFilters();
        // The new object is not kept here: constructing a Filter enters it in filterList(), from
        // where saveFilters() writes it. Deleting all filters before loading makes the file the
        // only source of what is compared.
        new Filter(0, u"f"_s, 1, 1, 0, 0, 0, 0, {}, list.actions(), {}, 0x4, QString());
        QVERIFY(saveFilters());
        deleteAllFilters();
        QVERIFY(loadFilters(false));
        QCOMPARE(filterList().size(), 1);
        QCOMPARE(filterList().first()->actions(), QList<FilterAction>{expected});
        deleteAllFilters();
    }

    void refusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy without group") << 3 << u"0"_s << u"You have not specified a group"_s;
        QTest::newRow("sound empty")
                << 17 << QString() << u"You have not specified a sound sample"_s;
        // A blank is needed after the colon, as the accepted "X-Tag: spam" in everyKind_data()
        // shows.
        QTest::newRow("header without blank")
                << 18 << u"X-Tag:spam"_s << u"You have not specified a valid header"_s;
        QTest::newRow("header name with a blank")
                << 18 << u"X Tag: spam"_s << u"You have not specified a valid header"_s;
        QTest::newRow("header name not ASCII")
                << 18 << u"X-T\u00e4g: spam"_s << u"You have not specified a valid header"_s;
        QTest::newRow("header name empty")
                << 18 << u": spam"_s << u"You have not specified a valid header"_s;
        // A line break in the value would add a header of its own, here a Bcc.
        QTest::newRow("header with a second line") << 18 << u"X-Tag: a\nBcc: all@example.org"_s
                                                   << u"You have not specified a valid header"_s;
        QTest::newRow("file empty") << 19 << QString() << u"You have not specified a file name"_s;
        QTest::newRow("directory empty")
                << 20 << QString() << u"You have not specified a directory"_s;
        QTest::newRow("address book empty")
                << 21 << QString() << u"You have not specified a valid header"_s;
        QTest::newRow("no template") << 22 << QString() << u"You have not specified a template"_s;
        QTest::newRow("no address")
                << 23 << QString() << u"You have not specified an e-mail address"_s;
    }

    void refusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        FilterActionList list({});
        FilterActionEditor *editor = newActionEditor(list);
        chooseKind(editor, kind);
        typeArgument(editor, typed);
        editor->accept();
        QCOMPARE(m_boxes.texts(), QStringList{message});
        // A refused editor stays open for correction, and nothing reaches the list before it is
        // accepted.
        QVERIFY(editor->isVisible());
        QVERIFY(list.actions().isEmpty());
    }

    void numberBoxHoldsItsRange()
    {
        FilterActionList list({});
        FilterActionEditor *editor = newActionEditor(list);
        chooseKind(editor, 9);
        // Values beyond one million either way are clamped by the box, so 5000000 comes back as
        // 1000000.
        editor->numberBox()->setValue(5000000);
        QCOMPARE(editor->argument(), u"1000000"_s);
        editor->numberBox()->setValue(-5000000);
        QCOMPARE(editor->argument(), u"-1000000"_s);
    }

    // The two header kinds share one line: what was typed for one is
    // there for the other.
    void headerKindsShareTheirLine()
    {
        FilterActionList list({});
        FilterActionEditor *editor = newActionEditor(list);
        chooseKind(editor, 18);
        editor->textLine()->setText(u"Reply-To"_s);
        chooseKind(editor, 21);
        QCOMPARE(editor->argument(), u"Reply-To"_s);
        // argument() answers for the current kind, so kind 1 gives an empty string whatever was
        // typed before.
        chooseKind(editor, 1);
        QCOMPARE(editor->argument(), QString());
    }

    void addressesAreStoredExpanded()
    {
        // Only the exact text team is replaced, by two addresses; other input passes unchanged.
        setAliasExpander([](const QString &text) {
            return text == u"team" ? u"ann@example.org, bo@example.org"_s : text;
        });
        FilterActionList list({});
        FilterActionEditor *editor = newActionEditor(list);
        chooseKind(editor, 23);
        editor->addressEdit()->lineEdit()->setText(u"team"_s);
        editor->accept();
        QCOMPARE(list.actions().first().argument(), u"ann@example.org, bo@example.org"_s);
        // The action holds the expansion while the field keeps the alias. The editor is read after
        // accept(), so it must not be destroyed on the spot.
        QCOMPARE(editor->addressEdit()->lineEdit()->text(), u"team"_s);
    }

    void deletedGroupOpensEmpty()
    {
        auto *gone = new Group(u"Gone"_s, Group::FolderType, nullptr);
        const QString id = QString::number(gone->id());
        // The action stores the group's id as text, so it outlives the group. Opened again, the id
        // finds no group, accepting is refused, and the stored id stays as it was.
        FilterActionList list({FilterAction{4, {id}}});
        QVERIFY(Group::deleteGroup(gone, false, true));
        list.tree()->topLevelItem(0)->setSelected(true);
        buttonOf(&list, u"&Edit"_s)->click();
        FilterActionEditor *editor = onlyEditor(list);
        QVERIFY(!editor->groupEdit()->group());
        editor->accept();
        QCOMPARE(m_boxes.texts(), QStringList{u"You have not specified a group"_s});
        QCOMPARE(list.actions().first().argument(), id);
    }

    void movesStopAtTheEnds_data()
    {
        QTest::addColumn<int>("row");
        // The direction to move: -1 is up, 1 is down.
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("kinds");
        QTest::newRow("top up") << 0 << -1 << QList<int>{10, 11, 12};
        QTest::newRow("bottom down") << 2 << 1 << QList<int>{10, 11, 12};
        // Row 0 moved down swaps with row 1, turning 10, 11, 12 into 11, 10, 12.
        QTest::newRow("top down") << 0 << 1 << QList<int>{11, 10, 12};
        QTest::newRow("bottom up") << 2 << -1 << QList<int>{10, 12, 11};
    }

    void movesStopAtTheEnds()
    {
        QFETCH(int, row);
        QFETCH(int, step);
        QFETCH(QList<int>, kinds);
        FilterActionList list({{10, {QString()}}, {11, {QString()}}, {12, {QString()}}});
        list.tree()->topLevelItem(row)->setSelected(true);
        buttonOf(&list, step < 0 ? u"Move &Up"_s : u"Move &Down"_s)->click();
        QList<int> order;
        for (const FilterAction &action : list.actions())
            order.append(action.kind);
        QCOMPARE(order, kinds);
        // One row stays selected even when the move was stopped at an end.
        QCOMPARE(list.tree()->selectedItems().size(), 1);
    }

    void removalAnswersAndEditors()
    {
        FilterActionList list({{10, {QString()}}, {11, {QString()}}, {12, {QString()}}});
        list.tree()->topLevelItem(1)->setSelected(true);
        buttonOf(&list, u"&Edit"_s)->click();
        // Becomes null by itself if the list deletes the editor, which the checks below allow.
        QPointer<FilterActionEditor> editor = onlyEditor(list);
        list.tree()->selectAll();
        // The first question, for kind 10, gets 3 and the row is kept. The second, for kind 11,
        // gets 2, which removes it and the remaining kind 12 without a third question. That is why
        // three selected rows give two texts and one action is left.
        m_boxes.queueAnswer(3);
        m_boxes.queueAnswer(2);
        buttonOf(&list, u"&Remove"_s)->click();
        QCOMPARE(m_boxes.texts(),
                 (QStringList{u"Please confirm that you wish to remove the action \"Mark message "
                              "as read\"."_s,
                              u"Please confirm that you wish to remove the action \"Mark message "
                              "as unread\"."_s}));
        QCOMPARE(list.actions(), (QList<FilterAction>{{10, {QString()}}}));
        QVERIFY(!editor || !editor->isVisible());
        if (editor) {
            // Should the editor still exist, hidden, accepting it late must not bring back the
            // removed action or change the one that is left.
            chooseKind(editor, 14);
            editor->accept();
        }
        QCOMPARE(list.actions(), (QList<FilterAction>{{10, {QString()}}}));
        QCOMPARE(list.firstRow(), list.lastRow());
    }
};

QUILLOMAR_TEST_MAIN(TestFilterActionList)
#include "tst_FilterActionList.moc"
