/*
 * Builds the widgets and dialogs, drives them with simulated clicks and keys, and reads the
 * outcome back mostly through plain Qt classes found with findChild() or layout(). Data-driven
 * tests come in pairs: a _data slot fills the columns, and the slot of the same name fetches them
 * once for each row. The two helpers in the anonymous namespace find dialog buttons by text or by
 * role, so a test can reach buttons that it holds no pointer to. A test that opens a modal dialog
 * has to queue its action with whenModal() before making the call, and cleanup() drops what is
 * left of that queue.
 */
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "widgets/OpenFileName.h"
#include "widgets/kQButtonGroupBox.h"
#include "widgets/kQCheckableListWidgetItem.h"
#include "widgets/kQDialog.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQGroupBox.h"
#include "widgets/kQHBoxWidget.h"
#include "widgets/kQLineEdit.h"
#include "widgets/kQListWidget.h"
#include "widgets/kQTabDialog.h"
#include "widgets/kQTabWidget.h"
#include "widgets/kQVBoxWidget.h"
#include "widgets/kQWaitCursor.h"
#include "widgets/kQWindowLine.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// The dialog must contain a QDialogButtonBox, because the lookup result is used directly.
QStringList buttonTexts(const QWidget *dialog)
{
    QStringList texts;
    for (QAbstractButton *button : dialog->findChild<QDialogButtonBox *>()->buttons())
        texts.append(button->text());
    // Sorting makes the comparison independent of the order in which the button box lists its
    // buttons. Expected lists must therefore be written in code point order, where '&' comes
    // before the letters: "&Discard" sorts before "OK".
    texts.sort();
    return texts;
}

// Returns the first button with the role, or null when there is none. Callers pass the result
// straight on, so the button has to exist before they ask: Apply and Cancel appear after
// setApplyButton() and setCancelButton().
QPushButton *buttonWithRole(const QWidget *dialog, QDialogButtonBox::ButtonRole role)
{
    auto *box = dialog->findChild<QDialogButtonBox *>();
    for (QAbstractButton *button : box->buttons()) {
        if (box->buttonRole(button) == role)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}
} // namespace

class TestDialogBases : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed check. An
    // action still waiting for a dialog that did not open would otherwise be left over for a later
    // test.
    void cleanup() { dropPendingModalActions(); }

    void dialogsHaveNoHelpButton()
    {
        kQDialog dialog;
        kQTabDialog tabs;
        // A braced list in a range-for needs one element type, hence the casts to the common base.
        for (QWidget *w : {static_cast<QWidget *>(&dialog), static_cast<QWidget *>(&tabs)}) {
            w->show();
            const Qt::WindowFlags flags = w->windowFlags();
            QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QVERIFY(flags & Qt::WindowTitleHint);
            // This hint turns off the default title bar hints, which is why the title and close
            // hints have to be set explicitly beside it.
            QVERIFY(flags & Qt::CustomizeWindowHint);
            // The mask strips the hints and leaves the window type, so a dialog that had become a
            // tool window or popup would fail here.
            QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        }
    }

    void tabDialogButtons()
    {
        kQTabDialog dialog;
        // A new dialog offers nothing but OK; the other buttons come with their setters.
        QCOMPARE(buttonTexts(&dialog), QStringList{QStringLiteral("OK")});

        dialog.setCancelButton(QStringLiteral("Close"));
        // Setting the text a second time must relabel the existing button. If it added another
        // one, the list below would have three entries instead of two.
        dialog.setCancelButton(QStringLiteral("&Discard"));
        QCOMPARE(buttonTexts(&dialog),
                 (QStringList{QStringLiteral("&Discard"), QStringLiteral("OK")}));

        // Only a null text selects the standard label; an empty one is kept.
        dialog.setApplyButton(QStringLiteral(""));
        QVERIFY(buttonWithRole(&dialog, QDialogButtonBox::ApplyRole)->text().isEmpty());
        dialog.setApplyButton(QString());
        QCOMPARE(buttonWithRole(&dialog, QDialogButtonBox::ApplyRole)->text(),
                 QStringLiteral("Apply"));
        // The button now reads "&Discard"; a null text has to bring it back to "Cancel", as the
        // list below shows.
        dialog.setCancelButton(QString());
        dialog.setOkButton(QStringLiteral("&Save"));
        QCOMPARE(buttonTexts(&dialog),
                 (QStringList{QStringLiteral("&Save"), QStringLiteral("Apply"),
                              QStringLiteral("Cancel")}));
    }

    // Owners take over the pages' values in a slot on applyButtonPressed():
    // after OK the dialog is already accepted and hidden when it runs.
    void tabDialogButtonsEndAndApply_data()
    {
        // The columns are the button to click, how often applyButtonPressed() must be emitted,
        // whether the dialog is still visible afterwards, and its final result code.
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("applies");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << int(QDialogButtonBox::AcceptRole) << 1 << false
                            << int(QDialog::Accepted);
        QTest::newRow("Apply") << int(QDialogButtonBox::ApplyRole) << 1 << true << -1;
        QTest::newRow("Cancel") << int(QDialogButtonBox::RejectRole) << 0 << false
                                << int(QDialog::Rejected);
    }

    void tabDialogButtonsEndAndApply()
    {
        QFETCH(int, role);
        QFETCH(int, applies);
        QFETCH(bool, visibleAfter);
        QFETCH(int, result);

        kQTabDialog dialog;
        dialog.setCancelButton(QString());
        dialog.setApplyButton(QString());
        // Neither accept() nor reject() sets -1, so finding it after the click proves that Apply
        // did not end the dialog.
        dialog.setResult(-1);
        dialog.show();
        int applied = 0;
        // The start values are chosen to fail the OK checks at the end: if the slot did not run,
        // visibleWhenApplied would still be true and resultWhenApplied still -2.
        bool visibleWhenApplied = true;
        int resultWhenApplied = -2;
        // Sender and receiver share a thread, so the slot runs inside the emit and during the
        // mouse click. It therefore records the dialog's state at the moment of the signal, not
        // after the click has been dealt with.
        connect(&dialog, &kQTabDialog::applyButtonPressed, this, [&] {
            ++applied;
            visibleWhenApplied = dialog.isVisible();
            resultWhenApplied = dialog.result();
        });
        QTest::mouseClick(buttonWithRole(&dialog, QDialogButtonBox::ButtonRole(role)),
                          Qt::LeftButton);

        QCOMPARE(applied, applies);
        QCOMPARE(dialog.isVisible(), visibleAfter);
        QCOMPARE(dialog.result(), result);
        // This order matters for OK alone. Apply leaves the dialog open, and after Cancel the slot
        // has not run, so the recorded values mean nothing there.
        if (role == QDialogButtonBox::AcceptRole) {
            QVERIFY(!visibleWhenApplied);
            QCOMPARE(resultWhenApplied, int(QDialog::Accepted));
        }
    }

    // A refused check keeps the dialog open with nothing applied; once it
    // passes, OK applies and closes as before.
    void tabDialogAcceptCheck_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("OK") << int(QDialogButtonBox::AcceptRole);
        QTest::newRow("Apply") << int(QDialogButtonBox::ApplyRole);
    }

    // Clicks the same button three times on one dialog: with a refusing check, with a passing
    // check and with no check. The running totals of checks and applies go from 1 and 0 to 2 and
    // 1, then to 2 and 2.
    void tabDialogAcceptCheck()
    {
        QFETCH(int, role);
        kQTabDialog dialog;
        dialog.setApplyButton(QString());
        auto *field = new QLineEdit(QStringLiteral("70000"));
        dialog.addTab(field, QStringLiteral("&Server"));
        bool passes = false;
        int checks = 0;
        // The check reads passes by reference, so changing the variable later changes its answer
        // without installing it again.
        dialog.setAcceptCheck([&] {
            ++checks;
            return passes;
        });
        QSignalSpy applies(&dialog, &kQTabDialog::applyButtonPressed);
        dialog.show();
        QPushButton *button = buttonWithRole(&dialog, QDialogButtonBox::ButtonRole(role));

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(checks, 1);
        QCOMPARE(applies.size(), 0);
        QVERIFY(dialog.isVisible());
        // A refusal must leave the user's input as typed, so that it can be corrected.
        QCOMPARE(field->text(), QStringLiteral("70000"));

        passes = true;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(checks, 2);
        QCOMPARE(applies.size(), 1);
        QCOMPARE(dialog.isVisible(), role == QDialogButtonBox::ApplyRole);

        // In the OK row the previous click has closed the dialog, so it has to be shown again
        // before the next click. In the Apply row it is still open.
        dialog.show();
        // An empty function removes the check. With passes back at false, a check that was still
        // installed would block the click and raise checks to 3.
        dialog.setAcceptCheck({});
        passes = false;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(checks, 2);
        QCOMPARE(applies.size(), 2);
    }

    void tabDialogPages()
    {
        kQTabDialog dialog;
        auto *first = new QLabel(QStringLiteral("1"));
        auto *second = new QLabel(QStringLiteral("2"));
        // addTab() returns the index of the new page, counted from 0.
        QCOMPARE(dialog.addTab(first, QStringLiteral("&Display")), 0);
        QCOMPARE(dialog.addTab(second, QStringLiteral("&Send")), 1);
        QCOMPARE(dialog.page(1), second);
        // An index outside the range, on either side, gives null.
        QCOMPARE(dialog.page(2), nullptr);
        QCOMPARE(dialog.page(-1), nullptr);

        // The spy starts after the pages are in, since a QTabWidget makes its first tab current
        // and signals that change too. From here on, showPage() accounts for the single signal.
        QSignalSpy changes(&dialog, &kQTabDialog::currentChanged);
        dialog.showPage(second);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toInt(), 1);

        // The dialog addresses pages by widget pointer. The inner QTabWidget is asked by index,
        // which confirms that the pointer was mapped to the right tab and that its neighbour was
        // left alone.
        auto *tabs = dialog.findChild<QTabWidget *>();
        dialog.setTabEnabled(first, false);
        QVERIFY(!tabs->isTabEnabled(0));
        QVERIFY(tabs->isTabEnabled(1));
        dialog.setTabEnabled(first, true);
        QVERIFY(tabs->isTabEnabled(0));

        // The tabs sit above the buttons.
        dialog.show();
        // geometry() is relative to the parent widget, so this comparison holds as long as the
        // tabs and the button box share one parent.
        QVERIFY(tabs->geometry().bottom()
                < dialog.findChild<QDialogButtonBox *>()->geometry().top());
    }

    void tabWidgetPageAt()
    {
        kQTabWidget tabs;
        auto *first = new QLabel(QStringLiteral("1"));
        auto *second = new QLabel(QStringLiteral("2"));
        tabs.addTab(first, QStringLiteral("Inbox"));
        tabs.addTab(second, QStringLiteral("Outbox"));
        // The width leaves free space to the right of two short tabs, which the point past the
        // last tab below needs.
        tabs.resize(600, 300);
        tabs.show();
        const QTabBar *bar = tabs.tabBar();
        // tabRect() answers in the tab bar's coordinates, and the points are passed on without
        // mapping.
        QCOMPARE(tabs.pageAt(bar->tabRect(0).center()), first);
        QCOMPARE(tabs.pageAt(bar->tabRect(1).center()), second);
        // This point is level with the tabs but 20 pixels beyond the last one, so it hits the row
        // of tabs without hitting a tab.
        const QPoint pastLastTab(bar->tabRect(1).right() + 20, bar->tabRect(1).center().y());
        QCOMPARE(tabs.pageAt(pastLastTab), nullptr);
    }

    // Automatic placement counts layout items, not occupied cells.
    void gridPlacement_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("widgets");
        QTest::addColumn<bool>("explicitFirst");
        QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of the automatic ones
        // Item n, counted from 0, goes to column n % columns and row n / columns. With two columns
        // the fifth widget is item 4, which gives column 0 and row 2.
        QTest::newRow("two columns, five widgets")
                << 2 << 5 << false << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}};
        QTest::newRow("three columns, four widgets")
                << 3 << 4 << false << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {0, 1}};
        // The explicit widget far down the grid is item 0, although the first row is still empty.
        // The first automatic widget is thus item 1 and goes to column 1, row 0; the next is item
        // 2 and goes to column 0, row 1.
        QTest::newRow("explicit cell counts as an item")
                << 2 << 2 << true << QList<QPoint>{{1, 0}, {0, 1}};
    }

    void gridPlacement()
    {
        QFETCH(int, columns);
        QFETCH(int, widgets);
        QFETCH(bool, explicitFirst);
        QFETCH(QList<QPoint>, cells);

        kQGridWidget grid(columns);
        auto *layout = qobject_cast<QGridLayout *>(grid.layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        if (explicitFirst)
            grid.addWidget(new QLabel(QStringLiteral("x")), 5, 1);
        QList<QWidget *> placed;
        for (int i = 0; i < widgets; ++i) {
            placed.append(new QLabel(QString::number(i)));
            grid.addWidget(placed.last(), Qt::AlignRight);
        }
        // Positions are read back after all widgets are in, so a later insertion that moved an
        // earlier widget would show up too.
        for (int i = 0; i < widgets; ++i) {
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            layout->getItemPosition(layout->indexOf(placed.at(i)), &row, &column, &rowSpan,
                                    &columnSpan);
            // getItemPosition() reports the row first, while the expected points hold the column
            // as x and the row as y.
            QCOMPARE(QPoint(column, row), cells.at(i));
            QCOMPARE(layout->itemAt(layout->indexOf(placed.at(i)))->alignment(), Qt::AlignRight);
        }
    }

    void boxMargins()
    {
        kQHBoxWidget row;
        kQVBoxWidget column;
        // The leading true keeps the layout margins; without it they are zero. The grid takes this
        // flag before its column count.
        kQHBoxWidget keptRow(true);
        kQVBoxWidget keptColumn(true);
        kQGridWidget keptGrid(true, 2);
        QVERIFY(qobject_cast<QHBoxLayout *>(row.layout()));
        QVERIFY(qobject_cast<QVBoxLayout *>(column.layout()));
        QCOMPARE(row.layout()->contentsMargins(), QMargins());
        QCOMPARE(column.layout()->contentsMargins(), QMargins());
        // The size of kept margins depends on the style, so the test asks for something other than
        // zero and not for a fixed number.
        QVERIFY(keptRow.layout()->contentsMargins() != QMargins());
        QVERIFY(keptColumn.layout()->contentsMargins() != QMargins());
        QVERIFY(keptGrid.layout()->contentsMargins() != QMargins());

        auto *stretchy = new QLabel(QStringLiteral("s"));
        row.addWidget(new QLabel(QStringLiteral("a")));
        row.addWidget(stretchy, 3);
        // The stretch belongs to the layout index: stretchy was added second, so its factor of 3
        // is found at index 1.
        QCOMPARE(static_cast<QBoxLayout *>(row.layout())->stretch(1), 3);
        QCOMPARE(stretchy->parentWidget(), &row);
    }

    // The content stays at the top of a tall box unless the stretch is
    // left out, when the content takes the spare height.
    void groupBoxContentSitsAtTop_data()
    {
        QTest::addColumn<bool>("buttonBox");
        QTest::addColumn<bool>("addStretch");
        QTest::newRow("group box") << false << true;
        QTest::newRow("group box without stretch") << false << false;
        // kQButtonGroupBox is built without a stretch flag, so addStretch serves here just to
        // select the expected height.
        QTest::newRow("button group box") << true << true;
    }

    void groupBoxContentSitsAtTop()
    {
        QFETCH(bool, buttonBox);
        QFETCH(bool, addStretch);

        // The base class pointer holds either kind of box. The label becomes a child of the box
        // once it is in its layout and is deleted with it.
        std::unique_ptr<QGroupBox> box;
        auto *label = new QLabel(QStringLiteral("Content"));
        // A Preferred height may grow beyond the size hint but does not demand to, so the stretch
        // in the box decides which of the two happens.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        if (buttonBox) {
            auto *group = new kQButtonGroupBox(QStringLiteral("Choice"));
            group->contentLayout()->addWidget(label);
            box.reset(group);
        } else {
            auto *group = new kQGroupBox(addStretch, QStringLiteral("Options"));
            group->addWidget(label);
            box.reset(group);
        }
        QCOMPARE(box->title(), buttonBox ? QStringLiteral("Choice") : QStringLiteral("Options"));
        box->resize(300, 600);
        box->show();
        // The geometry is checked once the window is exposed, when the layout has been applied at
        // the new size.
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // The limits are loose on purpose, to allow for titles and margins of different styles. In
        // a box 600 high, content at the top starts above 100, and content that takes the spare
        // height is taller than 300.
        QVERIFY(label->geometry().top() < 100);
        if (addStretch)
            QCOMPARE(label->height(), label->sizeHint().height());
        else
            QVERIFY(label->height() > 300);
    }

    void buttonGroupBoxForwardsSignals()
    {
        // The spies store signal arguments as QVariant, so the pointer type has to be known to the
        // meta-type system before they are created.
        qRegisterMetaType<QAbstractButton *>();
        kQButtonGroupBox box(QStringLiteral("Format"));
        auto *text = new QRadioButton(QStringLiteral("&Text"));
        auto *html = new QRadioButton(QStringLiteral("&HTML"));
        box.addButton(text);
        box.addButton(html);
        // Adding a button also makes it a child of the box, which then owns it.
        QCOMPARE(text->parentWidget(), &box);
        QVERIFY(box.buttonGroup()->exclusive());
        box.show();

        // The signals exist in a button and an id version, so qOverload has to name the one to
        // watch.
        QSignalSpy clickedButton(&box,
                                 qOverload<QAbstractButton *>(&kQButtonGroupBox::buttonClicked));
        QSignalSpy clickedId(&box, qOverload<int>(&kQButtonGroupBox::buttonClicked));
        QSignalSpy pressedId(&box, qOverload<int>(&kQButtonGroupBox::buttonPressed));
        QSignalSpy releasedButton(&box,
                                  qOverload<QAbstractButton *>(&kQButtonGroupBox::buttonReleased));
        QTest::mouseClick(html, Qt::LeftButton);
        QCOMPARE(clickedButton.size(), 1);
        QCOMPARE(clickedButton.at(0).at(0).value<QAbstractButton *>(), html);
        QCOMPARE(clickedId.size(), 1);
        // The id is compared with the group's own answer and not with a number, because
        // QButtonGroup hands out ids itself for buttons added without one.
        QCOMPARE(clickedId.at(0).at(0).toInt(), box.buttonGroup()->id(html));
        QCOMPARE(pressedId.size(), 1);
        QCOMPARE(releasedButton.size(), 1);
        QCOMPARE(box.buttonGroup()->checkedButton(), html);
        // The second click shows the exclusive group at work: checking one radio button clears the
        // other.
        QTest::mouseClick(text, Qt::LeftButton);
        QCOMPARE(box.buttonGroup()->checkedButton(), text);
        QVERIFY(!html->isChecked());
    }

    void smallWidgets()
    {
        QWidget parent;
        kQWindowLine line(&parent);
        // frameStyle() combines frame shape and shadow in one number, so this single comparison
        // covers both.
        QCOMPARE(line.frameStyle(), 52);
        QCOMPARE(line.parentWidget(), &parent);
        QVERIFY(kQLineEdit(true).isReadOnly());
        QVERIFY(!kQLineEdit(false).isReadOnly());
    }

    void listWidgetSelectionSlots()
    {
        kQListWidget list;
        // The default mode allows one selected item, which would make selecting all four
        // impossible.
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (int i = 0; i < 4; ++i)
            list.addItem(QString::number(i));

        // Connectable by signature, as menus and check boxes do.
        QCheckBox all;
        // A connection by signature is resolved at run time and returns false when the slot is not
        // found, so the result itself is worth checking.
        QVERIFY(connect(&all, SIGNAL(toggled(bool)), &list, SLOT(selectAll(bool))));
        all.setChecked(true);
        QCOMPARE(list.selectedItems().size(), 4);
        all.setChecked(false);
        QVERIFY(list.selectedItems().isEmpty());

        list.setSelected(list.item(2), true);
        QCOMPARE(list.selectedItems(), QList<QListWidgetItem *>{list.item(2)});
        // A null item must be ignored and leave the existing selection of one item as it is.
        list.setSelected(nullptr, true);
        QCOMPARE(list.selectedItems().size(), 1);
        list.setSelected(list.item(2), false);
        QVERIFY(list.selectedItems().isEmpty());
    }

    void checkableItems()
    {
        kQListWidget list;
        // An item constructed with a list as its parent adds itself to that list, which then owns
        // it. That is why the count is 1 without a call to addItem().
        auto *item = new kQCheckableListWidgetItem(&list, QStringLiteral("Inbox"));
        QCOMPARE(list.count(), 1);
        QCOMPARE(int(item->flags()), 48);
        QVERIFY(!item->data(Qt::CheckStateRole).isValid()); // no box until a state is set
        QVERIFY(!item->isChecked());

        item->setChecked(true);
        QCOMPARE(item->checkState(), Qt::Checked);
        item->setCheckState(Qt::PartiallyChecked);
        // A partially checked item counts as checked; isChecked() is false for an unchecked item
        // and for one without any state.
        QVERIFY(item->isChecked());
        item->setChecked(false);
        QCOMPARE(item->checkState(), Qt::Unchecked);
        QVERIFY(!item->isChecked());

        list.show();
        list.setCurrentItem(item);
        // The flags checked above do not include Qt::ItemIsSelectable, so neither selectAll() nor
        // a click may select the item, even though it is the current one.
        list.selectAll(true);
        QVERIFY(list.selectedItems().isEmpty());
        // Mouse events of an item view go to its viewport, and visualItemRect() uses the
        // viewport's coordinates, so the two fit together.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
        QVERIFY(list.selectedItems().isEmpty());
    }

    void waitCursorPopsOnlyWhatItPushed()
    {
        QVERIFY(!QApplication::overrideCursor());
        // Override cursors form a stack. This one lies at the bottom as a marker: a kQWaitCursor
        // that popped once too often would remove it.
        QApplication::setOverrideCursor(Qt::IBeamCursor);
        {
            // With false nothing is pushed, so the destructor at the end of this block must not
            // pop anything either.
            kQWaitCursor idle(false);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        }
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        {
            kQWaitCursor busy(true);
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // The first restore() pops the wait cursor and uncovers the I-beam. The second one and
            // the destructor then have nothing of their own left to pop, so the I-beam must
            // survive both.
            busy.restore();
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
            busy.restore();
        }
        // overrideCursor() is null when the stack is empty, so this is checked before the shape is
        // read.
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::IBeamCursor);
        // Takes the test's own cursor away again, so that the application is left without an
        // override, as the first check of this test expects to find it.
        QApplication::restoreOverrideCursor();
        QVERIFY(!QApplication::overrideCursor());
    }

    void openFileNameReturnsChoiceOrEmpty()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("letter.eml"));
        {
            // Opening for writing creates the file, and leaving the block closes it. It has to
            // exist because a dialog for opening files accepts existing names.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QString caption;
        // The action is queued first, because getOpenFileName() does not return until its dialog
        // has been closed. Escape cancels it, which gives an empty name.
        whenModal([&](QWidget *box) {
            caption = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(getOpenFileName(dir.path(), QStringLiteral("Message Files (*.eml)"), nullptr,
                                 nullptr, QStringLiteral("Open")),
                 QString());
        QCOMPARE(caption, QStringLiteral("Open"));

        whenModal([&](QWidget *box) {
            // Qt's own file dialog names its input field "fileNameEdit". The bare file name typed
            // there is resolved against the directory shown, so the call returns the full path.
            auto *name = box->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (name) {
                name->setText(QStringLiteral("letter.eml"));
                QTest::keyClick(name, Qt::Key_Return);
            }
        });
        QCOMPARE(getOpenFileName(dir.path(), QStringLiteral("Message Files (*.eml)"), nullptr),
                 path);
    }
};

// The .moc file included below holds the meta-object code for the class. It is needed because a
// Q_OBJECT class is defined in a .cpp file, and Qt Test finds the slots to run through it.
QUILLOMAR_TEST_MAIN(TestDialogBases)
#include "tst_DialogBases.moc"
