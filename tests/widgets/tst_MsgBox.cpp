/*
 * Drives the program's message and question boxes, for the most part as real modal windows. A box
 * call blocks in a nested event loop, so a test first hands whenModal() a step that inspects the
 * box and ends it with a key or a click, then makes the call, and compares what the step stored
 * once the call has returned. The last test has a MessageBoxRecorder answer instead, to look at
 * the requests themselves. Pending steps, the handler and the title are reset between tests by
 * cleanup(), but the configuration is not.
 */
#include "app/Config.h"
#include "support/MessageBoxRecorder.h"
#include "support/ModalActions.h"
#include "support/TestEnvironment.h"
#include "widgets/MsgBox.h"
#include "widgets/WindowBoxPresenter.h"
#include "widgets/kQPromptBox.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {
// The push buttons of a question box, left to right as laid out.
QList<QPushButton *> shownButtons(QWidget *box)
{
    // findChildren() follows the object tree, not the screen, so the buttons are sorted by x.
    // Their positions mean something only after the layout has run, so this is called from steps,
    // when the box is already up.
    QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    return buttons;
}

QStringList labels(const QList<QPushButton *> &buttons)
{
    QStringList list;
    for (QPushButton *button : buttons)
        list.append(button->text());
    return list;
}

// A copy of the properties the tests compare. The checks run after the box call has returned, when
// the widget itself may be gone.
struct SeenBox
{
    QString title;
    Qt::WindowModality modality = Qt::NonModal;
    QStringList buttons;
    bool hasCheckBox = false;
    // Filled only for a QMessageBox; it stays empty for any other widget.
    QString text;
    bool fixedSize = false;
};

SeenBox describe(QWidget *box)
{
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.modality = box->windowModality();
    seen.buttons = labels(shownButtons(box));
    seen.hasCheckBox = box->findChild<QCheckBox *>() != nullptr;
    if (auto *message = qobject_cast<QMessageBox *>(box))
        seen.text = message->text();
    // With SetFixedSize the layout holds the box at its size hint, so the user cannot resize it. A
    // box without a layout counts as resizable.
    seen.fixedSize = box->layout() && box->layout()->sizeConstraint() == QLayout::SetFixedSize;
    return seen;
}

const QString DontAsk = QStringLiteral("Don't ask me this again");
// Two different bits, so that a test can see one being set while the other survives: 0x100 | 0x4
// is 0x104.
const int OverwriteBit = 0x4;
const int OtherBit = 0x100;

// The shape of every avoidable question of the program: skipped while its
// bit is set, and the bit set whenever the box was ticked, yes or no.
// Returns the answer, true when the question was skipped.
bool askAvoidable(QWidget *parent, int bit, const QString &text, int *timesAsked)
{
    if (configInt(Cfg::DisabledConfirmations) & bit)
        return true;
    // Counted after the bit has been tested, so a skipped question leaves the number as it was.
    ++*timesAsked;
    bool dontAskAgain = false;
    const bool yes = MsgBox::ask(parent, text, QStringLiteral("&Yes"), QStringLiteral("&No"),
                                 DontAsk, &dontAskAgain, 1);
    // The setting is read afresh once the box has closed and the bit is ORed in, so bits set
    // earlier or in the meantime are kept.
    if (dontAskAgain)
        setConfigInt(Cfg::DisabledConfirmations, configInt(Cfg::DisabledConfirmations) | bit);
    return yes;
}
} // namespace

class TestMsgBox : public QObject
{
    Q_OBJECT

    // The program's real boxes, as the start-up installs them.
    WindowBoxPresenter m_presenter;

private slots:
    void initTestCase() { setApplicationTitle(QStringLiteral("Quillomar")); }

    // Qt Test runs this after each test function and data row, also after a failed one. A failing
    // QCOMPARE leaves its function at once, so resets that must happen belong here. A step left
    // pending would otherwise act on a box of the next test.
    void cleanup()
    {
        dropPendingModalActions();
        setMessageBoxHandler({});
        setApplicationTitle(QStringLiteral("Quillomar"));
    }

    void oneButtonBoxes_data()
    {
        // The kinds are 1 for information, 2 for warning and 3 for critical.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<int>("icon");
        QTest::newRow("information, no parent") << 1 << false << int(QMessageBox::Information);
        QTest::newRow("warning, no parent") << 2 << false << int(QMessageBox::Warning);
        QTest::newRow("warning, on a window") << 2 << true << int(QMessageBox::Warning);
        QTest::newRow("critical, on a window") << 3 << true << int(QMessageBox::Critical);
    }

    void oneButtonBoxes()
    {
        QFETCH(int, kind);
        QFETCH(bool, withParent);
        QFETCH(int, icon);

        QWidget window;
        if (withParent)
            window.show();
        // The line break, the %1 and the markup would show up as a difference if the text were
        // formatted or escaped on its way to the box.
        const QString text = QStringLiteral("Unable to write accounts file\n%1 <b>x</b>");
        SeenBox seen;
        // No QMessageBox icon has the value -1, so the comparison fails if the step never saw a
        // message box.
        int shownIcon = -1;
        QMessageBox::StandardButtons standardButtons;
        QWidget *parentSeen = nullptr;
        whenModal([&](QWidget *box) {
            seen = describe(box);
            parentSeen = box->parentWidget();
            if (auto *message = qobject_cast<QMessageBox *>(box)) {
                shownIcon = int(message->icon());
                standardButtons = message->standardButtons();
            }
            // Return presses the only button and ends the nested event loop; showMessage() comes
            // back only after that.
            QTest::keyClick(box, Qt::Key_Return);
        });
        showMessage(kind, text, withParent ? &window : nullptr);

        QCOMPARE(seen.title, QStringLiteral("Quillomar"));
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.buttons.size(), 1);
        QCOMPARE(standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(shownIcon, icon);
        // On a window the box blocks that window alone; without a parent it blocks the whole
        // application.
        QCOMPARE(seen.modality, withParent ? Qt::WindowModal : Qt::ApplicationModal);
        QCOMPARE(parentSeen, withParent ? &window : nullptr);
    }

    void unknownKindShowsNothing()
    {
        bool shown = false;
        // Armed although no box is expected: if one did open, Escape would close it and the test
        // would fail instead of hanging.
        whenModal([&](QWidget *box) {
            shown = true;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // 0 and 4 lie just outside the valid kinds 1 to 3.
        showMessage(0, QStringLiteral("nothing"));
        showMessage(4, QStringLiteral("nothing"));
        // Runs the event loop for a moment, so that a box opened with a delay would be noticed
        // too.
        QTest::qWait(50);
        QVERIFY(!shown);
    }

    void titleFollowsApplicationTitle()
    {
        setApplicationTitle(QStringLiteral("Other Name"));
        QString boxTitle;
        QString questionTitle;
        // Message boxes and questions are both tried, because each kind has to pick up the changed
        // title.
        whenModal([&](QWidget *box) {
            boxTitle = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        showWarning(QStringLiteral("w"));
        whenModal([&](QWidget *box) {
            questionTitle = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        MsgBox::ask(nullptr, QStringLiteral("q"), QStringLiteral("&Yes"), QStringLiteral("&No"));
        QCOMPARE(boxTitle, QStringLiteral("Other Name"));
        QCOMPARE(questionTitle, QStringLiteral("Other Name"));
    }

    // Which buttons a question shows, and the number each one returns.
    void ask3ButtonsAndNumbers_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("numbers");
        const QString a = QStringLiteral("&Overwrite");
        const QString b = QStringLiteral("&Choose Another");
        const QString c = QStringLiteral("&Generate Unique Name");
        QTest::newRow("three") << QStringList{a, b, c} << QStringList{a, b, c}
                               << QList<int>{1, 2, 3};
        // A button keeps the number of its argument, not of its place on the screen: with the
        // second label empty, the second button shown is the third argument and returns 3.
        QTest::newRow("second left out")
                << QStringList{a, QString(), c} << QStringList{a, c} << QList<int>{1, 3};
        QTest::newRow("two") << QStringList{a, b, QString()} << QStringList{a, b}
                             << QList<int>{1, 2};
        // Only the second and third labels can be left out. An empty first label gives a blank
        // button that still returns 1.
        QTest::newRow("empty first label still a button")
                << QStringList{QString(), b, QString()} << QStringList{QString(), b}
                << QList<int>{1, 2};
    }

    void ask3ButtonsAndNumbers()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, numbers);

        // A box takes one answer, so it is opened once per expected button, and pass i clicks the
        // button at position i.
        for (int i = 0; i < numbers.size(); ++i) {
            QStringList seenLabels;
            whenModal([&, i](QWidget *box) {
                const QList<QPushButton *> buttons = shownButtons(box);
                seenLabels = labels(buttons);
                // at() needs a valid index, and the box might show fewer buttons than the row
                // expects.
                if (i < buttons.size())
                    QTest::mouseClick(buttons.at(i), Qt::LeftButton);
            });
            // Starts as true, so the check for false below passes only if the call writes to it.
            bool checked = true;
            const int result = MsgBox::ask3(nullptr, QStringLiteral("Overwrite?"), given.at(0),
                                            given.at(1), given.at(2), QString(), &checked, 1);
            QCOMPARE(seenLabels, shown);
            QCOMPARE(result, numbers.at(i));
            QVERIFY(!checked); // no check box: always false
        }
    }

    void returnPressesDefaultButton_data()
    {
        // Default buttons are numbered from 1, like the results. The rows with a check box make
        // sure that Return still reaches the default button when the box holds another control.
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<bool>("withCheckBox");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("3") << 3 << false;
        QTest::newRow("2 with check box") << 2 << true;
        QTest::newRow("3 with check box") << 3 << true;
    }

    void returnPressesDefaultButton()
    {
        QFETCH(int, defaultButton);
        QFETCH(bool, withCheckBox);

        QWidget window;
        window.show();
        QList<bool> defaults;
        // The default flags are collected before Return is sent, since that key ends the box.
        whenModal([&](QWidget *box) {
            for (QPushButton *button : shownButtons(box))
                defaults.append(button->isDefault());
            QTest::keyClick(box, Qt::Key_Return);
        });
        bool checked = true;
        const int result
                = MsgBox::ask3(&window, QStringLiteral("Which?"), QStringLiteral("&One"),
                               QStringLiteral("&Two"), QStringLiteral("T&hree"),
                               withCheckBox ? DontAsk : QString(), &checked, defaultButton);
        QCOMPARE(result, defaultButton);
        QCOMPARE(defaults.size(), 3);
        // Exactly one button may be the default: for defaultButton 2 only i = 1 gives i + 1 == 2.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(defaults.at(i), i + 1 == defaultButton);
        QVERIFY(!checked);
    }

    // Escape and the title-bar close reject: no button, check state kept.
    void closingWithoutButtonKeepsCheckState_data()
    {
        QTest::addColumn<bool>("useEscape");
        QTest::addColumn<bool>("tick");
        QTest::newRow("escape, ticked") << true << true;
        QTest::newRow("escape, not ticked") << true << false;
        QTest::newRow("close, ticked") << false << true;
    }

    void closingWithoutButtonKeepsCheckState()
    {
        QFETCH(bool, useEscape);
        QFETCH(bool, tick);

        // Shared by the three calls below. The tick comes first, because Escape or close() ends
        // the box.
        auto closeBox = [&](QWidget *box) {
            if (tick)
                QTest::mouseClick(box->findChild<QCheckBox *>(), Qt::LeftButton);
            if (useEscape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        };

        whenModal(closeBox);
        // Starts as the opposite of the expected state, so a call that leaves it alone fails the
        // comparison.
        bool checked = !tick;
        const int result = MsgBox::ask3(nullptr, QStringLiteral("Go?"), QStringLiteral("&Yes"),
                                        QStringLiteral("&No"), QString(), DontAsk, &checked, 1);
        // 0 means that no button was pressed; real buttons start at 1.
        QCOMPARE(result, 0);
        QCOMPARE(checked, tick);

        whenModal(closeBox);
        checked = !tick;
        // The yes-or-no form turns that 0 into false, the same answer as "No", yet still reports
        // the tick.
        QVERIFY(!MsgBox::ask(nullptr, QStringLiteral("Go?"), QStringLiteral("&Yes"),
                             QStringLiteral("&No"), DontAsk, &checked, 1));
        QCOMPARE(checked, tick);

        whenModal(closeBox);
        checked = !tick;
        QCOMPARE(kQPromptBox::ask3(nullptr, QStringLiteral("Go?"), QStringLiteral("&Yes"),
                                   QStringLiteral("&No"), QString(), DontAsk, &checked, 1),
                 0);
        QCOMPARE(checked, tick);
    }

    void askFormsAreTrueOnlyForButtonOne()
    {
        // Two buttons, no check box.
        whenModal([](QWidget *box) { QTest::mouseClick(shownButtons(box).at(1), Qt::LeftButton); });
        QVERIFY(!MsgBox::ask(nullptr, QStringLiteral("q"), QStringLiteral("&Yes"),
                             QStringLiteral("&No"), 1));
        // In both calls the button clicked is not the default one: default 1 with a click on "No"
        // above, default 2 with a click on "Yes" here. The result therefore follows the click.
        whenModal([](QWidget *box) { QTest::mouseClick(shownButtons(box).at(0), Qt::LeftButton); });
        QVERIFY(MsgBox::ask(nullptr, QStringLiteral("q"), QStringLiteral("&Yes"),
                            QStringLiteral("&No"), 2));

        // One button with a check box: its button, or Escape.
        QStringList seen;
        bool ticked = false;
        // The check box is clicked first, as the button closes the box.
        whenModal([&](QWidget *box) {
            seen = labels(shownButtons(box));
            QTest::mouseClick(box->findChild<QCheckBox *>(), Qt::LeftButton);
            QTest::mouseClick(shownButtons(box).at(0), Qt::LeftButton);
        });
        QVERIFY(MsgBox::ask(nullptr, QStringLiteral("q"), QStringLiteral("&Close"), DontAsk,
                            &ticked));
        QCOMPARE(seen, QStringList{QStringLiteral("&Close")});
        QVERIFY(ticked);
        // ticked is still true from the call before, so the second box has to start unticked and
        // write false.
        whenModal([](QWidget *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!MsgBox::ask(nullptr, QStringLiteral("q"), QStringLiteral("&Close"), DontAsk,
                             &ticked));
        QVERIFY(!ticked);

        // kQPromptBox's ask follows the same rule.
        whenModal([](QWidget *box) { QTest::mouseClick(shownButtons(box).at(0), Qt::LeftButton); });
        // Without a check box text, null may be passed for the check state.
        QVERIFY(kQPromptBox::ask(nullptr, QStringLiteral("q"), QStringLiteral("&Fetch"),
                                 QStringLiteral("&Don't"), QString(), nullptr, 2));
    }

    void questionLayout_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("withParent");
        QTest::newRow("MsgBox on a window") << false << true;
        QTest::newRow("MsgBox alone") << false << false;
        QTest::newRow("kQPromptBox on a window") << true << true;
    }

    void questionLayout()
    {
        QFETCH(bool, prompt);
        QFETCH(bool, withParent);

        QWidget window;
        window.show();
        QWidget *parent = withParent ? &window : nullptr;
        SeenBox seen;
        bool checkBoxCentred = false;
        // Starts with the value that fails, so the step has to have read the real state.
        bool checkBoxStartsTicked = true;
        Qt::Alignment textAlignment;
        QString textShown;
        QSize sizeBefore;
        QSize sizeAfter;
        whenModal([&](QWidget *box) {
            seen = describe(box);
            const auto *check = box->findChild<QCheckBox *>();
            checkBoxStartsTicked = check->isChecked();
            const int centre = check->geometry().center().x();
            // geometry() is relative to the parent of the check box, so this holds while that
            // parent is the box itself. Two pixels are allowed for rounding and uneven margins.
            checkBoxCentred = qAbs(centre - box->rect().center().x()) <= 2;
            // Labels without text, such as one that holds only an icon, are passed over; if
            // several have text, the last one is kept.
            for (QLabel *label : box->findChildren<QLabel *>()) {
                if (!label->text().isEmpty()) {
                    textShown = label->text();
                    textAlignment = label->alignment();
                }
            }
            sizeBefore = box->size();
            // Tries to enlarge the box. Its fixed size should clamp the request at once, so both
            // sizes read here are equal.
            box->resize(box->width() + 200, box->height() + 200);
            sizeAfter = box->size();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const QString text = QStringLiteral("Delete the selected messages?");
        bool checked = false;
        if (prompt)
            kQPromptBox::ask(parent, text, QStringLiteral("&Delete"), QStringLiteral("&Keep"),
                             DontAsk, &checked, 1);
        else
            MsgBox::ask(parent, text, QStringLiteral("&Delete"), QStringLiteral("&Keep"), DontAsk,
                        &checked, 1);

        QCOMPARE(seen.title, QStringLiteral("Quillomar"));
        QCOMPARE(seen.buttons, (QStringList{QStringLiteral("&Delete"), QStringLiteral("&Keep")}));
        QVERIFY(seen.hasCheckBox);
        QVERIFY(!checkBoxStartsTicked);
        QVERIFY(checkBoxCentred);
        // The box adds a line break to the message, which leaves an empty line below it.
        QCOMPARE(textShown, text + QLatin1Char('\n'));
        QVERIFY(seen.fixedSize);
        QCOMPARE(sizeAfter, sizeBefore);
        // The editor's prompt stays application-modal even on a window.
        QCOMPARE(seen.modality, withParent && !prompt ? Qt::WindowModal : Qt::ApplicationModal);
        if (prompt)
            QCOMPARE(textAlignment, Qt::AlignLeft | Qt::AlignTop);
    }

    // "Don't ask me this again" on the real box: the bit is set even when
    // the answer is no, and the question is not asked again.
    void dontAskAgainSkipsLaterQuestions()
    {
        // Starts with a foreign bit set, to show that it neither suppresses this question nor gets
        // lost when the other bit is added.
        setConfigInt(Cfg::DisabledConfirmations, OtherBit);
        QWidget window;
        window.show();
        int asked = 0;

        // Asked without ticking: nothing is remembered.
        whenModal([](QWidget *box) { QTest::mouseClick(shownButtons(box).at(0), Qt::LeftButton); });
        QVERIFY(askAvoidable(&window, OverwriteBit, QStringLiteral("Overwrite?"), &asked));
        QCOMPARE(asked, 1);
        QCOMPARE(configInt(Cfg::DisabledConfirmations), OtherBit);

        // Ticked, then "No".
        QString checkText;
        whenModal([&](QWidget *box) {
            auto *check = box->findChild<QCheckBox *>();
            checkText = check->text();
            QTest::mouseClick(check, Qt::LeftButton);
            // "No" is the second button. The tick has to be stored all the same, since it concerns
            // the question and not the answer.
            QTest::mouseClick(shownButtons(box).at(1), Qt::LeftButton);
        });
        QVERIFY(!askAvoidable(&window, OverwriteBit, QStringLiteral("Overwrite?"), &asked));
        QCOMPARE(asked, 2);
        QCOMPARE(checkText, DontAsk);
        QCOMPARE(configInt(Cfg::DisabledConfirmations), OtherBit | OverwriteBit);

        // Not asked again; a box showing now would be a fault.
        bool shown = false;
        // A trap: if a box opens after all, it is noted and closed, so the call still returns.
        whenModal([&](QWidget *box) {
            shown = true;
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // True although the last answer was "No": a skipped question counts as agreed to, and the
        // earlier answer is not remembered.
        QVERIFY(askAvoidable(&window, OverwriteBit, QStringLiteral("Overwrite?"), &asked));
        QTest::qWait(50);
        QVERIFY(!shown);
        QCOMPARE(asked, 2);
        // cleanup() leaves the configuration alone, so the bits are cleared here for the tests
        // that follow.
        setConfigInt(Cfg::DisabledConfirmations, 0);
    }

    // A question whose window is closed underneath it (a window deleted by
    // a timer or a network signal during the nested event loop).
    void parentDeletedWhileAsking()
    {
        // Created on the heap because the step deletes it; a widget on the stack would be
        // destroyed a second time at the end of the function.
        auto *window = new QWidget;
        window->show();
        // Deleting a window deletes its child widgets, so the box goes away while ask3() is still
        // waiting in its event loop. The call has to return without touching the box again.
        whenModal([window](QWidget *) { delete window; });
        bool checked = true;
        QCOMPARE(MsgBox::ask3(window, QStringLiteral("q"), QStringLiteral("&Yes"),
                              QStringLiteral("&No"), QString(), DontAsk, &checked, 1),
                 0);
        // With the box gone there is no tick to read, so the state comes back as false whatever it
        // was before.
        QVERIFY(!checked);
        // A modal widget left behind would go on blocking input to the other windows.
        QVERIFY(!QApplication::activeModalWidget());
    }

    // With a presenter installed no window opens; it sees the buttons as
    // shown and answers by position.
    void presenterSeesShownButtons()
    {
        MessageBoxRecorder recorder;
        // Answers with the second button shown, ticked. The empty second label is left out, so
        // position 2 is "&C", the third argument, and ask3() translates it back to 3.
        recorder.queueAnswer(2, true);
        bool checked = false;
        QCOMPARE(MsgBox::ask3(nullptr, QStringLiteral("q"), QStringLiteral("&A"), QString(),
                              QStringLiteral("&C"), DontAsk, &checked, 3),
                 3);
        QVERIFY(checked);
        // The request is examined before the next question is asked, as constLast() means the
        // newest entry only until another one is recorded.
        const MessageBoxRequest &request = recorder.requests().constLast();
        QCOMPARE(request.buttons, (QStringList{QStringLiteral("&A"), QStringLiteral("&C")}));
        // The default button is translated the other way: the caller's 3 becomes position 2 among
        // the buttons shown.
        QCOMPARE(request.defaultButton, 2);
        QCOMPARE(request.checkBoxText, DontAsk);
        QCOMPARE(request.icon, BoxIcon::Information);
        QCOMPARE(request.title, QStringLiteral("Quillomar"));

        // A tick reported for a box without check box is not passed on.
        recorder.queueAnswer(1, true);
        // checked is still true from the question before, so the false expected below must have
        // been written by this call.
        QVERIFY(kQPromptBox::ask(nullptr, QStringLiteral("p"), QStringLiteral("&Y"),
                                 QStringLiteral("&N"), QString(), &checked, 1));
        QVERIFY(!checked);

        showCritical(QStringLiteral("c"));
        QCOMPARE(recorder.requests().constLast().icon, BoxIcon::Critical);
        // A plain message names no buttons in its request; the single Ok seen in the real windows
        // is added by the side that shows it.
        QVERIFY(recorder.requests().constLast().buttons.isEmpty());
        QCOMPARE(recorder.texts(),
                 (QStringList{QStringLiteral("q"), QStringLiteral("p"), QStringLiteral("c")}));
    }
};

QUILLOMAR_TEST_MAIN(TestMsgBox)
#include "tst_MsgBox.moc"
