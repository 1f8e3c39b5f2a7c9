#include "filters/JunkClassifier.h"

#include "app/Config.h"
#include "message/Message.h"
#include "store/Group.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr quint32 MaxTokenCount = std::numeric_limits<quint32>::max();

void incrementCount(quint32 &count)
{
    if (count < MaxTokenCount)
        ++count;
}

void decrementCount(quint32 &count)
{
    if (count > 0)
        --count;
}

// Corrections move a message from one side to the other without touching
// the raw counters: add the ones correctedCount towards this side, take away
// the ones correctedCount away from it, never below 0.
quint32 correctedCount(quint32 raw, quint32 towards, quint32 away)
{
    const quint64 sum = quint64(raw) + towards;
    return sum > away ? quint32(std::min<quint64>(sum - away, MaxTokenCount)) : 0;
}

double clampProbability(double p)
{
    return p > 0.99 ? 0.99 : (p < 0.01 ? 0.01 : p);
}

bool isBoundMessage(const Message &message)
{
    return message.group() && message.articleNumber() != 0;
}

} // namespace

quint32 JunkClassifier::currentDay()
{
    return quint32(QDateTime::currentSecsSinceEpoch() / 86400);
}

void JunkClassifier::train(const QStringList &tokens, bool junk, quint32 today)
{
    incrementCount(m_counters[junk ? JunkMessages : GoodMessages]);
    for (const QString &token : tokens) {
        TokenCounts &counts = m_tokens[token];
        incrementCount(junk ? counts.junk : counts.good);
        counts.day = today;
    }
    m_dirty = true;
}

void JunkClassifier::untrain(const QStringList &tokens, bool junk)
{
    decrementCount(m_counters[junk ? JunkMessages : GoodMessages]);
    for (const QString &token : tokens) {
        const auto it = m_tokens.find(QStringView(token));
        if (it != m_tokens.end())
            decrementCount(junk ? it->second.junk : it->second.good);
    }
    m_dirty = true;
}

void JunkClassifier::retrain(const QStringList &tokens, bool junk)
{
    incrementCount(m_counters[junk ? FalseNegatives : FalsePositives]);
    for (const QString &token : tokens) {
        // A token new to the map enters with day 0: it was never learnt.
        TokenCounts &counts = m_tokens[token];
        if (junk) {
            decrementCount(counts.good);
            incrementCount(counts.junk);
        } else {
            decrementCount(counts.junk);
            incrementCount(counts.good);
        }
    }
    m_dirty = true;
}

double JunkClassifier::tokenProbability(double good, double junk, double goodMessages,
                                        double junkMessages)
{
    if (good == 0)
        return 0.99;
    if (junk == 0)
        return 0.01;
    const double b = junk < junkMessages ? junk / junkMessages : 1.0;
    const double a = good < goodMessages ? good / goodMessages : 1.0;
    const double u = clampProbability(b / (a + b));
    const double n = good + junk;
    return clampProbability((n * u + 0.096) / (n + 0.16));
}

int JunkClassifier::score(const QStringList &tokens, bool skipNeutral, quint32 today,
                          Learnt learnt)
{
    quint32 goodMessages = m_counters[GoodMessages];
    quint32 junkMessages = m_counters[JunkMessages];
    if (learnt == Learnt::AsGood)
        decrementCount(goodMessages);
    else if (learnt == Learnt::AsJunk)
        decrementCount(junkMessages);
    const double nG = correctedCount(goodMessages, m_counters[FalsePositives],
                                m_counters[FalseNegatives]);
    const double nJ = correctedCount(junkMessages, m_counters[FalseNegatives],
                                m_counters[FalsePositives]);
    if (nG == 0 || nJ == 0 || tokens.isEmpty())
        return 0;

    // A learnt message's own tokens carry one vote of its side; a header
    // token's bare word carries one only when the message holds it too.
    QSet<QStringView> own;
    if (learnt != Learnt::No) {
        own.reserve(tokens.size());
        for (const QString &token : tokens)
            own.insert(token);
    }
    const auto countsOf = [&](const TokenCounts &counts, QStringView text, double &g, double &j) {
        quint32 good = counts.good;
        quint32 junk = counts.junk;
        if (learnt != Learnt::No && own.contains(text))
            decrementCount(learnt == Learnt::AsGood ? good : junk);
        g = good;
        j = junk;
        return good != 0 || junk != 0;
    };

    // The products of many probabilities underflow a double long before a
    // long message runs out of tokens, which would turn both means into 0;
    // the sums of logarithms give the same N-th roots without that.
    const auto pass = [&](bool skip, int &result) {
        double logP = 0;
        double logQ = 0;
        bool combined = false;
        for (const QString &token : tokens) {
            double g = 0;
            double j = 0;
            auto it = m_tokens.find(QStringView(token));
            if (it == m_tokens.end() || !countsOf(it->second, token, g, j)) {
                const qsizetype star = token.indexOf(QLatin1Char('*'));
                if (star < 0)
                    continue;
                const QStringView word = QStringView(token).sliced(star + 1);
                it = m_tokens.find(word);
                if (it == m_tokens.end() || !countsOf(it->second, word, g, j))
                    continue;
            }
            it->second.day = today;
            const double p = tokenProbability(g, j, nG, nJ);
            if (skip && std::abs(0.5 - p) < 0.43)
                continue;
            combined = true;
            logP += std::log(p);
            logQ += std::log(1.0 - p);
        }
        if (!combined)
            return false;
        const double n = double(tokens.size());
        const double h = 1.0 - std::exp(logQ / n);
        const double s = 1.0 - std::exp(logP / n);
        result = int(((h - s) / (h + s) + 1.0) * 50.0);
        return true;
    };

    int result = 0;
    if (pass(skipNeutral, result))
        return result;
    if (skipNeutral && pass(false, result))
        return result;
    return 0;
}

void JunkClassifier::count(Counter which)
{
    incrementCount(m_counters[which]);
    m_dirty = true;
}

quint32 JunkClassifier::effectiveGood() const
{
    return correctedCount(m_counters[GoodMessages], m_counters[FalsePositives],
                     m_counters[FalseNegatives]);
}

quint32 JunkClassifier::effectiveJunk() const
{
    return correctedCount(m_counters[JunkMessages], m_counters[FalseNegatives],
                     m_counters[FalsePositives]);
}

void JunkClassifier::clear()
{
    m_tokens.clear();
    m_counters.fill(0);
    m_dirty = true;
}

qsizetype JunkClassifier::prune(int maxTokens, quint32 today)
{
    const qsizetype before = qsizetype(m_tokens.size());
    if (maxTokens <= 0 || before < maxTokens)
        return 0;
    const double keep = 0.75 * maxTokens;

    // Tokens per day in one pass, instead of one walk over the map per day.
    qsizetype dayZero = 0;
    std::map<quint32, qsizetype> perDay;
    for (const auto &entry : m_tokens) {
        if (entry.second.day == 0)
            ++dayZero;
        else
            ++perDay[entry.second.day];
    }

    qsizetype remaining = before - dayZero;
    bool removeUpTo = false;
    quint32 lastRemovedDay = 0;
    bool stopped = false;
    quint32 stopDay = 0;
    if (remaining > keep) {
        for (const auto &[day, count] : perDay) {
            if (day >= today)
                break;
            if (double(remaining - count) < keep) {
                stopped = true;
                stopDay = day;
                break;
            }
            remaining -= count;
            removeUpTo = true;
            lastRemovedDay = day;
        }
    }
    // Nothing else would go: the oldest day gathered goes on its own, even
    // when that leaves less than three quarters.
    const bool onlyStopDay = dayZero == 0 && !removeUpTo && stopped;
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        const quint32 day = it->second.day;
        if (day == 0 || (removeUpTo && day <= lastRemovedDay) || (onlyStopDay && day == stopDay))
            it = m_tokens.erase(it);
        else
            ++it;
    }

    // Everything left is recent (a long run learning more than the bound in
    // a day): the tokens learnt from the fewest messages say the least, so
    // they go first, the older ones of a count before the newer.
    if (qsizetype(m_tokens.size()) > maxTokens) {
        std::vector<quint64> keys;
        keys.reserve(m_tokens.size());
        const auto keyOf = [](const TokenCounts &counts) {
            const quint64 total = std::min<quint64>(quint64(counts.good) + counts.junk, MaxTokenCount);
            return (total << 32) | counts.day;
        };
        for (const auto &entry : m_tokens)
            keys.push_back(keyOf(entry.second));
        auto excess = qsizetype(m_tokens.size()) - qsizetype(keep);
        std::nth_element(keys.begin(), keys.begin() + (excess - 1), keys.end());
        const quint64 threshold = keys[size_t(excess - 1)];
        // Keys below the threshold all go; of those equal to it, as many as
        // are still needed.
        qsizetype below = 0;
        for (const quint64 key : keys)
            below += key < threshold ? 1 : 0;
        qsizetype equalToGo = excess - below;
        for (auto it = m_tokens.begin(); it != m_tokens.end();) {
            const quint64 key = keyOf(it->second);
            if (key < threshold || (key == threshold && equalToGo-- > 0))
                it = m_tokens.erase(it);
            else
                ++it;
        }
    }

    const qsizetype removed = before - qsizetype(m_tokens.size());
    if (removed > 0)
        m_dirty = true;
    return removed;
}

std::vector<const JunkClassifier::TokenMap::value_type *> JunkClassifier::sortedEntries() const
{
    // The first eight code units of each text as two numbers that order as
    // the texts do (a shorter text padded with 0), so that most comparisons
    // of the sort read two numbers instead of two texts in memory far apart.
    struct Keyed
    {
        quint64 high;
        quint64 low;
        const TokenMap::value_type *entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(m_tokens.size());
    for (const auto &entry : m_tokens) {
        const QString &text = entry.first;
        const QChar *units = text.constData();
        const qsizetype length = std::min<qsizetype>(text.size(), 8);
        quint64 words[2] = {0, 0};
        for (qsizetype i = 0; i < length; ++i)
            words[i / 4] |= quint64(units[i].unicode()) << (16 * (3 - i % 4));
        keyed.push_back(Keyed{words[0], words[1], &entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return a.entry->first < b.entry->first;
    });
    std::vector<const TokenMap::value_type *> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed &k : keyed)
        sorted.push_back(k.entry);
    return sorted;
}

QStringList JunkClassifier::sortedTokens() const
{
    QStringList list;
    list.reserve(qsizetype(m_tokens.size()));
    for (const TokenMap::value_type *entry : sortedEntries())
        list.append(entry->first);
    return list;
}

JunkClassifier &junkClassifier()
{
    static JunkClassifier classifier;
    return classifier;
}

QStringList junkTokens(Message &message)
{
    return message.classifierTokens(junkClassifier().ignoredHeaders());
}

void trainJunk(Message &message, bool junk)
{
    Group *group = message.group();
    const bool bound = isBoundMessage(message);
    if (bound && group->isJunkTrained(message.articleNumber()))
        return;
    JunkClassifier &classifier = junkClassifier();
    classifier.train(junkTokens(message), junk, JunkClassifier::currentDay());
    // Bounded during the run too, not only when the program starts: a
    // long run would otherwise grow the map without limit.
    const int limit = configInt(Cfg::BayesMaxTokens);
    if (limit > 0 && qsizetype(classifier.tokens().size()) > limit)
        classifier.prune(limit, JunkClassifier::currentDay());
    if (bound)
        group->setJunkTrained(message.articleNumber(), true);
}

void untrainJunk(Message &message, bool junk)
{
    Group *group = message.group();
    const bool bound = isBoundMessage(message);
    if (bound && !group->isJunkTrained(message.articleNumber()))
        return;
    junkClassifier().untrain(junkTokens(message), junk);
    if (bound)
        group->setJunkTrained(message.articleNumber(), false);
}

void retrainJunk(Message &message, bool junk)
{
    if (isBoundMessage(message) && !message.group()->isJunkTrained(message.articleNumber())) {
        trainJunk(message, junk);
        return;
    }
    junkClassifier().retrain(junkTokens(message), junk);
}

void correctJunk(Group *group, int article, const QByteArray &data)
{
    const bool inJunk = group == Group::junkFolder();
    if (configBool(Cfg::BayesEnabled)) {
        Message message(data, group, article);
        retrainJunk(message, !inJunk);
    }
    Group *destination = Group::junkFolder();
    if (inJunk) {
        destination = group->originalGroup(article);
        if (!destination)
            destination = Group::inbox();
    }
    if (!destination || destination == group)
        return;
    (void)group->setLocked(article, false);
    (void)group->copyMessage(article, destination, true);
}

int junkScore(Message &message, bool skipNeutral)
{
    JunkClassifier &classifier = junkClassifier();
    if (classifier.effectiveGood() == 0 || classifier.effectiveJunk() == 0)
        return 0; // no need to take the message apart
    return classifier.score(junkTokens(message), skipNeutral, JunkClassifier::currentDay());
}

int junkScoreOfStored(Message &message, bool learnt, bool learntAsJunk)
{
    using Learnt = JunkClassifier::Learnt;
    const Learnt side = !learnt ? Learnt::No : (learntAsJunk ? Learnt::AsJunk : Learnt::AsGood);
    return junkClassifier().score(junkTokens(message), true, JunkClassifier::currentDay(), side);
}

quint32 classifierGoodCount(bool corrected)
{
    const JunkClassifier &classifier = junkClassifier();
    return corrected ? classifier.effectiveGood()
                     : classifier.counter(JunkClassifier::GoodMessages);
}

quint32 classifierJunkCount(bool corrected)
{
    const JunkClassifier &classifier = junkClassifier();
    return corrected ? classifier.effectiveJunk()
                     : classifier.counter(JunkClassifier::JunkMessages);
}

void nextClassifierToken(QString *token, uint *good, uint *junk, bool *more)
{
    // A walk lists the store as it was when the walk started, sorted once:
    // looking every token up again at each step cost more than the sort.
    struct Step
    {
        QString token;
        quint32 good;
        quint32 junk;
    };
    static std::vector<Step> order;
    static size_t position = 0;
    token->clear();
    *good = 0;
    *junk = 0;
    if (!*more) {
        order.clear();
        const std::vector<const JunkClassifier::TokenMap::value_type *> sorted
                = junkClassifier().sortedEntries();
        order.reserve(sorted.size());
        for (const JunkClassifier::TokenMap::value_type *entry : sorted)
            order.push_back(Step{entry->first, entry->second.good, entry->second.junk});
        position = 0;
    }
    if (position < order.size()) {
        Step &step = order[position++];
        *token = std::move(step.token);
        *good = step.good;
        *junk = step.junk;
        *more = true;
        return;
    }
    order.clear();
    order.shrink_to_fit();
    *more = false;
}

void clearClassifierData()
{
    junkClassifier().clear();
}
