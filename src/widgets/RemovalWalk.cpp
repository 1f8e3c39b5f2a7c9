#include "widgets/RemovalWalk.h"

#include "app/BoxPresenter.h"
#include "app/Config.h"
#include "widgets/MsgBox.h"

#include <QCoreApplication>

RemovalWalk::RemovalWalk(QWidget *parent, int confirmationBit, const QString &verb,
                         const QString &refusal)
    : m_parent(parent), m_hasParent(parent != nullptr), m_bit(confirmationBit), m_verb(verb), m_refusal(refusal)
{
}

bool RemovalWalk::stopsAt(const Record &record)
{
    if (record.blocker.isEmpty())
        return false;
    // No parent: the box must not die with a manager closed meanwhile.
    showInformation(record.blocker, nullptr);
    return true;
}

int RemovalWalk::run(qsizetype count)
{
    // Read once: a bit set during the walk silences the rest of it anyway.
    bool asking = (configInt(Cfg::DisabledConfirmations) & m_bit) == 0;
    int removed = 0;
    for (qsizetype index = 0; index < count; ++index) {
        std::optional<Record> record = find(index);
        if (!record)
            continue;
        if (stopsAt(*record))
            break;
        if (asking) {
            bool checked = false;
            const int answer = MsgBox::ask3(
                    m_parent, record->question, m_verb,
                    QCoreApplication::translate("RemovalWalk", "&All Selected"), m_refusal,
                    QCoreApplication::translate("RemovalWalk", "Don't ask me this again"),
                    &checked, 3);
            if (checked) {
                setConfigInt(Cfg::DisabledConfirmations,
                             configInt(Cfg::DisabledConfirmations) | m_bit);
                asking = false;
            }
            // The user's window went while the question was open: what
            // was selected there is no longer in view to act on.
            if (m_hasParent && !m_parent)
                break;
            if (answer == 2)
                asking = false;
            if (answer != 1 && answer != 2)
                continue;
            // The question's event loop may have let the record go, or let
            // a filter name it meanwhile.
            record = find(index);
            if (!record)
                continue;
            if (stopsAt(*record))
                break;
        }
        remove(index);
        ++removed;
    }
    return removed;
}
