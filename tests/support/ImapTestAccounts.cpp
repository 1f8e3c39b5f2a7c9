/*
 * Builds numbered messages and reads back what arrived, so tests can compare lists of subjects
 * instead of whole texts. numberedSubjects() and sortedSubjects() both sort by bytes, which makes
 * their results directly comparable whatever the order of arrival. The rest looks at account state
 * and fills in settings for a local server.
 */
#include "support/ImapTestAccounts.h"

#include "app/ConfigDirectory.h"
#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"

#include <QFile>
#include <QMap>

#include <algorithm>

QByteArray numberedMessage(const QByteArray &subject)
{
    // The subject also forms the Message-ID, so different subjects give different IDs.
    return "From: sender@example.org\nTo: you@example.org\nMessage-ID: <" + subject
            + "@example.org>\nSubject: " + subject + "\n\nText of " + subject + ".\n";
}

QList<QByteArray> numberedSubjects(const char *prefix, int from, int to)
{
    QList<QByteArray> result;
    // Padding keeps byte order equal to numeric order up to 999: 9 to 11 become 009, 010, 011.
    for (int i = from; i <= to; ++i)
        result.append(prefix + QByteArray::number(i).rightJustified(3, '0'));
    std::sort(result.begin(), result.end());
    return result;
}

QByteArray subjectOf(const QByteArray &text)
{
    const qsizetype start = text.indexOf("Subject: ");
    if (start < 0)
        return QByteArray();
    // The 9 is the length of "Subject: ". For "Subject: m007" at offset 0 the newline is at 13,
    // leaving 4 bytes.
    return text.mid(start + 9, text.indexOf('\n', start) - start - 9);
}

QList<QByteArray> sortedSubjects(Group *group)
{
    QList<QByteArray> result;
    for (const QByteArray &text : groupMessageTexts(group))
        result.append(subjectOf(text));
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<quint32> lastUidOnDisk(const QString &name)
{
    QFile catalogue(configPathOrEmpty(QStringLiteral("Accounts/Index"), false));
    if (!catalogue.open(QIODevice::ReadOnly))
        return std::nullopt;
    // name, host, user, password, then the tagged fields ("L" the last UID).
    const QByteArray start = name.toUtf8() + '\t';
    // The tab ending start keeps "ann" from matching an account called "anna".
    for (const QByteArray &line : catalogue.readAll().split('\n')) {
        if (!line.startsWith(start))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // Starts past the four untagged fields, so a user or password beginning with L is not
        // taken for the tag; "L42" yields 42.
        for (qsizetype i = 4; i < fields.size(); ++i) {
            bool ok = false;
            const quint32 uid = fields.at(i).mid(1).toUInt(&ok);
            if (fields.at(i).startsWith('L') && ok)
                return uid;
        }
    }
    return std::nullopt;
}

QList<int> liveArticles(Group *group)
{
    QMap<int, int> map;
    if (!group->articlesOfAccount(nullptr, map, true))
        return {};
    // A QMap returns its keys in ascending order, without duplicates.
    return map.keys();
}

AccountSettings imapAccountSettings(const DovecotServer &server, int type, const QString &user,
                                    const QString &password, quint32 flags)
{
    AccountSettings settings;
    // The account is named after its user, so the user name is also what lastUidOnDisk() would
    // look for.
    settings.name = user;
    settings.type = type;
    settings.host = QStringLiteral("localhost");
    settings.port = server.imapPort();
    settings.user = user;
    settings.password = password;
    settings.flags = flags;
    return settings;
}
