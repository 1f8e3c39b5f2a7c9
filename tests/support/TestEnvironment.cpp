/*
 * Creates a private folder under /tmp, points the process's environment variables into it, and
 * removes it again in the destructor unless QUILLOMAR_KEEP_TEST_HOME is set to something.
 */
#include "support/TestEnvironment.h"

#include <QDir>

#include <cstdlib>
#include <sys/stat.h>

namespace {
QString g_base;

void setPrivateDir(const char *variable, const QString &path)
{
    // mkpath() applies the usual umask, so the mode is narrowed afterwards to the owner alone, as
    // XDG_RUNTIME_DIR demands.
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    ::setenv(variable, QFile::encodeName(path).constData(), 1);
}
} // namespace

TestEnvironment::TestEnvironment()
{
    // mkdtemp() replaces the X letters in place, so pattern holds the real name afterwards.
    QByteArray pattern("/tmp/q.XXXXXX");
    if (!::mkdtemp(pattern.data()))
        std::abort();
    m_base = QFile::decodeName(pattern);
    g_base = m_base;
    setPrivateDir("HOME", m_base + QStringLiteral("/home"));
    setPrivateDir("XDG_CONFIG_HOME", m_base + QStringLiteral("/home/.config"));
    setPrivateDir("XDG_DATA_HOME", m_base + QStringLiteral("/home/.local/share"));
    setPrivateDir("XDG_CACHE_HOME", m_base + QStringLiteral("/home/.cache"));
    setPrivateDir("XDG_STATE_HOME", m_base + QStringLiteral("/home/.local/state"));
    setPrivateDir("XDG_RUNTIME_DIR", m_base + QStringLiteral("/run"));
    setPrivateDir("TMPDIR", m_base + QStringLiteral("/tmp"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("SESSION_MANAGER");
}

TestEnvironment::~TestEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QUILLOMAR_KEEP_TEST_HOME"))
        QDir(m_base).removeRecursively();
}

QString TestEnvironment::base()
{
    return g_base;
}
