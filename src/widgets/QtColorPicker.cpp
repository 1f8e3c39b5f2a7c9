/*
 * Lets the user choose a colour from a grid that pops up at a button. The popup holds one cell per
 * colour and, if asked for, a further button that opens the colour dialog. A choice by mouse or
 * key makes the popup emit selected, which leads to setCurrentColor; that stores the colour, marks
 * the icon for redrawing and emits colorChanged. Hiding the popup emits hid, which unchecks the
 * picker and returns the focus to it. Cells are identified by their colour, so findColor is the
 * link between a stored colour and its cell.
 */
#include "widgets/QtColorPicker.h"

#include <QApplication>
#include <QColorDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include <cmath>

// --- ColorPickerItem ---------------------------------------------------------

ColorPickerItem::ColorPickerItem(const QColor &color, const QString &name, QWidget *parent)
    : QFrame(parent), m_color(color), m_text(name)
{
    setToolTip(name);
    setFixedWidth(24);
    setFixedHeight(21);
}

void ColorPickerItem::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ColorPickerItem::setColor(const QColor &color, const QString &name)
{
    m_color = color;
    m_text = name;
    setToolTip(name);
    update();
}

// Clears the name and the tool tip too, as both are set from the empty string.
void ColorPickerItem::setColor(const QColor &color)
{
    setColor(color, QString());
}

// A press just takes the focus; the colour is chosen on release.
void ColorPickerItem::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    setFocus();
    update();
}

void ColorPickerItem::mouseMoveEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    setFocus();
    update();
}

void ColorPickerItem::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    // Set before the signal, because updateSelected unmarks the other cells and leaves the sender
    // as it is.
    m_selected = true;
    emit selected();
}

void ColorPickerItem::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const int w = width();
    const int h = height();
    QPen gray(Qt::gray);
    gray.setCosmetic(true);
    if (m_selected) {
        painter.setPen(gray);
        painter.drawRect(1, 1, w - 3, h - 3);
    }
    painter.setPen(QPen(Qt::black));
    painter.drawRect(3, 3, w - 7, h - 7);
    // Fills the inside of the black border: in a cell of 24 x 21 the border runs from column 3 to
    // 20 and the fill from 4 to 19.
    painter.fillRect(QRect(4, 4, w - 8, h - 8), QBrush(m_color));
    // The outermost pixels are free of the grey mark, which starts one pixel further in, so focus
    // and mark can show together.
    if (hasFocus())
        painter.drawRect(0, 0, w - 1, h - 1);
}

// --- ColorPickerButton -------------------------------------------------------

ColorPickerButton::ColorPickerButton(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel);
}

void ColorPickerButton::mousePressEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    setFrameShadow(QFrame::Sunken);
    update();
}

void ColorPickerButton::mouseMoveEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    setFocus();
    update();
}

void ColorPickerButton::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    setFrameShadow(QFrame::Raised);
    // repaint() draws at once, where update() would wait for the event loop. The raised frame is
    // thus drawn before clicked() is handled, which in the popup opens a modal dialog.
    repaint();
    emit clicked();
}

namespace {
bool isPickerArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

bool isPickerPress(int key)
{
    return key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Return;
}
} // namespace

void ColorPickerButton::keyPressEvent(QKeyEvent *event)
{
    if (isPickerArrow(event->key())) {
        // The pop-up moves through the button like through a cell.
        QApplication::sendEvent(parent(), event);
    } else if (isPickerPress(event->key())) {
        setFrameShadow(QFrame::Sunken);
        update();
    } else {
        QFrame::keyPressEvent(event);
    }
}

// Space, Return and Enter act on release, like the mouse; the press has merely sunk the frame.
void ColorPickerButton::keyReleaseEvent(QKeyEvent *event)
{
    if (isPickerArrow(event->key())) {
        QApplication::sendEvent(parent(), event);
    } else if (isPickerPress(event->key())) {
        setFrameShadow(QFrame::Raised);
        repaint();
        emit clicked();
    } else {
        QFrame::keyReleaseEvent(event);
    }
}

void ColorPickerButton::focusInEvent(QFocusEvent *event)
{
    setFrameShadow(QFrame::Raised);
    update();
    QFrame::focusInEvent(event);
}

// When the focus moves on while a key is down, the release goes elsewhere, so the frame is raised
// here.
void ColorPickerButton::focusOutEvent(QFocusEvent *event)
{
    setFrameShadow(QFrame::Raised);
    update();
    QFrame::focusOutEvent(event);
}

void ColorPickerButton::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Covers the contents only, which keeps the frame drawn by QFrame.
    painter.fillRect(contentsRect(), palette().button());
    const QRect r = rect();
    // The dots move with the sunken frame. At 24 x 21 the centre is (11, 10), which puts them at x
    // 7, 11 and 15 in row 10; pressed, they are at 8, 12 and 16 in row 11.
    const int offset = frameShadow() == QFrame::Sunken ? 1 : 0;
    const int x = r.center().x() + offset;
    const int y = r.center().y() + offset;
    const QBrush dot = palette().buttonText();
    painter.fillRect(QRect(x - 4, y, 1, 1), dot);
    painter.fillRect(QRect(x, y, 1, 1), dot);
    painter.fillRect(QRect(x + 4, y, 1, 1), dot);
    if (hasFocus()) {
        painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
}

// --- ColorPickerPopup --------------------------------------------------------

ColorPickerPopup::ColorPickerPopup(int columns, bool withColorDialog, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_columns(columns)
{
    setFrameStyle(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    if (withColorDialog) {
        m_moreButton = new ColorPickerButton(this);
        m_moreButton->setFixedWidth(24);
        m_moreButton->setFixedHeight(21);
        m_moreButton->setFrameRect(QRect(2, 2, 20, 17));
        connect(m_moreButton, &ColorPickerButton::clicked, this,
                &ColorPickerPopup::getColorFromDialog);
    }
    // Comes after the button is made, so that the grid contains it even while there are no
    // colours.
    rebuildGrid();
}

// Returns the first match, or null. QColor's comparison includes the alpha value, so a
// half-transparent red is not found as plain red.
ColorPickerItem *ColorPickerPopup::findColor(const QColor &color) const
{
    for (ColorPickerItem *item : m_items) {
        if (item->color() == color)
            return item;
    }
    return nullptr;
}

// A colour has one cell: adding it again just focuses and marks that cell, and name and index are
// ignored.
void ColorPickerPopup::addColor(const QColor &color, const QString &name, int index)
{
    ColorPickerItem *existing = findColor(color);
    ColorPickerItem *last = findColor(m_lastSelected);
    if (existing) {
        if (last && last != existing)
            last->setSelected(false);
        existing->setFocus();
        existing->setSelected(true);
        return;
    }
    auto *item = new ColorPickerItem(color, name, this);
    if (last) {
        last->setSelected(false);
    } else {
        // No cell has the last chosen colour, as is the case for the first colour added, so the
        // new cell takes the mark.
        item->setSelected(true);
        m_lastSelected = color;
    }
    item->setFocus();
    connect(item, &ColorPickerItem::selected, this, &ColorPickerPopup::updateSelected);
    // Positions from 0 to the size are taken as given, the size itself meaning the end; others,
    // such as -1, append.
    if (index < 0 || index > m_items.size())
        m_items.append(item);
    else
        m_items.insert(index, item);
    // A cell put in the middle shifts all later ones, so the whole grid is laid out again.
    rebuildGrid();
    update();
}

int ColorPickerPopup::columnCount() const
{
    return m_usedColumns;
}

// value() gives a default for a missing key instead of inserting it. Looking beyond the grid
// therefore yields null and leaves m_widgetAt unchanged, whose size the key handling uses as the
// number of rows.
QWidget *ColorPickerPopup::widgetAt(int row, int column) const
{
    return m_widgetAt.value(row).value(column, nullptr);
}

// Places the cells row by row in list order, the button for the dialog right after the last, and
// records each position in m_widgetAt. A column count of -1 asks for a nearly square grid: 17
// colours have a root of about 4.12, so there are 5 columns, the last two colours stand in row 3,
// and the button follows in column 2.
void ColorPickerPopup::rebuildGrid()
{
    m_widgetAt.clear();
    int columns = m_columns;
    if (columns == -1)
        columns = int(std::ceil(std::sqrt(float(m_items.size()))));
    // The root is 0 for an empty popup. At least one column is needed, or the row change below
    // would not happen.
    m_usedColumns = qMax(columns, 1);

    // A widget accepts a new layout only when the old one is gone. Deleting the layout does not
    // delete the cells, which are children of the popup.
    delete m_grid;
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(1, 1, 1, 1);
    m_grid->setSpacing(0);

    int row = 0;
    int column = 0;
    for (ColorPickerItem *item : std::as_const(m_items)) {
        m_grid->addWidget(item, row, column);
        m_widgetAt[row][column] = item;
        if (++column == m_usedColumns) {
            ++row;
            column = 0;
        }
    }
    if (m_moreButton) {
        m_grid->addWidget(m_moreButton, row, column);
        m_widgetAt[row][column] = m_moreButton;
    }
    updateGeometry();
}

void ColorPickerPopup::getColorFromDialog()
{
    const QColor chosen = QColorDialog::getColor(m_lastSelected, parentWidget(), QString(),
                                                 QColorDialog::ShowAlphaChannel);
    // An invalid colour means the dialog was cancelled; nothing changes then.
    if (!chosen.isValid())
        return;
    addColor(chosen, tr("Custom"), -1);
    // Set after addColor, which needs the previous value to find and unmark the old cell.
    m_lastSelected = chosen;
    hide();
    emit selected(chosen);
}

// Works only as a slot of the cells' selected signal, since sender() tells which cell was picked
// and keeps its mark.
void ColorPickerPopup::updateSelected()
{
    for (ColorPickerItem *item : std::as_const(m_items)) {
        if (item != sender())
            item->setSelected(false);
    }
    if (auto *item = qobject_cast<ColorPickerItem *>(sender())) {
        m_lastSelected = item->color();
        emit selected(item->color());
    }
    // Needed when the current colour is picked again: setCurrentColor then returns before its own
    // hide().
    hide();
}

// A popup also gets mouse events from outside its area; a release there closes it without a
// choice.
void ColorPickerPopup::mouseReleaseEvent(QMouseEvent *event)
{
    if (!rect().contains(event->position().toPoint()))
        hide();
}

// The focus serves as the cursor: its position is looked up in m_widgetAt, the key changes row and
// column, and the widget found there gets the focus at the end. When nothing in the grid has the
// focus, the search leaves the position at (0, 0).
void ColorPickerPopup::keyPressEvent(QKeyEvent *event)
{
    int curRow = 0;
    int curCol = 0;
    bool found = false;
    for (auto rowIt = m_widgetAt.cbegin(); rowIt != m_widgetAt.cend() && !found; ++rowIt) {
        for (auto colIt = rowIt->cbegin(); colIt != rowIt->cend(); ++colIt) {
            if (colIt.value() && colIt.value()->hasFocus()) {
                curRow = rowIt.key();
                curCol = colIt.key();
                found = true;
                break;
            }
        }
    }
    const int rowCount = int(m_widgetAt.size());
    const int columnCount = m_usedColumns;

    switch (event->key()) {
    case Qt::Key_Left:
        if (curCol > 0) {
            --curCol;
        } else if (curRow > 0) {
            // Goes on at the end of the row above, which is full, since only the last row can be
            // short.
            --curRow;
            curCol = columnCount - 1;
        }
        break;
    case Qt::Key_Right:
        // At the end of a row the next one follows; after the last widget of the last row nothing
        // moves.
        if (curCol < columnCount - 1 && widgetAt(curRow, curCol + 1)) {
            ++curCol;
        } else if (curRow < rowCount - 1) {
            ++curRow;
            curCol = 0;
        }
        break;
    case Qt::Key_Up:
        // In the top row, Up goes to the first column instead.
        if (curRow > 0)
            --curRow;
        else
            curCol = 0;
        break;
    case Qt::Key_Down:
        if (curRow < rowCount - 1) {
            if (widgetAt(curRow + 1, curCol)) {
                ++curRow;
            } else {
                // The row below is short and filled from the left, so its last widget stands
                // before the first empty column. With three widgets there, Down from column 4
                // finds column 3 empty and lands in column 2. Column 0 needs no test, as a row has
                // at least one widget.
                for (int i = 1; i < columnCount; ++i) {
                    if (!widgetAt(curRow + 1, i)) {
                        curCol = i - 1;
                        ++curRow;
                        break;
                    }
                }
            }
        }
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        auto *item = qobject_cast<ColorPickerItem *>(widgetAt(curRow, curCol));
        // Repeats the work of updateSelected, which cannot be used here because no cell has sent a
        // signal.
        if (item) {
            item->setSelected(true);
            for (ColorPickerItem *other : std::as_const(m_items)) {
                if (other != item)
                    other->setSelected(false);
            }
            m_lastSelected = item->color();
            emit selected(item->color());
            hide();
        } else if (widgetAt(curRow, curCol) == m_moreButton && m_moreButton) {
            emit m_moreButton->clicked();
        }
        break;
    }
    case Qt::Key_Escape:
        hide();
        break;
    default:
        event->ignore();
        break;
    }
    if (QWidget *target = widgetAt(curRow, curCol))
        target->setFocus();
}

void ColorPickerPopup::showEvent(QShowEvent *event)
{
    focusMarkedCell();
    QFrame::showEvent(event);
}

// The scan does not stop at the first hit, so with several marked cells the last one, going column
// by column, keeps the focus. Without a mark the first widget gets it, which may be the dialog
// button; an empty grid leaves it to the popup itself, so that keys still arrive.
void ColorPickerPopup::focusMarkedCell()
{
    bool foundSelected = false;
    for (int column = 0; column < m_usedColumns; ++column) {
        for (int row = 0; row < m_widgetAt.size(); ++row) {
            auto *item = qobject_cast<ColorPickerItem *>(widgetAt(row, column));
            if (item && item->isSelected()) {
                item->setFocus();
                foundSelected = true;
            }
        }
    }
    if (!foundSelected) {
        if (QWidget *first = widgetAt(0, 0))
            first->setFocus();
        else
            setFocus();
    }
}

void ColorPickerPopup::hideEvent(QHideEvent *event)
{
    // Takes the focus off the cells, which is why buttonPressed has to call focusMarkedCell after
    // showing the popup.
    setFocus();
    emit hid();
    QFrame::hideEvent(event);
}

// --- QtColorPicker -----------------------------------------------------------

QtColorPicker::QtColorPicker(QWidget *parent, int columns, bool withColorDialog)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setAutoDefault(false);
    setAutoFillBackground(true);
    setCheckable(true);
    setText(tr("Black"));
    m_popup = new ColorPickerPopup(columns, withColorDialog, this);
    connect(m_popup, &ColorPickerPopup::selected, this, &QtColorPicker::setCurrentColor);
    connect(m_popup, &ColorPickerPopup::hid, this, &QtColorPicker::popupClosed);
    connect(this, &QPushButton::toggled, this, &QtColorPicker::buttonPressed);
}

void QtColorPicker::addColor(const QColor &color, const QString &name, int index)
{
    m_popup->addColor(color, name, index);
    // The first colour added becomes the current one without a colorChanged signal.
    if (!m_firstInserted) {
        m_color = color;
        setText(name);
        m_firstInserted = true;
        m_dirty = true;
    }
}

void QtColorPicker::addStandardColors()
{
    addColor(Qt::black, tr("Black"));
    addColor(Qt::white, tr("White"));
    addColor(Qt::red, tr("Red"));
    addColor(Qt::darkRed, tr("Dark red"));
    addColor(Qt::green, tr("Green"));
    addColor(Qt::darkGreen, tr("Dark green"));
    addColor(Qt::blue, tr("Blue"));
    addColor(Qt::darkBlue, tr("Dark blue"));
    addColor(Qt::cyan, tr("Cyan"));
    addColor(Qt::darkCyan, tr("Dark cyan"));
    addColor(Qt::magenta, tr("Magenta"));
    addColor(Qt::darkMagenta, tr("Dark magenta"));
    addColor(Qt::yellow, tr("Yellow"));
    addColor(Qt::darkYellow, tr("Dark yellow"));
    addColor(Qt::gray, tr("Gray"));
    addColor(Qt::darkGray, tr("Dark gray"));
    addColor(Qt::lightGray, tr("Light gray"));
}

void QtColorPicker::setCurrentColor(const QColor &color)
{
    // Choosing the current colour again is not reported, and an invalid colour is ignored.
    if (color == m_color || !color.isValid())
        return;
    ColorPickerItem *item = m_popup->findColor(color);
    if (!item) {
        // An unknown colour gets its own cell, so the second search finds one and item is not null
        // below.
        addColor(color, tr("Custom"));
        item = m_popup->findColor(color);
    }
    m_color = color;
    setText(item->text());
    // Has to be set before repaint(), which runs paintEvent at once and builds the new icon there.
    m_dirty = true;
    m_popup->hide();
    repaint();
    item->setSelected(true);
    emit colorChanged(color);
}

QPoint QtColorPicker::popupPosition(const QRect &desktop, QPoint position, const QSize &size)
{
    if (position.x() < desktop.left())
        position.setX(desktop.left());
    if (position.y() < desktop.top())
        position.setY(desktop.top());
    if (position.x() + size.width() > desktop.width())
        position.setX(desktop.width() - size.width());
    if (position.y() + size.height() > desktop.bottom())
        position.setY(desktop.bottom() - size.height());
    return position;
}

void QtColorPicker::buttonPressed(bool toggled)
{
    // popupClosed unchecks the button, which leads here as well; just the change to checked opens
    // the popup.
    if (!toggled)
        return;
    const QScreen *screen = this->screen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    // Uses the size hint, since a popup that has not been shown yet need not have its final size.
    m_popup->move(popupPosition(desktop, mapToGlobal(rect().bottomLeft()), m_popup->sizeHint()));
    if (ColorPickerItem *item = m_popup->findColor(m_color))
        item->setSelected(true);
    clearFocus();
    update();
    m_popup->setFocus();
    m_popup->show();
    // Opening a pop-up hands the focus to the child that had it when it
    // last closed (the pop-up itself); the marked cell takes it back.
    m_popup->focusMarkedCell();
}

void QtColorPicker::popupClosed()
{
    setChecked(false);
    setFocus();
}

void QtColorPicker::paintEvent(QPaintEvent *event)
{
    // The icon is built just once per change. setIcon asks for another paint, so without clearing
    // the flag each paint would cause the next.
    if (m_dirty) {
        const int side = style()->pixelMetric(QStyle::PM_SmallIconSize);
        QPixmap swatch(side, side);
        swatch.fill(palette().button().color());
        QPainter painter(&swatch);
        painter.setPen(Qt::gray);
        painter.setBrush(m_color);
        // With a side of 16 the square covers pixels 2 to 13, which leaves two pixels of button
        // colour on each side.
        painter.drawRect(2, 2, side - 5, side - 5);
        // The painter has to let go of the pixmap before the icon is made from it.
        painter.end();
        setIcon(QIcon(swatch));
        m_dirty = false;
    }
    QPushButton::paintEvent(event);
}
