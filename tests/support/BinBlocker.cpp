/*
 * Waits for the group to add a message, then swaps that message's bin file for a directory until
 * the bin is restored.
 */
#include "support/BinBlocker.h"

#include "store/Group.h"
#include "store/IndexEntry.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

BinBlocker::BinBlocker(Group *group)
{
    m_connection
            = connect(group, qOverload<Group *, int>(&Group::messageAdded), this,
                      [this](Group *target, int article) {
                          const std::optional<IndexEntry> entry = target->findEntry(article, true);
                          // A path already set means the one swap was tried, so later messages
                          // leave the bins alone.
                          if (!m_binPath.isEmpty() || !entry)
                              return;
                          m_binPath = target->binPath(entry->bin);
                          target->closeCachedBin();
                          m_blocked = QFile::rename(m_binPath, m_binPath + QStringLiteral(".aside"))
                                  && QDir().mkdir(m_binPath);
                      });
}

BinBlocker::~BinBlocker()
{
    restore();
}

bool BinBlocker::restore()
{
    disconnect(m_connection);
    // Clearing the path makes a second call, such as the destructor's, a harmless success.
    const QString path = std::exchange(m_binPath, QString());
    if (path.isEmpty())
        return true;
    const QString aside = path + QStringLiteral(".aside");
    if (!QFile::exists(aside))
        return false;
    // The directory must go first, since QFile::rename does not replace an existing target.
    return QDir(path).removeRecursively() && QFile::rename(aside, path);
}
