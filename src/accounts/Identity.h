#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Group;

// One way the user is presented as a sender: From name and address,
// organisation, reply-to, named signatures with a default one, taglines,
// the folders for copies of sent mail and news, the host name of its
// Message-IDs and the GnuPG user id of its address.
//
// Every identity lives in one process-wide list (creation or file order)
// that owns it, from construction until it is deleted. Exactly one of them,
// when any exists after a load, is primary (flag 1). The list is kept in
// "Identities/Index"; identity <id> keeps its signatures, one file per
// name, in "Identities/<id>/Signatures/" and its taglines in
// "Identities/<id>/Taglines".
//
// "Identities/Index":
//   line 1  the last issued id
//   then    per identity, TAB-separated: id, name, address, organisation,
//           default signature, reply-to, then "F" flags, "M" sent-mail
//           group id, "N" sent-news group id, "H" host name, "K" GnuPG user
//           id; the seven texts through escapeField
//   last    "end"
class Identity
{
public:
    enum Flag { Primary = 1, AppendTagline = 2, NoSignatureSeparator = 4 };

    // Joins the list; with id 0 it takes the next id and the list is
    // written at once. A second primary loses flag 1 after a warning.
    Identity(const QString &name, const QString &address, const QString &organisation,
             const QString &defaultSignature, const QString &replyTo, int flags, int sentMail,
             int sentNews, const QString &hostName, const QString &gnupgUserId, int id);
    // A nameless identity with that id.
    explicit Identity(int id);
    // Leaves the list; when it was primary the first remaining identity
    // becomes primary. Deletes no file.
    ~Identity();
    Identity(const Identity &) = delete;
    Identity &operator=(const Identity &) = delete;

    static QList<Identity *> identities();
    static Identity *primary();
    // Deletes every identity and forgets the last issued id (a reload
    // reads it again; tests start afresh).
    static void clearAll();

    int id() const { return m_id; }
    QString name() const { return m_name; }
    QString address() const { return m_address; }
    QString organisation() const { return m_organisation; }
    QString defaultSignature() const { return m_defaultSignature; }
    QString replyTo() const { return m_replyTo; }
    QString hostName() const { return m_hostName; }
    QString gnupgUserId() const { return m_gnupgUserId; }
    int flags() const { return m_flags; }
    bool isPrimary() const { return (m_flags & Primary) != 0; }
    bool appendsTagline() const { return (m_flags & AppendTagline) != 0; }
    bool usesSignatureSeparator() const { return (m_flags & NoSignatureSeparator) == 0; }
    int sentMailId() const { return m_sentMail; }
    int sentNewsId() const { return m_sentNews; }

    // Text setters; each marks the list changed.
    void setName(const QString &name);
    void setAddress(const QString &address);
    void setOrganisation(const QString &organisation);
    // False for a name that is not one path component (see
    // isValidSignatureName); nothing changes then.
    bool setDefaultSignature(const QString &name);
    void setReplyTo(const QString &replyTo);
    void setHostName(const QString &hostName);
    void setGnupgUserId(const QString &userId);

    Group *sentMailGroup() const;
    Group *sentNewsGroup() const;
    void setSentMailGroup(const Group *group);
    void setSentNewsGroup(const Group *group);
    void setFlag(int flag, bool on);
    void setPrimary(bool on) { setFlag(Primary, on); }
    void setAppendTagline(bool on);
    void setUseSignatureSeparator(bool on);

    QString fromAddress() const;
    static bool isValidFromAddress(const QString &name, const QString &address);
    static QStringList fromAddresses(bool withEmpty);

    static Identity *find(int id);
    static Identity *findByAddress(const QString &address);
    static Identity *findByFromAddress(const QString &text);
    static bool isOwnAddress(const QString &address);
    static Identity *findInAddressList(const QString &header);
    static bool containsOwnAddress(const QString &header);
    static QString removeOwnAddresses(const QString &header);

    // A signature name is one file name inside the identity's signature
    // folder: not empty, no "/", no NUL, not "." or "..".
    static bool isValidSignatureName(const QString &name);
    // The path of a signature file; empty when the name is not valid or the
    // folder cannot be made.
    QString signatureFile(const QString &name) const;
    // Empty name: the default signature.
    QString signature(const QString &name = QString()) const;
    bool writeSignature(const QString &name, const QString &text);
    bool deleteSignature(const QString &name);
    QStringList signatureNames() const;
    QString randomSignature() const;

    QString taglinesFile() const;
    QString taglines() const;
    bool writeTaglines(const QString &text);
    QString randomTagline() const;

    // Writes "Identities/Index" when the list changed (always with force)
    // and clears the changed mark; false when the write failed.
    static bool saveAll(bool force = false);
    static bool loadAll(bool fromBackup);
    static bool changed();
    static void markChanged();
    static int lastIssuedId();

private:
    void join(bool saveNow);

    QString m_name;
    QString m_address;
    QString m_organisation;
    QString m_defaultSignature;
    QString m_replyTo;
    QString m_hostName;
    QString m_gnupgUserId;
    int m_id = 0;
    int m_flags = 0;
    int m_sentMail = 0;
    int m_sentNews = 0;
};
