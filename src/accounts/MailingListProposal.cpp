#include "accounts/MailingListProposal.h"

#include "message/AddressList.h"
#include "message/Message.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

QString listHeaderValue(const Message &message, QAnyStringView name)
{
    // Greedy on purpose: a header holding several bracketed addresses
    // keeps everything from the first "<" to the last ">".
    static const QRegularExpression bracketed(u"<(.+)>"_s);
    const QString value = message.header(name, true, true, true);
    const QRegularExpressionMatch match = bracketed.match(value);
    return match.hasMatch() ? match.captured(1) : value;
}

QString withoutMailto(const QString &value)
{
    return value.startsWith(u"mailto:"_s, Qt::CaseInsensitive) ? value.mid(7) : value;
}

QString beforeAt(const QString &value)
{
    const qsizetype at = value.indexOf(u'@');
    return at < 0 ? QString() : value.left(at);
}

QString lowerBareAddress(const Message &message, QAnyStringView name)
{
    return extractAddress(message.header(name, true, true, true)).toLower();
}

} // namespace

MailingListProposal mailingListProposalFromMessage(const Message &message)
{
    MailingListProposal proposal;
    const QString listName = withoutMailto(listHeaderValue(message, "Mailing-List"));
    const QString listPost = withoutMailto(listHeaderValue(message, "List-Post"));
    const QString beenThere = withoutMailto(listHeaderValue(message, "X-BeenThere"));
    proposal.subscribeAddress = listHeaderValue(message, "List-Subscribe");
    proposal.unsubscribeAddress = listHeaderValue(message, "List-Unsubscribe");
    proposal.address = !listPost.isEmpty() ? listPost : beenThere;

    QString returnPath;
    QString sender;
    if (listName.isEmpty() && proposal.address.isEmpty()) {
        // Lists run by older managers say nothing of themselves but send
        // from their owner's address, "owner-" and the list's address.
        const QString owner = u"owner-"_s;
        returnPath = lowerBareAddress(message, "Return-Path");
        if (returnPath.startsWith(owner)) {
            proposal.address = returnPath.mid(owner.size());
        } else {
            sender = lowerBareAddress(message, "Sender");
            if (sender.startsWith(owner))
                proposal.address = sender.mid(owner.size());
        }
    }

    const QString *const nameSources[] = {&listName, &proposal.address, &beenThere};
    for (const QString *source : nameSources) {
        if (source->contains(u'@')) {
            proposal.name = beforeAt(*source);
            break;
        }
    }

    const std::pair<const char16_t *, QString> criteria[] = {
            {u"Mailing-List", listName},   {u"List-Post", listPost},
            {u"Return-Path", returnPath},  {u"Sender", sender},
            {u"X-BeenThere", beenThere},
    };
    for (const auto &[field, value] : criteria) {
        if (!value.isEmpty()) {
            proposal.criterionField = QString::fromUtf16(field);
            proposal.criterionValue = value;
            break;
        }
    }
    return proposal;
}
