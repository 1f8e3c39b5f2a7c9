#pragma once

#include "protocols/Fetcher.h"
#include "store/OutboxSending.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class Group;
class QFile;

// The news client (RFC 3977) of a news account. One engine holds one
// connection and does one job in its life:
//   - a transfer (startTransfer): post the account's articles waiting in the
//     outbox, then, when made to receive, fetch the new articles of the
//     newsgroups in the account's group queue one after the other (several
//     engines of one transfer share that queue);
//   - a newsgroup listing (listNewsgroups): the server's whole list with
//     descriptions, or the groups created since a time, into a list file;
//   - articles on request (fetchArticle): the account's lasting engine
//     fetches the whole text of articles stored headers only, and stays
//     connected and idle in between until its time-out.
//
// Rules it keeps:
//   - every argument that goes into a command (group names, Message-IDs,
//     wildmats) is checked: one holding CR, LF, NUL or a blank fails that
//     item only, and the transfer goes on;
//   - article numbers, counts and the news status are 64-bit, as RFC 3977
//     allows; a reply with missing or garbage numbers selects nothing;
//   - the news status of a group follows only articles the store took: a
//     refused article is fetched again by the next transfer;
//   - the group loop keeps several HEAD or ARTICLE commands on the way
//     (see MaxArticlesInFlight) and reads their answers in order; the news
//     status never passes an answer not yet read in full, so a connection
//     lost mid-window costs only the articles still due;
//   - an article the server accepted (240) never stays postable: when it
//     cannot go to the sent-news folder it is deleted or locked in the
//     outbox, and the user is told;
//   - AUTHINFO (RFC 4643) only when the account has a user name; the
//     password is masked in the log; a 480 later ends the engine;
//   - nothing here opens a box: server texts reach the user through the
//     account's error reports, which the timer shows.
//
// The states are numbered as the account's transfer code and the logs know
// them (see State); 0 is closed, 1 connecting, 3 idle.
class NNTPFetcher : public Fetcher
{
    Q_OBJECT
public:
    enum State {
        Closed = 0,
        Connecting = 1,
        AwaitGreeting = 2,
        Idle = 3,
        AwaitPostGo = 4,
        SendingArticle = 5,
        AwaitPostResult = 6,
        AwaitRangeArticle = 7,
        ReadRangeArticle = 8,
        AwaitListArticle = 9,
        ReadListArticle = 10,
        AwaitGroup = 11,
        AwaitXhdr = 12,
        ReadXhdr = 13,
        AwaitUserReply = 14,
        AwaitPassReply = 15,
        AwaitStartTls = 16,
        AwaitListNewsgroups = 17,
        AwaitList = 18,
        AwaitQuit = 19,
        ReadList = 20,
        ReadListNewsgroups = 21,
        AwaitListActive = 22,
        ReadListActive = 23,
        AwaitNewGroups = 24,
        ReadNewGroups = 25,
        AwaitDescription = 26,
        ReadDescription = 27,
        ReadRequestArticle = 28,
        AwaitRequestArticle = 29,
        AwaitRequestGroup = 30,
    };

    // outbox: the folder whose entries of this account are posted (null:
    // nothing is posted). receive: after posting, fetch the group queue.
    NNTPFetcher(Account *account, Group *outbox, bool receive);
    ~NNTPFetcher() override;

    // The transfer job; false (nothing done) when the outbox cannot list
    // its entries.
    bool startTransfer();
    // The listing job into path: since 0 is the full list (written to
    // path + "~" and put in place when complete), else the groups created
    // since that time (seconds since 1970, UTC), appended to path. False,
    // after a warning, when the file cannot be opened.
    bool listNewsgroups(const QString &path, qint64 since);
    // A newsgroup listing longer than this (lines of names and descriptions,
    // or bytes) is no real server's: the transfer fails and the previous
    // list stays. Tests make the limits small.
    static constexpr qint64 MaxListLines = qint64(4) << 20; // two million groups, described
    static constexpr qint64 MaxListBytes = qint64(512) << 20;
    static void setListLimits(qint64 lines, qint64 bytes);
    // Queues the article serverArticle of group (stored there as
    // localArticle) for the lasting engine. False, changing nothing, while
    // the engine does another job.
    virtual bool fetchArticle(Group *group, quint32 serverArticle, int localArticle);
    // The lasting engine, idle, is told to end: QUIT.
    void finish();

    bool isFinished() const override;
    void abort() override;

    // A command argument that RFC 3977 lets stand as one word: not empty,
    // no CR, LF, NUL, blank or TAB (which would end the word or the line).
    static bool isSafeArgument(const QString &argument);
    // "NEWGROUPS yymmdd hhmmss GMT" for the time, taken as UTC.
    static QString newGroupsCommand(qint64 since);

    // The group loop keeps up to this many HEAD or ARTICLE commands sent
    // ahead of their answers (RFC 3977 section 3.5), so a group costs one
    // round trip per window rather than one per article. Fewer while the
    // articles seen so far are large: about MaxBytesInFlight of answers are
    // due at any time, so a group of huge binaries does not have hundreds
    // of megabytes on the way when the connection goes.
    static constexpr int MaxArticlesInFlight = 32;
    static constexpr qint64 MaxBytesInFlight = qint64(4) << 20;

protected:
    void connectedToServer() override;
    void lineReceived(const QByteArray &line) override;
    void connectionClosed() override;
    void responseTimedOut() override;

private slots:
    void slotBytesWritten(qint64 bytes);

private:
    // One article asked for on request.
    struct Request
    {
        QPointer<Group> group;
        qint64 serverArticle = 0;
        int localArticle = 0;
    };

    // A HEAD or ARTICLE of the group loop that was sent and whose answer
    // has not been read in full. The answers come in the order of the
    // commands, so the oldest is the one being read.
    struct ArticleInFlight
    {
        qint64 number = 0; // server number; 0 for a request by Message-ID
        QString requestedId; // the Message-ID of a request by Message-ID
        // The Message-ID this engine claimed in the engines' shared list,
        // so that the others do not fetch it too; empty when none.
        QString claimedId;
        bool head = false;
        bool inRange = false; // fetched by number in order (no XHDR)
        // The news status once this answer is through: its own number, or
        // that of a later entry skipped meanwhile; 0 for none.
        qint64 position = 0;
    };

    // --- Connection, login, posting, requests (NNTPFetcher.cpp) ---
    void connectToServer();
    void sendNntp(const QString &command, const QString &loggedForm = QString());
    void failNntp(AccountFetchReason reason, const QString &text);
    void handleReply(const QByteArray &line, int code);
    void handleGreeting(const QByteArray &line, int code);
    void startEncryption();
    void logInOrDispatch();
    void dispatchJob();
    void postNext();
    void postMore();
    void postResult(const QByteArray &line, int code);
    void keepPostedArticle(int entry);
    void nextRequest();
    void requestGroupReply(const QByteArray &line, int code);
    void sendQuit();
    // Collects one data line (dot-unstuffed) into m_articleText; false when
    // the article would grow beyond the socket's message cap (the engine
    // has failed then).
    bool collectArticleLine(const QByteArray &line);

    // --- Group loop (NNTPGroupFetching.cpp) ---
    void nextGroupOrQuit();
    void probeOrSelectGroup();
    void selectGroup();
    void groupReply(const QByteArray &line, int code);
    void applyRangeRule(qint64 first, qint64 last);
    void listActiveLine(const QByteArray &line);
    void listArticleIds();
    void xhdrReply(int code);
    void xhdrLine(const QByteArray &line);
    void loadFetchIDs();
    // Both send HEAD or ARTICLE commands while the window has room, then
    // wait for the oldest answer; with nothing sent and nothing left they
    // go on with the next step (the range after the list, the next group).
    void fetchNextFromList();
    void fetchNextInRange();
    void fetchMore();
    bool windowHasRoom() const;
    // Waits for the oldest answer, or moves on when none is due.
    void awaitNextAnswer();
    void sendArticleCommand(ArticleInFlight entry);
    void articleReply(const QByteArray &line, int code);
    // The oldest command's answer is no article: skipped, reported unless
    // 430 (RFC 3977 section 6.2.1: no such article).
    void answerRefused(const QByteArray &line, int code);
    void articleReceived();
    // The news status moves to number once every answer sent before is
    // through; at once when none is due.
    void advancePosition(qint64 number);
    void recordPosition(qint64 number);
    // The Message-ID of entry, or of every entry of this engine, stops
    // counting as in flight.
    void releaseClaim(const ArticleInFlight &entry);
    void releaseArticleInFlight();
    // The group's name when it can stand in a command; otherwise reports
    // the group as skipped (not fatal) and answers an empty text.
    QString commandGroupName();

    // --- Listing (NNTPListing.cpp) ---
    void sendListCommand(bool descriptions);
    void listReply(const QByteArray &line, int code);
    void listLine(const QByteArray &line);
    void writeListLine(const QByteArray &text);
    // Counts a listed line against the limits; past them fails the
    // transfer (true then), the incomplete new list removed.
    bool listingTooLong(qsizetype bytes);
    void nextNewGroup();
    void finishNewGroups();
    // Flushes and closes the list file; false when a write failed.
    bool closeListFile();

    QPointer<Group> m_group;
    QPointer<Group> m_outbox;
    bool m_headersOnly = false;
    bool m_requestIsHead = false;
    bool m_receive = false;
    int m_job = 0; // 0 none, 1 listing, 2 transfer, 3 articles on request
    // Server numbers (RFC 3977 section 6.1.1 allows up to 2^63 - 1).
    qint64 m_article = 0;
    qint64 m_lastArticle = 0;
    // Where fetching in order goes on after the fetch list; -1 when unset.
    qint64 m_resumeArticle = -1;
    int m_localArticle = 0;
    QByteArray m_articleText;
    bool m_encrypted = false;
    bool m_startTls = false;
    int m_postIndex = 0;
    int m_postTotal = 0;
    int m_postEntry = 0; // the outbox entry being posted
    // Tells the composer which outbox entry is on its way.
    OutboxSending m_posting;
    int m_fetchIndex = 0;
    qint64 m_fetchTotal = 0;
    qint64 m_listedLines = 0;
    int m_listActiveLines = 0; // lines of the running LIST ACTIVE for one group
    qint64 m_listingLines = 0; // every line of the running listing
    qint64 m_listingBytes = 0;
    QByteArray m_postData;
    qint64 m_postWritten = 0;
    QList<Request> m_requests;
    qint64 m_since = 0;
    std::unique_ptr<QFile> m_listFile;
    QString m_listPath;
    QList<int> m_postList;
    QStringList m_newGroups;
    // (server number, Message-ID) pairs to fetch; 0 asks by Message-ID.
    QList<QPair<qint64, QString>> m_fetchList;
    QString m_newGroupName;
    // The HEAD and ARTICLE commands of the group loop awaiting their
    // answers, oldest first.
    QList<ArticleInFlight> m_inFlight;
    // The status line of a text block being read past (an answer of the
    // wrong kind); null while none is.
    QByteArray m_refusedAnswer;
    // The fetch list is used up and the rest of the range goes by number.
    bool m_fetchingInRange = false;
    // Articles and bytes received on this connection, which size the window.
    qint64 m_answeredArticles = 0;
    qint64 m_answeredBytes = 0;
};
