/*
 * Judges a received message by tests in a fixed order, where the first one that settles the matter
 * ends the work. Exceptions can only clear a message, and the adaptive test can only condemn it: a
 * low score still leads on to the basic test. At most one finding is counted per message. The
 * settings are read anew on each call, so a change applies to the next message.
 */
#include "filters/JunkDecision.h"

#include "accounts/Identity.h"
#include "app/Config.h"
#include "app/LogFile.h"
#include "filters/JunkAddress.h"
#include "filters/JunkClassifier.h"
#include "message/AddressList.h"
#include "message/Message.h"

namespace {

QString rawHeaderValue(const Message &message, const char *name)
{
    return message.header(QLatin1String(name), false, true, true);
}

bool isExceptedSender(const QString &address)
{
    return (configBool(Cfg::JunkCheckContacts) && junkContactKnows(address))
            || (configBool(Cfg::JunkCheckWhitelist) && isApprovedSender(address));
}

bool passesBasicTest(const Message &message)
{
    if (message.isAddressedToMe(true))
        return true;
    const QString to = message.to();
    const QString cc = message.cc();
    if (isAddressedToOwnAddress(to + QLatin1Char(',') + cc))
        return true;
    if (!rawHeaderValue(message, "mailing-list").isEmpty() || !rawHeaderValue(message, "x-loop").isEmpty())
        return true;
    const QString replyTo = extractAddress(message.replyTo());
    // Without the empty check a message lacking Reply-To would pass, since every string contains
    // the empty one.
    if (!replyTo.isEmpty() && (to.contains(replyTo) || cc.contains(replyTo)))
        return true;
    const QLatin1String owner("owner");
    return extractAddress(message.sender()).contains(owner)
            || extractAddress(rawHeaderValue(message, "return-path")).contains(owner);
}

} // namespace

bool isJunk(Message &message)
{
    // Mail that names an identity in From gets no exception, even if the address book holds that
    // address, and goes on to the tests.
    if (!Identity::findInAddressList(message.from())) {
        if (isExceptedSender(extractAddress(message.from()))
            || isExceptedSender(extractAddress(rawHeaderValue(message, "resent-from"))))
            return false;
    }
    int probability = 0;
    if (configBool(Cfg::BayesEnabled) && isJunkByBayes(message, &probability)) {
        junkClassifier().count(JunkClassifier::FoundByAdaptiveTest);
        return true;
    }
    if (!configBool(Cfg::FilterSpam) || passesBasicTest(message))
        return false;
    junkClassifier().count(JunkClassifier::FoundByBasicTest);
    return true;
}

bool isJunkByBayes(Message &message, int *probability)
{
    *probability = 0;
    const JunkClassifier &classifier = junkClassifier();
    // A negative setting counts as 0; converted directly, -1 would become 4294967295 and keep the
    // test from ever running. With 0 the score is taken even before anything is learnt.
    const quint32 required = quint32(qMax(0, configInt(Cfg::BayesRequiredMessages)));
    if (classifier.effectiveJunk() < required || classifier.effectiveGood() < required)
        return false;
    *probability = junkScore(message, true);
    const int threshold = configInt(Cfg::BayesThreshold);
    writeGlobalLog(QStringLiteral("Assigned Bayesian junk probability of %1% (threshold = %2%)")
                           .arg(*probability)
                           .arg(threshold));
    // The threshold itself counts as junk: at 90, a score of 90 is junk and 89 is not.
    return *probability >= threshold;
}
