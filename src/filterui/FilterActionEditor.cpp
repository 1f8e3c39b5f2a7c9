/*
 * Builds the window that edits one filter action and turns its widgets back into a FilterAction.
 * The combo box position plus one is the kind; slotActionChanged stores it in m_kind, and the
 * label, the visible page, argument() and the checks in accept() all follow from that number. The
 * constructor loads a row's action into the widget for its kind, argument() reads the same widget
 * back, and accept() refuses incomplete input before it emits actionChanged. Loading, page, label,
 * reading and check stand in separate places, so a change to one kind has to be carried through
 * them all.
 */
#include "filterui/FilterActionEditor.h"

#include "app/BoxPresenter.h"
#include "app/FileUtils.h"
#include "filters/FilterTables.h"
#include "filterui/FilterActionListItem.h"
#include "folders/GroupEdit.h"
#include "store/Group.h"
#include "widgets/AddressEdit.h"
#include "widgets/ChooserFields.h"
#include "widgets/kQGridWidget.h"
#include "widgets/kQGroupBox.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Kinds by what their argument is.
bool isGroupActionKind(int kind)
{
    // The argument of these kinds is a group id written as a decimal string.
    return kind == 3 || kind == 4;
}
bool isNumberActionKind(int kind)
{
    return kind >= 5 && kind <= 9;
}
bool isAddressActionKind(int kind)
{
    // The upper bound equals ActionKindCount, so a further address kind at the end needs both
    // numbers raised.
    return kind >= 23 && kind <= 25;
}
constexpr int ColourActionKind = 16;
constexpr int SampleActionKind = 17;
constexpr int AddHeaderActionKind = 18;
constexpr int AppendFileActionKind = 19;
constexpr int ExtractActionKind = 20;
constexpr int AddressBookActionKind = 21;
constexpr int ReplyActionKind = 22;
// The highest kind number. It keeps a stored kind within the combo box, where position 24 stands
// for kind 25.
constexpr int ActionKindCount = 25;

} // namespace

// A null row starts the editor at kind 1; otherwise the one page that the row's action uses is
// filled. The row is read only here. Afterwards m_row is merely handed back with the signal, so
// the editor itself never touches a row that has gone meanwhile.
FilterActionEditor::FilterActionEditor(FilterActionListItem *row, QWidget *parent)
    : kQDialog(parent), m_row(row)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Edit Filter Action"));
    auto *layout = new QVBoxLayout(this);
    auto *box = new kQGroupBox(false, tr("Action To Perform"), this);
    auto *grid = new kQGridWidget(2, box);
    grid->addWidget(new QLabel(tr("Action:"), grid));
    m_actionBox = new QComboBox(grid);
    m_actionBox->addItems(filterActionDescriptions());
    grid->addWidget(m_actionBox);
    m_argumentLabel = new QLabel(grid);
    grid->addWidget(m_argumentLabel);
    m_pages = new QStackedWidget(grid);
    grid->addWidget(m_pages);
    box->addWidget(grid);
    layout->addWidget(box);
    layout->addStretch(1);
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    addOkCancelRow(layout);

    const QString start = defaultDirectory();
    m_file = new FileEdit(start, tr("Text Files (*.txt);;All Files (*.*)"), QString(), false,
                          m_pages);
    m_dir = new DirEdit(start, QString(), false, m_pages);
    m_text = new QLineEdit(m_pages);
    m_sample = new SampleEdit(QString(), m_pages);
    m_colour = new ColourEdit(0, m_pages);
    m_group = new GroupEdit(true,
                            {Group::FolderType, Group::MailboxType, Group::InboxType,
                             Group::SentMailType, Group::SentNewsType, Group::WasteBasketType,
                             Group::DraftsType, Group::JunkType, Group::MailingListType},
                            m_pages, false);
    m_number = new QSpinBox(m_pages);
    // QSpinBox holds values to its range, so a stored 2000000 would show as 1000000.
    m_number->setRange(-1000000, 1000000);
    m_number->setValue(0);
    m_address = new AddressEdit(tr("Address"), QString(), m_pages);
    m_template = new TemplateEdit(m_pages);
    // The page for kinds without an argument, such as 1, 2 and 10 to 15, so that no other kind's
    // widget stays in view.
    m_empty = new QLabel(m_pages);
    // The casts give the braced list a single element type, which the loop needs. The order is
    // free, because pages are chosen by pointer and not by index.
    for (QWidget *page : {static_cast<QWidget *>(m_file), static_cast<QWidget *>(m_dir),
                          static_cast<QWidget *>(m_text), static_cast<QWidget *>(m_sample),
                          static_cast<QWidget *>(m_colour), static_cast<QWidget *>(m_group),
                          static_cast<QWidget *>(m_number), static_cast<QWidget *>(m_address),
                          static_cast<QWidget *>(m_template), static_cast<QWidget *>(m_empty)})
        m_pages->addWidget(page);
    // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex. That is
    // why the code below calls slotActionChanged itself after setting the position.
    connect(m_actionBox, &QComboBox::activated, this, &FilterActionEditor::slotActionChanged);

    if (!row) {
        m_actionBox->setCurrentIndex(0);
        slotActionChanged(0);
        return;
    }
    const FilterAction stored = row->action();
    // A kind outside the table would give a position the combo box does not have: 0 becomes kind 1
    // at position 0, and 40 becomes kind 25 at position 24.
    const int kind = std::clamp(stored.kind, 1, ActionKindCount);
    m_actionBox->setCurrentIndex(kind - 1);
    slotActionChanged(kind - 1);
    // Group, number and colour arguments go through toInt, which gives 0 for text that is not a
    // number.
    const QString argument = stored.argument();
    if (isGroupActionKind(kind))
        m_group->setGroup(Group::byId(argument.toInt()));
    else if (isNumberActionKind(kind))
        m_number->setValue(argument.toInt());
    else if (kind == ColourActionKind)
        m_colour->setColour(argument.toInt());
    else if (kind == SampleActionKind)
        m_sample->setSample(argument);
    else if (kind == AddHeaderActionKind || kind == AddressBookActionKind)
        m_text->setText(argument);
    else if (kind == AppendFileActionKind)
        m_file->setText(argument);
    else if (kind == ExtractActionKind)
        m_dir->setText(argument);
    else if (kind == ReplyActionKind) {
        m_template->templateName = argument;
        // templateName is a plain member, so assigning it does not refresh what the widget shows.
        m_template->updateDisplay();
    } else if (isAddressActionKind(kind))
        m_address->lineEdit()->setText(argument);
}

// Has to return the widget that argument() reads for the same kind; otherwise the user would fill
// in one widget and the action would take its value from another.
QWidget *FilterActionEditor::pageOf(int kind) const
{
    if (isGroupActionKind(kind))
        return m_group;
    if (isNumberActionKind(kind))
        return m_number;
    if (isAddressActionKind(kind))
        return m_address;
    switch (kind) {
    case ColourActionKind:
        return m_colour;
    case SampleActionKind:
        return m_sample;
    case AddHeaderActionKind:
    case AddressBookActionKind:
        return m_text;
    case AppendFileActionKind:
        return m_file;
    case ExtractActionKind:
        return m_dir;
    case ReplyActionKind:
        return m_template;
    default:
        return m_empty;
    }
}

void FilterActionEditor::slotActionChanged(int index)
{
    // Positions count from 0 and kinds from 1: position 15 is kind 16, the colour.
    m_kind = index + 1;
    QString label;
    if (isGroupActionKind(m_kind))
        label = tr("Group:");
    else if (isNumberActionKind(m_kind))
        label = tr("Value:");
    else if (isAddressActionKind(m_kind))
        label = tr("Address:");
    else if (m_kind == ColourActionKind)
        label = tr("Colour:");
    else if (m_kind == SampleActionKind)
        label = tr("Sample:");
    else if (m_kind == AddHeaderActionKind || m_kind == AddressBookActionKind)
        label = tr("Header:");
    else if (m_kind == AppendFileActionKind)
        label = tr("File:");
    else if (m_kind == ExtractActionKind)
        label = tr("Extract To:");
    else if (m_kind == ReplyActionKind)
        label = tr("Template:");
    // The label is still empty for a kind without an argument, which clears the text left by the
    // kind before.
    m_argumentLabel->setText(label);
    m_pages->setCurrentWidget(pageOf(m_kind));
}

// Reads the widget at the moment of the call, chosen by m_kind alone. With no group chosen the
// result is "0"; accept() refuses that state, but a direct caller can see it.
QString FilterActionEditor::argument() const
{
    if (isGroupActionKind(m_kind))
        return QString::number(m_group->group() ? m_group->group()->id() : 0);
    if (isNumberActionKind(m_kind))
        return QString::number(m_number->value());
    if (isAddressActionKind(m_kind))
        return m_address->expandedText(false);
    switch (m_kind) {
    case ColourActionKind:
        return QString::number(m_colour->colour());
    case SampleActionKind:
        return m_sample->sample();
    // Both kinds use the same line edit, so text typed for one also appears for the other.
    case AddHeaderActionKind:
    case AddressBookActionKind:
        return m_text->text();
    case AppendFileActionKind:
        return m_file->text();
    case ExtractActionKind:
        return m_dir->text();
    case ReplyActionKind:
        return m_template->templateName;
    default:
        return QString();
    }
}

FilterAction FilterActionEditor::action() const
{
    // A kind without an argument still passes one empty string here.
    return FilterAction{m_kind, {argument()}};
}

bool FilterActionEditor::isValidHeaderLine(const QString &line)
{
    // The name ends at the first colon that a blank follows. "X-A: b" gives 3; ": b" gives 0 and
    // "X-A:b" gives -1, and both are refused.
    const qsizetype colon = line.indexOf(QLatin1String(": "));
    if (colon <= 0)
        return false;
    // A colon without a blank can still lie before the one found: "A:B: c" gives 3, and the colon
    // at 1 refuses the line.
    for (qsizetype i = 0; i < colon; ++i) {
        const char16_t c = line.at(i).unicode();
        if (c <= 0x20 || c >= 0x7f || c == u':')
            return false;
    }
    // A line break in the value would start a header line of its own.
    return !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'));
}

// Each branch tests a different kind, so at most one refusal applies. Number and colour kinds and
// those without an argument have no check.
void FilterActionEditor::accept()
{
    QString refusal;
    if (isGroupActionKind(m_kind) && !m_group->group())
        refusal = tr("You have not specified a group");
    else if (m_kind == SampleActionKind && m_sample->sample().isEmpty())
        refusal = tr("You have not specified a sound sample");
    else if (m_kind == AddHeaderActionKind && !isValidHeaderLine(m_text->text()))
        refusal = tr("You have not specified a valid header");
    else if (m_kind == AppendFileActionKind && m_file->text().isEmpty())
        refusal = tr("You have not specified a file name");
    else if (m_kind == ExtractActionKind && m_dir->text().isEmpty())
        refusal = tr("You have not specified a directory");
    else if (m_kind == AddressBookActionKind && m_text->text().isEmpty())
        refusal = tr("You have not specified a valid header");
    else if (m_kind == ReplyActionKind && m_template->templateName.isEmpty())
        refusal = tr("You have not specified a template");
    else if (isAddressActionKind(m_kind) && m_address->expandedText(false).isEmpty())
        refusal = tr("You have not specified an e-mail address");
    if (!refusal.isEmpty()) {
        // Returning without the base accept keeps the dialog open with the input as it was.
        showMessage(1, refusal, this);
        return;
    }
    // Reported before the base accept closes the dialog, so the receiver still deals with an open
    // editor as the sender.
    emit actionChanged(m_row, action());
    kQDialog::accept();
}
