#pragma once

#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

class Group;
class Message;

// What the adaptive classifier keeps per token.
struct TokenCounts
{
    quint32 good = 0; // good messages learnt that held the token
    quint32 junk = 0; // junk messages learnt that held the token
    quint32 day = 0; // day (seconds since 1970 / 86400) last learnt or scored; 0 never
};

// Looks tokens up by QStringView as well, so that scoring a header token's
// bare word ("subject*cheap" falls back to "cheap") needs no new string.
// Not noexcept on purpose: the standard library then keeps each node's hash,
// so a look-up compares texts only when the hashes agree.
struct TokenHash
{
    using is_transparent = void;
    size_t operator()(QStringView text) const { return qHash(text, 0); }
    size_t operator()(const QString &text) const { return qHash(QStringView(text), 0); }
};

struct TokenEqual
{
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

// The adaptive (Bayesian) junk classifier: how often each token occurred in
// good and in junk messages, six counters and the header names whose lines
// give no tokens. The program keeps one (junkClassifier()); tests and the
// benchmark make their own.
//
// Counts saturate: learning never wraps a count past 2^32 - 1 and
// forgetting never takes one below 0, so forgetting the same message twice
// cannot turn a count into a huge number.
class JunkClassifier
{
public:
    enum Counter {
        GoodMessages,
        JunkMessages,
        FalseNegatives, // junk first learnt as good, then corrected
        FalsePositives, // good first learnt as junk, then corrected
        FoundByAdaptiveTest,
        FoundByBasicTest,
        CounterCount
    };
    // How a message being scored was learnt: its own votes are left out of
    // the score so that it does not judge itself.
    enum class Learnt { No, AsGood, AsJunk };

    using TokenMap = std::unordered_map<QString, TokenCounts, TokenHash, TokenEqual>;

    // The day number of now.
    static quint32 currentDay();

    // Learning from a message's distinct tokens. train counts the message
    // and every token (creating missing ones) and sets their day to today;
    // untrain takes one away from the message count and from each token the
    // map holds, leaving days and emptied tokens; retrain moves a learnt
    // message to the other side, counting a false negative (junk) or a
    // false positive (good). All set the dirty flag.
    void train(const QStringList &tokens, bool junk, quint32 today);
    void untrain(const QStringList &tokens, bool junk);
    void retrain(const QStringList &tokens, bool junk);

    // The junk probability 0 to 100 of a message with these distinct tokens.
    // Refreshes the day of every token it uses, and changes no count.
    int score(const QStringList &tokens, bool skipNeutral, quint32 today,
              Learnt learnt = Learnt::No);
    // One token's probability from its counts and the effective message
    // counts (both not 0).
    static double tokenProbability(double good, double junk, double goodMessages,
                                   double junkMessages);

    // Raw counters and the counts after corrections.
    quint32 counter(Counter which) const { return m_counters[which]; }
    void setCounter(Counter which, quint32 value) { m_counters[which] = value; }
    // Adds one, as the junk decision does for what it found.
    void count(Counter which);
    quint32 effectiveGood() const;
    quint32 effectiveJunk() const;

    // Empties the map and the counters; the ignore set stays.
    void clear();

    // Bounds the map by maxTokens (0 or less: no bound). When it holds at
    // least maxTokens tokens: removes the tokens of day 0 and then whole
    // days from the oldest up to yesterday while at least three quarters of
    // the bound remain (the oldest day alone when nothing else would go).
    // Should that still leave more than maxTokens (everything learnt today,
    // in a long run), the tokens learnt from the fewest messages go until
    // three quarters remain. Returns how many went.
    qsizetype prune(int maxTokens, quint32 today);

    const TokenMap &tokens() const { return m_tokens; }
    TokenMap &tokens() { return m_tokens; }
    // The token texts in ascending order (code unit by code unit), alone or
    // with their counts; the entries are the map's own, valid until a token
    // is removed.
    QStringList sortedTokens() const;
    std::vector<const TokenMap::value_type *> sortedEntries() const;

    // Lower-case header names whose lines give no tokens.
    const QSet<QString> &ignoredHeaders() const { return m_ignored; }
    void setIgnoredHeaders(const QSet<QString> &names) { m_ignored = names; }

    quint32 version() const { return m_version; }
    void setVersion(quint32 version) { m_version = version; }
    bool isDirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

private:
    TokenMap m_tokens;
    std::array<quint32, CounterCount> m_counters{};
    QSet<QString> m_ignored;
    quint32 m_version = 2;
    bool m_dirty = false;
};

// The program's classifier.
JunkClassifier &junkClassifier();

// Learning and scoring one message with the program's classifier. A message
// with a group and an article number is bound to that stored message, whose
// junk-trained flag records whether it was learnt: training a learnt one,
// or forgetting one that was not, does nothing, and correcting one that was
// not learnt trains it.
void trainJunk(Message &message, bool junk);
void untrainJunk(Message &message, bool junk);
void retrainJunk(Message &message, bool junk);
// The user's correction of one stored message: learnt again as the other
// side (when the classifier is on) and moved out of the junk folder, to the
// folder it came from or the inbox, or into it. Unlocks it first: a locked
// message would refuse the move, and correcting is the user's explicit wish.
void correctJunk(Group *group, int article, const QByteArray &data);
// The message's junk probability 0 to 100, neutral tokens skipped unless
// none is left.
int junkScore(Message &message, bool skipNeutral = true);
// The score shown for a stored message: a message the classifier learnt
// (on the side learntAsJunk says) is scored without its own votes, and
// nothing is learnt, forgotten or marked on the way.
int junkScoreOfStored(Message &message, bool learnt, bool learntAsJunk);

// Good (junk) messages learnt; with corrected, plus the messages corrected
// to that side and less those corrected away from it, 0 when that is not
// positive.
quint32 classifierGoodCount(bool corrected);
quint32 classifierJunkCount(bool corrected);

// Walks the tokens in ascending order (code unit by code unit) for the
// junk manager: more false starts at the first, more true steps on. Sets
// more to whether a token was given; at the end, and at once for an empty
// store, the token is empty and more false. A walk gives the tokens and
// counts as they were when it started.
void nextClassifierToken(QString *token, uint *good, uint *junk, bool *more);

// Forgets every token and the six counters of the program's classifier and
// marks it changed, so the next save rewrites the file; the junk address
// lists and the ignored header names stay.
void clearClassifierData();

// The tokens of a message as the program's classifier sees them.
QStringList junkTokens(Message &message);
