/*
 * Checks the QtColorPicker button with its pop-up grid of colour cells, and the ColourEdit field
 * that holds a colour as a plain number. The tests fill a picker with the standard colours, then
 * set colours in code or open the pop-up and press keys, and compare the focus, the label and the
 * number of change signals. Positions in the test data are points with the column as x and the row
 * as y, whereas widgetAt takes the row first.
 */
#include "support/TestEnvironment.h"
#include "widgets/ChooserFields.h"
#include "widgets/QtColorPicker.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The grid position of the focused cell or button, (-1, -1) when none.
QPoint focusedPosition(ColorPickerPopup *popup)
{
    // Ten by ten is larger than the grids built here, which have at most 6 columns. widgetAt gives
    // null for a position without a widget, so each result is tested before use.
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            QWidget *widget = popup->widgetAt(row, column);
            if (widget && widget->hasFocus())
                return QPoint(column, row);
        }
    }
    return QPoint(-1, -1);
}

} // namespace

class TestColorPicker : public QObject
{
    Q_OBJECT
private slots:
    void standardGrid();
    void keyboard_data();
    void keyboard();
    void customCells();
    void changesAreReported();
    void pickingWithTheKeyboard();
    void popupStaysOnTheDesktop_data();
    void popupStaysOnTheDesktop();
    void colourEditRoundTrip_data();
    void colourEditRoundTrip();
};

void TestColorPicker::standardGrid()
{
    // The third argument decides whether the pop-up has a colour dialog button; with false,
    // colorDialogButton is null.
    QtColorPicker picker(nullptr, -1, true);
    picker.addStandardColors();
    QCOMPARE(picker.text(), u"Black"_s);
    QCOMPARE(picker.currentColor(), QColor(Qt::black));
    ColorPickerPopup *popup = picker.popup();
    // 17 colours in 5 columns fill rows 0 to 2 and two places of row 3. The last colour is
    // therefore at (3, 1), the dialog button follows at (3, 2), and (3, 3) is empty.
    QCOMPARE(popup->items().size(), 17);
    QCOMPARE(popup->columnCount(), 5);
    QCOMPARE(popup->widgetAt(3, 1)->toolTip(), u"Light gray"_s);
    QCOMPARE(popup->widgetAt(3, 2), popup->colorDialogButton());
    QCOMPARE(popup->widgetAt(3, 3), nullptr);
}

void TestColorPicker::keyboard_data()
{
    QTest::addColumn<QPoint>("from"); // (column, row)
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("to");
    // Column 4 has nothing in row 3, so the focus goes to the last widget of that short row, the
    // dialog button at column 2.
    QTest::newRow("down from the end of row 2 lands on the dialog button") << QPoint(4, 2) << int(Qt::Key_Down) << QPoint(2, 3);
    QTest::newRow("right from the dialog button stays") << QPoint(2, 3) << int(Qt::Key_Right) << QPoint(2, 3);
    QTest::newRow("up on the top row goes to its start") << QPoint(3, 0) << int(Qt::Key_Up) << QPoint(0, 0);
    // Sideways moves follow reading order across rows: left from column 0 of row 2 reaches column
    // 4 of row 1. At either end of the grid the focus stays put.
    QTest::newRow("left from a row start wraps to the row above") << QPoint(0, 2) << int(Qt::Key_Left) << QPoint(4, 1);
    QTest::newRow("left at the very start stays") << QPoint(0, 0) << int(Qt::Key_Left) << QPoint(0, 0);
    QTest::newRow("right at a row end wraps to the next row") << QPoint(4, 0) << int(Qt::Key_Right) << QPoint(0, 1);
    QTest::newRow("down into a full column") << QPoint(1, 1) << int(Qt::Key_Down) << QPoint(1, 2);
    QTest::newRow("down on the last row stays") << QPoint(1, 3) << int(Qt::Key_Down) << QPoint(1, 3);
    QTest::newRow("up from the dialog button") << QPoint(2, 3) << int(Qt::Key_Up) << QPoint(2, 2);
    QTest::newRow("left from the dialog button") << QPoint(2, 3) << int(Qt::Key_Left) << QPoint(1, 3);
}

void TestColorPicker::keyboard()
{
    QFETCH(QPoint, from);
    QFETCH(int, key);
    QFETCH(QPoint, to);
    QtColorPicker picker(nullptr, -1, true);
    picker.addStandardColors();
    picker.show();
    picker.setChecked(true); // opens the pop-up
    ColorPickerPopup *popup = picker.popup();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // A widget gets the keyboard focus only in an active window, and the change may arrive through
    // the event loop, so the starting position is waited for before the key is sent.
    popup->activateWindow();
    popup->widgetAt(from.y(), from.x())->setFocus();
    QTRY_COMPARE(focusedPosition(popup), from);
    // The key goes to whichever widget has the focus, as a real key press would. It is handled
    // before keyClick returns, so the result needs no waiting.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(focusedPosition(popup), to);
    popup->hide();
}

void TestColorPicker::customCells()
{
    QtColorPicker picker(nullptr, -1, true);
    picker.addStandardColors();
    QSignalSpy changed(&picker, &QtColorPicker::colorChanged);
    // A colour the grid doesn't have is added as a cell of its own, the 18th, labelled "Custom",
    // and becomes the current one.
    picker.setCurrentColor(QColor(0x12, 0x34, 0x56));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(picker.text(), u"Custom"_s);
    QCOMPARE(picker.popup()->items().size(), 18);
    QCOMPARE(picker.popup()->columnCount(), 5);
    // Setting it again adds nothing.
    picker.setCurrentColor(Qt::red);
    // Red was made current in between, so this is a real change of colour and must find the
    // existing custom cell again.
    picker.setCurrentColor(QColor(0x12, 0x34, 0x56));
    QCOMPARE(picker.popup()->items().size(), 18);
    QCOMPARE(picker.text(), u"Custom"_s);
    // 26 cells give 6 columns.
    for (int i = 0; i < 8; ++i)
        picker.addColor(QColor(i, i, i + 100), u"Extra"_s);
    // The 18 cells and 8 different new colours make 26. The column counts checked fit the square
    // root rounded up: about 4.1 for 17 and 4.2 for 18 give 5, about 5.1 for 26 gives 6.
    QCOMPARE(picker.popup()->items().size(), 26);
    QCOMPARE(picker.popup()->columnCount(), 6);
}

void TestColorPicker::changesAreReported()
{
    QtColorPicker picker(nullptr, -1, false);
    picker.addStandardColors();
    QCOMPARE(picker.popup()->colorDialogButton(), nullptr);
    QSignalSpy changed(&picker, &QtColorPicker::colorChanged);
    // Black is already current once the standard colours are added, so setting it is no change. An
    // invalid colour is ignored as well, and neither may emit the signal.
    picker.setCurrentColor(Qt::black); // the current colour
    picker.setCurrentColor(QColor()); // invalid
    QCOMPARE(changed.size(), 0);
    picker.setCurrentColor(Qt::blue);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(picker.text(), u"Blue"_s);
}

void TestColorPicker::pickingWithTheKeyboard()
{
    QtColorPicker picker(nullptr, -1, true);
    picker.addStandardColors();
    picker.show();
    QSignalSpy changed(&picker, &QtColorPicker::colorChanged);
    picker.setChecked(true);
    ColorPickerPopup *popup = picker.popup();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // The pop-up opens on the current colour's cell.
    QTRY_COMPARE(focusedPosition(popup), QPoint(0, 0));
    // Two steps right from black at column 0 reach red at column 2. Return picks it, which emits
    // one signal, hides the pop-up and releases the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(picker.currentColor(), QColor(Qt::red));
    QVERIFY(!popup->isVisible());
    QVERIFY(!picker.isChecked());

    // Picking the current colour again only closes the pop-up.
    picker.setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    popup->activateWindow();
    // The pop-up now opens on red, the colour picked before, not on the first cell.
    QTRY_COMPARE(focusedPosition(popup), QPoint(2, 0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(changed.size(), 1);
    QVERIFY(!popup->isVisible());

    picker.setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    popup->activateWindow();
    // Escape has to reach the pop-up, so wait until the focus is inside that window.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == popup);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(changed.size(), 1);
}

void TestColorPicker::popupStaysOnTheDesktop_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QPoint>("expected");
    const QSize size(130, 90);
    Q_UNUSED(size);
    QTest::newRow("inside") << QPoint(100, 100) << QPoint(100, 100);
    // The pop-up is moved left until it fits the width: 1024 - 130 = 894.
    QTest::newRow("past the right edge") << QPoint(1000, 100) << QPoint(1024 - 130, 100);
    QTest::newRow("left of the desktop") << QPoint(-20, 100) << QPoint(0, 100);
    // The lower limit counts from 767, the value QRect::bottom() gives for a height of 768
    // starting at 0, so y becomes 767 - 90 = 677.
    QTest::newRow("past the bottom") << QPoint(100, 750) << QPoint(100, 767 - 90);
}

void TestColorPicker::popupStaysOnTheDesktop()
{
    QFETCH(QPoint, position);
    QFETCH(QPoint, expected);
    // The desktop rectangle is passed in, so the result doesn't depend on the screen the test runs
    // on.
    QCOMPARE(QtColorPicker::popupPosition(QRect(0, 0, 1024, 768), position, QSize(130, 90)), expected);
}

void TestColorPicker::colourEditRoundTrip_data()
{
    QTest::addColumn<int>("rgb");
    QTest::addColumn<QString>("text");
    // Red sits in the high byte and blue in the low one. The two rows together would expose a
    // swapped byte order.
    QTest::newRow("pure red") << 0xFF0000 << u"Red"_s;
    QTest::newRow("pure blue") << 0x0000FF << u"Blue"_s;
    QTest::newRow("black") << 0 << u"Black"_s;
    QTest::newRow("a colour not in the grid") << 0x123456 << u"Custom"_s;
}

void TestColorPicker::colourEditRoundTrip()
{
    QFETCH(int, rgb);
    QFETCH(QString, text);
    // Starts from green, which no row uses, so each row is a real change and must emit exactly one
    // signal.
    ColourEdit edit(0x00FF00);
    QCOMPARE(edit.colour(), 0x00FF00);
    QSignalSpy changed(&edit, &ColourEdit::colourChanged);
    edit.setColour(rgb);
    QCOMPARE(edit.colour(), rgb);
    QCOMPARE(edit.text(), text);
    QCOMPARE(changed.size(), 1);
}

QUILLOMAR_TEST_MAIN(TestColorPicker)
#include "tst_ColorPicker.moc"
