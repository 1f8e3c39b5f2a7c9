/*
 * Remembers recently viewed messages for the run of the program and lists them in a single window.
 * Recording works without the window: addToHistory fills a static list, and a new window reads
 * that list from its constructor. While a window is open each newly recorded message is also
 * passed to addRow, so list and window grow together. Clearing empties both.
 */
#include "folders/HistoryViewer.h"

#include "folders/GroupViewer.h"
#include "store/Group.h"
#include "store/Overview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int HistoryLimit = 100;

QList<MessageRef> &historyList()
{
    static QList<MessageRef> list;
    return list;
}

// A guarded pointer, since the window deletes itself on closing; it then reads as null and
// showHistory makes a new one.
QPointer<HistoryViewer> &openWindow()
{
    static QPointer<HistoryViewer> window;
    return window;
}

} // namespace

HistoryViewer::HistoryViewer(QWidget *parent) : kQDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_list = new GroupViewer(this, false, false, nullptr, false, true);
    m_list->setMinimumSize(400, 200);
    layout->addWidget(m_list);
    auto *line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(line);
    auto *buttons = new QHBoxLayout;
    auto *clearButton = new QPushButton(tr("C&lear History"), this);
    auto *closeButton = new QPushButton(tr("Close"), this);
    buttons->addWidget(clearButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    // Accepting the dialog also deletes it, because WA_DeleteOnClose is set.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(clearButton, &QPushButton::clicked, this, &HistoryViewer::slotClear);
    setWindowTitle(tr("Viewed Message History"));
    for (const MessageRef &message : std::as_const(historyList()))
        addRow(message);
}

HistoryViewer::~HistoryViewer()
{
    // Cleared already here, so that instance() can't hand out a window that is half destroyed. The
    // comparison protects the pointer when some other instance dies.
    if (openWindow() == this)
        openWindow() = nullptr;
}

void HistoryViewer::showHistory(QWidget *parent)
{
    if (!openWindow())
        openWindow() = new HistoryViewer(parent);
    openWindow()->show();
}

HistoryViewer *HistoryViewer::instance()
{
    return openWindow();
}

void HistoryViewer::addRow(const MessageRef &message)
{
    if (!message.group || message.articleNumber == 0)
        return;
    // A standalone summary: the list owns it and frees it with the row.
    if (Overview *summary = message.group->overview(message.articleNumber, true))
        m_list->addMessage(summary, 0);
}

void HistoryViewer::addToHistory(Group *group, int article)
{
    QList<MessageRef> &list = historyList();
    const MessageRef message(group, article);
    // Runs from the newest entry back, so a message viewed again shortly afterwards is found
    // quickly.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list.at(i) == message)
            return;
    }
    list.append(message);
    // Trimming follows the append: the 101st message goes in first, then the oldest drops out.
    while (list.size() > HistoryLimit)
        list.removeFirst();
    if (openWindow())
        openWindow()->addRow(message);
}

const QList<MessageRef> &HistoryViewer::history()
{
    return historyList();
}

void HistoryViewer::slotClear()
{
    m_list->clear();
    historyList().clear();
}
