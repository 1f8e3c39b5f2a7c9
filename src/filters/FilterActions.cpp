/*
 * Carries out a matched filter's actions on a message, one after another in their stored order.
 * Score, state flags and colour change on the message object, and where it should go is only noted
 * in the caller's destination pointer, so the caller does the move or deletion and writes the
 * state back. Other actions take effect at once, such as storing a copy, appending to a file or
 * sending an answer. An action that cannot be carried out is passed over and the next one still
 * runs.
 */
#include "filters/Filter.h"

#include "app/ShellUtils.h"
#include "filters/AutomaticAnswers.h"
#include "filters/FilterServices.h"
#include "filters/Filters.h"
#include "message/Mbox.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QDateTime>

#include <limits>

namespace {

// Score arithmetic in 64 bits, saturated to the stored 32-bit range, so
// no argument (the smallest value divided by -1 included) can overflow.
int saturatedScore(qint64 value)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    return int(std::clamp(value, low, high));
}

qint64 actionNumber(const QString &text)
{
    bool ok = false;
    // Parsed as 32 bits, so text that is no number or is out of range counts as 0. The limit also
    // keeps a score product within 2^62, which fits the 64-bit arithmetic.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

bool Filter::runActions(Message *message, Group **destination, bool imapGroup)
{
    // Stamped for every run, even when no action ends up doing anything; the dirty mark is what
    // gets the new time saved.
    m_lastUsed = QDateTime::currentSecsSinceEpoch();
    setFiltersDirty(true);
    const QList<FilterAction> actions = m_settings.actions();
    for (const FilterAction &action : actions) {
        const QString argument = action.argument();
        const bool placing = action.kind >= 1 && action.kind <= 4;
        // Kinds 1 to 4 decide placement and are skipped for IMAP groups, the copy of kind 3
        // included.
        if (placing && imapGroup)
            continue;
        // Read afresh for each action, so score actions build on each other: 10, plus 5, times 2
        // gives 30.
        const qint64 score = message->score();
        switch (action.kind) {
        case 1:
            *destination = Group::wasteBasket();
            break;
        // A null destination means deletion: the group run deletes the article when it finds one.
        case 2:
            *destination = nullptr;
            break;
        case 3:
            if (Group *group = Group::byId(int(actionNumber(argument)))) {
                // The copy is stored right away and the destination stays as it was. Noting its
                // article number keeps the current run from visiting the copy as a new message.
                const int stored = group->storeMessage(*message, 0);
                if (stored > 0)
                    FilterRunScope::noteFiled(group, stored);
            }
            break;
        case 4:
            // An id without a group leaves the destination alone; otherwise the last placing
            // action wins.
            if (Group *group = Group::byId(int(actionNumber(argument))))
                *destination = group;
            break;
        case 5:
            message->setScore(saturatedScore(score + actionNumber(argument)));
            break;
        case 6:
            message->setScore(saturatedScore(score - actionNumber(argument)));
            break;
        case 7:
            message->setScore(saturatedScore(score * actionNumber(argument)));
            break;
        case 8:
            // A zero or unreadable divisor leaves the score unchanged. Division drops the
            // fraction, so -7 by 2 gives -3.
            if (const qint64 divisor = actionNumber(argument); divisor != 0)
                message->setScore(saturatedScore(score / divisor));
            break;
        case 9:
            message->setScore(saturatedScore(actionNumber(argument)));
            break;
        case 10:
        case 11:
            // Paired kinds share a branch: the even one sets the state, the odd one clears it.
            message->setRead(action.kind == 10);
            break;
        case 12:
        case 13:
            message->setReplied(action.kind == 12);
            break;
        case 14:
        case 15:
            message->setFlagged(action.kind == 14);
            break;
        case 16:
            message->setColour(argument.trimmed().toUInt());
            break;
        case 17:
            // Qt Multimedia plays the file; nothing is ever started.
            playSound(argument);
            break;
        case 18: {
            QByteArray line = argument.toLatin1();
            // One header line only: a line break inside the argument would
            // end the header block early.
            line.replace('\r', ' ');
            line.replace('\n', ' ');
            // A blank argument adds nothing. Added lines change the message text, which is why
            // callers compare the text around this call and drop their cached split.
            if (!line.trimmed().isEmpty())
                message->addHeaderLines(line + '\n');
            break;
        }
        case 19:
            if (!argument.isEmpty())
                (void)appendToMbox(*message, argument, 0, 0);
            break;
        case 20:
            // The clauses may not have needed the parts; the structure is
            // built here then, once.
            if (!argument.isEmpty() && message->buildStructure(false))
                message->extractAttachments(argument);
            break;
        case 21:
            // The argument names the header whose addresses are collected; without a registered
            // service nothing happens.
            if (const auto &add = filterServices().addAddressesToAddressBook)
                add(message->header(argument, false, true, true));
            break;
        case 22:
            (void)AutomaticAnswers::run(AutomaticAnswers::Reply, *message, argument);
            break;
        case 23:
            (void)AutomaticAnswers::run(AutomaticAnswers::Forward, *message, argument);
            break;
        case 24:
            (void)AutomaticAnswers::run(AutomaticAnswers::ForwardAttachment, *message, argument);
            break;
        case 25:
            (void)AutomaticAnswers::run(AutomaticAnswers::Bounce, *message, argument);
            break;
        // Unknown kinds are ignored.
        default:
            break;
        }
    }
    return true;
}
