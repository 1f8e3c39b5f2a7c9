#include "filterui/DerivedFilters.h"

#include "app/BoxPresenter.h"
#include "app/BusyCursor.h"
#include "app/ProductInfo.h"
#include "filterui/NewFilterWindow.h"
#include "message/AddressList.h"
#include "message/Message.h"
#include "store/Group.h"
#include "store/MessageRef.h"

#include <QCoreApplication>
#include <QMap>

using namespace Qt::Literals::StringLiterals;

namespace {

QString derivedFilterText(const char *text)
{
    return QCoreApplication::translate("DerivedFilters", text);
}

constexpr int conjunctionAnd = 1;
constexpr int operatorContains = 1;
constexpr int operatorIsEqualTo = 3;
constexpr int actionMarkRead = 10;

// Header lines every message of a conversation has with values that say
// nothing about the conversation (the way it was delivered).
const QStringList &unsharedHeaderNames()
{
    static const QStringList names{
            u"delivered-to"_s,  u"envelope-to"_s,     u"forwarding-to"_s, u"mime-version"_s,
            u"precedence"_s,    u"received"_s,        u"status"_s,        u"x-envelope-to"_s,
            u"x-forwarding-to"_s, u"x-no-archive"_s};
    return names;
}

FilterProposal killRule(const QString &name, const QString &field, const QString &value,
                        bool news)
{
    FilterProposal proposal;
    proposal.name = name;
    proposal.criteria.append(FilterClause{conjunctionAnd, field, operatorContains, value});
    proposal.actions.append(FilterAction{actionMarkRead, {}});
    proposal.receivingMail = !news;
    proposal.receivingNews = news;
    proposal.expireIfUnmatched = true;
    return proposal;
}

void openProposal(const FilterProposal &proposal, QWidget *parent, bool criteriaFirst)
{
    auto *window = new NewFilterWindow(proposal, parent);
    if (criteriaFirst)
        window->showPage(window->criteriaPage());
    window->show();
}

} // namespace

FilterSettings FilterProposal::settings() const
{
    FilterSettings settings;
    settings.setName(name);
    settings.setCriteria(criteria);
    settings.setActions(actions);
    quint32 flags = FilterSettings::FilterAllowOthers;
    if (receivingMail)
        flags |= FilterSettings::FilterReceivingMail;
    if (receivingNews)
        flags |= FilterSettings::FilterReceivingNews;
    settings.setFlags(flags);
    if (expireIfUnmatched) {
        settings.setExpiryKind(2); // when unused
        settings.setIntervalUnit(1); // days
        settings.setAge(7);
    } else {
        settings.setExpiryKind(1); // never
    }
    return settings;
}

std::optional<FilterProposal> killFilterProposal(const Message &message,
                                                const QString &headerName, bool addressOnly)
{
    QString value = message.header(headerName, true, true, true);
    if (addressOnly)
        value = extractAddress(value);
    // "contains ''" holds for every message: such a rule would mark all new
    // mail read and, always matching, never expire.
    if (value.isEmpty())
        return std::nullopt;
    const QString name = derivedFilterText("Kill if '%1' contains '%2'").arg(headerName, value);
    return killRule(name, headerName, value, message.isNews());
}

std::optional<FilterProposal> killThreadFilterProposal(const Message &message)
{
    const QString messageId = message.messageId();
    if (messageId.isEmpty())
        return std::nullopt;
    const QString name = derivedFilterText("Kill descendants of '%1'").arg(messageId);
    return killRule(name, u"References"_s, messageId, message.isNews());
}

std::optional<FilterProposal> sharedHeadersFilterProposal(const QList<Message> &messages)
{
    FilterProposal proposal;
    QMap<QString, QByteArray> shared;
    bool first = true;
    for (const Message &message : messages) {
        if (message.isNews())
            proposal.receivingNews = true;
        else
            proposal.receivingMail = true;
        const QMap<QString, QByteArray> headers = message.headerMap(unsharedHeaderNames());
        if (first) {
            shared = headers;
            first = false;
            continue;
        }
        for (auto it = shared.begin(); it != shared.end();) {
            const auto other = headers.constFind(it.key());
            if (other == headers.constEnd() || other.value() != it.value())
                it = shared.erase(it);
            else
                ++it;
        }
    }
    // The map keeps its names in code-unit order, the order of the clauses.
    // Sharing is decided on the raw bytes; the clause holds what the engine
    // compares for that name (the first line's value, encoded words decoded,
    // 8-bit text read as the message reads it). Raw bytes, or one clause
    // per repeated line, would make a filter that never matches.
    for (auto it = shared.cbegin(); it != shared.cend(); ++it) {
        const Message &model = messages.first(); // shared is empty without messages
        proposal.criteria.append(FilterClause{conjunctionAnd, it.key(), operatorIsEqualTo,
                                              model.header(it.key(), false, true, true)});
    }
    if (proposal.criteria.isEmpty())
        return std::nullopt;
    return proposal;
}

void createKillFilter(const Message &message, const QString &headerName, bool addressOnly,
                      QWidget *parent)
{
    const auto proposal = killFilterProposal(message, headerName, addressOnly);
    if (!proposal) {
        showMessage(1,
                    derivedFilterText("This message has no '%1' to make a kill rule from")
                            .arg(headerName),
                    parent);
        return;
    }
    openProposal(*proposal, parent, false);
}

void createKillThreadFilter(const Message &message, QWidget *parent)
{
    if (const auto proposal = killThreadFilterProposal(message))
        openProposal(*proposal, parent, false);
}

void deriveFilterFromMessages(const QList<MessageRef> &messages, QWidget *parent)
{
    BusyCursor busy;
    QList<Message> read;
    read.reserve(messages.size());
    for (const MessageRef &ref : messages) {
        // A message whose group went away since it was chosen has nothing
        // to share.
        if (ref.group) {
            read.append(Message(ref.group->messageData(ref.articleNumber, true), ref.group.data(),
                                ref.articleNumber));
        }
    }
    const auto proposal = sharedHeadersFilterProposal(read);
    busy.restore();
    if (!proposal) {
        showMessage(1,
                    derivedFilterText("%1 is unable to find any characteristics that these "
                                      "messages share")
                            .arg(productName()),
                    parent);
        return;
    }
    openProposal(*proposal, parent, true);
}
