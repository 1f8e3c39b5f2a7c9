#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class Group;
class IMAPFetcher;
class NNTPFetcher;
class POPFetcher;

// A mail or news account. So far only the store-wide operations that the
// start-up, the timer and the quit sequence call.
class Account : public QObject
{
    Q_OBJECT
public:
    // Account types.
    enum Type { OfflineImap = 1, Pop3 = 2, Nntp = 3, OnlineImap = 4, Smtp = 5, BatchFile = 6 };
    // Account flags.
    enum Flag : quint32 { Disabled = 0x8, LogAll = 0x10 };

    // A new account joins the process-wide list until it is destroyed.
    Account(int id, int type, QObject *parent = nullptr);
    ~Account() override;

    // The account with that id; null for 0 or an unknown id.
    static Account *find(int id);

    // The identity the account sends with; 0 for none.
    int identityId() const { return m_identityId; }
    void setIdentityId(int id) { m_identityId = id; }
    // The delimiter of IMAP folder paths that the server named; empty
    // before it named one.
    QString hierarchyDelimiter() const { return m_hierarchyDelimiter; }
    void setHierarchyDelimiter(const QString &delimiter) { m_hierarchyDelimiter = delimiter; }

    int id() const { return m_id; }
    int type() const { return m_type; }
    quint32 flags() const { return m_flags; }
    void setFlags(quint32 flags) { m_flags = flags; }
    bool isDisabled() const { return (m_flags & Disabled) != 0; }
    bool isOnlineIMAP() const { return m_type == OnlineImap; }
    static bool isNews(const Account *account) { return account && account->m_type == Nntp; }
    static bool isMail(const Account *account)
    {
        return account && account->m_type != Nntp && account->m_type >= 1 && account->m_type <= 6;
    }

    // The engines that fetch one message body on demand; null while none is
    // available (offline, another transfer running, disabled). The transfer
    // code installs them; until then there are none.
    POPFetcher *popFetcher() const;
    NNTPFetcher *articleFetcher() const;
    IMAPFetcher *onlineFetcher(Group *group, bool select, int selectionOption) const;
    void setPopFetcher(POPFetcher *fetcher);
    void setArticleFetcher(NNTPFetcher *fetcher);
    void setOnlineFetcher(IMAPFetcher *fetcher);
    // Lets the store find each account's folder connection (see
    // ImapFolderConnection); the start-up calls it, and so does every
    // account that gets its engine.
    static void provideFolderConnections();

    // The POP3 unique id remembered under a local sequence number; empty
    // when none.
    QString uidlFromFile(quint32 sequenceNumber) const;
    void setUidl(quint32 sequenceNumber, const QString &uidl);

    // Reads "Accounts/Index"; false only after its own message.
    static bool loadAll(bool fromBackup);
    // Writes the accounts that changed.
    static bool saveAll(bool force);
    // Every online IMAP account opens its lasting connection.
    static void checkAllFolderPresence();
    // Starts the transfers whose automatic interval has passed (all with true).
    static void autoTransfer(bool allAccounts);
    // Each account's new-group check when its interval has passed.
    static void checkNewGroups(bool force);

    // The account's display name.
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Holds: while at least one is placed no transfer of the account starts.
    void hold(bool on) { m_holds += on ? 1 : (m_holds > 0 ? -1 : 0); }
    bool isHeld() const { return m_holds > 0; }

signals:
    // Every running engine of the account stops (emitted to abort).
    void abortFetch();

private:
    int m_id = 0;
    int m_type = 0;
    quint32 m_flags = 0;
    QPointer<POPFetcher> m_popFetcher;
    QPointer<NNTPFetcher> m_articleFetcher;
    QPointer<IMAPFetcher> m_onlineFetcher;
    QHash<quint32, QString> m_uidls;
    int m_identityId = 0;
    QString m_hierarchyDelimiter;
    QString m_name;
    int m_holds = 0;
};
