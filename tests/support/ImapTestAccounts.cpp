#include "support/ImapTestAccounts.h"

#include "store/Group.h"
#include "support/DovecotServer.h"
#include "support/FetcherRecorder.h"

#include <QMap>

#include <algorithm>

QByteArray numberedMessage(const QByteArray &subject)
{
    return "From: sender@example.org\nTo: you@example.org\nMessage-ID: <" + subject
            + "@example.org>\nSubject: " + subject + "\n\nText of " + subject + ".\n";
}

QList<QByteArray> numberedSubjects(const char *prefix, int from, int to)
{
    QList<QByteArray> result;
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

QList<int> liveArticles(Group *group)
{
    QMap<int, int> map;
    if (!group->articlesOfAccount(nullptr, map, true))
        return {};
    return map.keys();
}

AccountSettings imapAccountSettings(const DovecotServer &server, int type, const QString &user,
                                    const QString &password, quint32 flags)
{
    AccountSettings settings;
    settings.name = user;
    settings.type = type;
    settings.host = QStringLiteral("localhost");
    settings.port = server.imapPort();
    settings.user = user;
    settings.password = password;
    settings.flags = flags;
    return settings;
}
