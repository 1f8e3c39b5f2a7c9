#include "contacts/LDAPSession.h"

#include "app/TemporaryFiles.h"
#include "app/TextUtils.h"
#include "app/TrustedAuthorities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <ldap.h>

#include <memory>
#include <vector>

namespace {
// The authorities the user names in SSL_CERT_FILE and SSL_CERT_DIR, which
// every other connection of the program trusts beside the system's: libldap
// takes one file, so they go with the library's own default file (the
// system's bundle) into one of ours. Empty, with no error, when the user
// names none and the library's defaults serve as they are. Written again
// only when the set changes or the file is gone; removed when the program
// ends.
QString trustBundlePath(QString *error)
{
    const QList<QSslCertificate> extra = environmentAuthorities();
    if (extra.isEmpty())
        return QString();
    QByteArray pem;
    char *defaultFile = nullptr;
    if (ldap_get_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, &defaultFile) == LDAP_OPT_SUCCESS
        && defaultFile) {
        QFile system(QFile::decodeName(defaultFile));
        ldap_memfree(defaultFile);
        if (system.open(QIODevice::ReadOnly))
            pem = system.readAll() + '\n';
    }
    if (pem.isEmpty()) {
        // No default file: the system's authorities as Qt finds them.
        static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        for (const QSslCertificate &certificate : system)
            pem += certificate.toPem();
    }
    for (const QSslCertificate &certificate : extra)
        pem += certificate.toPem();

    static std::unique_ptr<QTemporaryFile> file;
    static QByteArray written;
    // In the program's private folder, which the quit removes and the next
    // start too, after a run that was killed in the middle of a search.
    const QString directory = openedFilesDirectory();
    if (directory.isEmpty()) {
        *error = QObject::tr("cannot write the trusted authorities for the directory: no "
                             "private folder for them in %1")
                         .arg(temporaryBaseDirectory());
        return QString();
    }
    if (file && !QFileInfo::exists(file->fileName()))
        file.reset();
    if (file && pem == written)
        return file->fileName();
    auto fresh = std::make_unique<QTemporaryFile>(directory
                                                  + QStringLiteral("/quillomar-ldap-ca-XXXXXX.pem"));
    if (!fresh->open() || fresh->write(pem) != pem.size() || !fresh->flush()) {
        *error = QObject::tr("cannot write the trusted authorities for the directory: %1")
                         .arg(fresh->errorString());
        return QString();
    }
    file = std::move(fresh);
    written = pem;
    return file->fileName();
}
} // namespace

LDAPSession::LDAPSession(QObject *parent) : QObject(parent) {}

LDAPSession::~LDAPSession()
{
    abandon();
    if (m_handle)
        ldap_unbind_ext_s(m_handle, nullptr, nullptr);
}

QString LDAPSession::escapeFilterValue(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'*': escaped += QLatin1String("\\2a"); break;
        case u'(': escaped += QLatin1String("\\28"); break;
        case u')': escaped += QLatin1String("\\29"); break;
        case u'\\': escaped += QLatin1String("\\5c"); break;
        case 0: escaped += QLatin1String("\\00"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

bool LDAPSession::wantsTlsAtConnect(const QString &server, int port)
{
    const QString text = server.trimmed();
    if (text.startsWith(QLatin1String("ldaps://"), Qt::CaseInsensitive))
        return true;
    if (text.startsWith(QLatin1String("ldap://"), Qt::CaseInsensitive))
        return false;
    return port == TlsPort;
}

QString LDAPSession::uri(const QString &server, int port)
{
    QString host = server.trimmed();
    const bool tls = wantsTlsAtConnect(host, port);
    const qsizetype scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        host = host.mid(scheme + 3);
    // Only the host of an address typed whole: the port comes from its
    // own field, and a path or filter after it is no business of ours.
    host = host.section(u'/', 0, 0);
    if (host.contains(u':') && !host.startsWith(u'[')) {
        // An IPv6 address needs brackets in an address, a host name with
        // a port typed into it keeps only the name.
        if (host.count(u':') > 1)
            host = u'[' + host + u']';
        else
            host = host.section(u':', 0, 0);
    }
    QString text = (tls ? QStringLiteral("ldaps://") : QStringLiteral("ldap://"))
            + QString::fromLatin1(QUrl::toPercentEncoding(host, "[]:"));
    if (port > 0 && port <= 65535)
        text += u':' + QString::number(port);
    return text;
}

QString LDAPSession::libraryError(int code) const
{
    QString text = QString::fromUtf8(ldap_err2string(code));
    char *diagnostic = nullptr;
    if (m_handle && ldap_get_option(m_handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic)
                    == LDAP_OPT_SUCCESS
        && diagnostic) {
        const QString extra = QString::fromUtf8(diagnostic).trimmed();
        ldap_memfree(diagnostic);
        // GnuTLS failures reach libldap without a text of their own.
        if (!extra.isEmpty() && extra != text && extra != QLatin1String("(unknown error code)"))
            text += QStringLiteral(" (") + extra + u')';
    }
    return text;
}

QString LDAPSession::connectionError(int code, bool tlsAtConnect) const
{
    // With TLS from the first byte the library says the same for a closed
    // port and a failed handshake.
    if (tlsAtConnect && (code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR))
        return tr("%1 (or its certificate is not trusted for this host name)")
                .arg(libraryError(code));
    return libraryError(code);
}

bool LDAPSession::connectToServer()
{
    m_error.clear();
    if (!user.isEmpty() && password.isEmpty()) {
        m_error = tr("a user name needs its password, or the server would let anyone in "
                     "unchecked; leave both empty to search anonymously");
        return false;
    }
    if (m_handle) {
        ldap_unbind_ext_s(m_handle, nullptr, nullptr);
        m_handle = nullptr;
    }
    QString bundleError;
    const QString bundle = trustBundlePath(&bundleError);
    if (!bundleError.isEmpty()) {
        m_error = bundleError;
        return false;
    }
    const bool tlsAtConnect = wantsTlsAtConnect(server, port);
    int rc = ldap_initialize(&m_handle, uri(server, port).toUtf8().constData());
    if (rc != LDAP_SUCCESS || !m_handle) {
        m_error = QString::fromUtf8(ldap_err2string(rc));
        m_handle = nullptr;
        return false;
    }
    const int version = LDAP_VERSION3;
    timeval timeout{TimeoutSeconds, 0};
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    const int newContext = 0;
    const int sizeLimit = SizeLimit;
    const QByteArray bundleName = QFile::encodeName(bundle);
    struct Option
    {
        int option;
        const void *value;
    };
    const Option options[] = {
        {LDAP_OPT_PROTOCOL_VERSION, &version},
        {LDAP_OPT_REFERRALS, LDAP_OPT_OFF},
        {LDAP_OPT_NETWORK_TIMEOUT, &timeout},
        {LDAP_OPT_TIMEOUT, &timeout},
        {LDAP_OPT_SIZELIMIT, &sizeLimit},
        {LDAP_OPT_X_TLS_REQUIRE_CERT, &demand},
        // Without a bundle of ours, the library's default file stays.
        {bundle.isEmpty() ? LDAP_OPT_X_TLS_REQUIRE_CERT : LDAP_OPT_X_TLS_CACERTFILE,
         bundle.isEmpty() ? static_cast<const void *>(&demand) : bundleName.constData()},
        // A context of this connection's own, so that the settings above
        // take effect and no other user of the library changes them.
        {LDAP_OPT_X_TLS_NEWCTX, &newContext},
    };
    for (const Option &option : options) {
        rc = ldap_set_option(m_handle, option.option, option.value);
        if (rc != LDAP_OPT_SUCCESS) {
            m_error = libraryError(rc);
            return false;
        }
    }

    if (tlsAtConnect) {
        rc = ldap_connect(m_handle);
        if (rc != LDAP_SUCCESS) {
            m_error = connectionError(rc, true);
            return false;
        }
    } else {
        rc = ldap_start_tls_s(m_handle, nullptr, nullptr);
        // A positive code is the server's refusal of StartTLS, with the
        // connection still usable in clear; a negative one is the
        // library's (no connection, a certificate that does not verify),
        // and is never taken as a reason to go on without TLS.
        if (rc < 0 || (rc != LDAP_SUCCESS && !password.isEmpty())) {
            m_error = libraryError(rc);
            if (rc == LDAP_CONNECT_ERROR)
                m_error = tr("the server's certificate is not trusted or not made out for this "
                             "host name (%1)")
                                  .arg(m_error);
            else if (rc > 0)
                m_error = tr("the server does not offer StartTLS (%1), and the password is "
                             "never sent without encryption")
                                  .arg(m_error);
            return false;
        }
    }

    // Empty name and password: an anonymous bind.
    QByteArray secret = password.toUtf8();
    berval credentials{static_cast<ber_len_t>(secret.size()), secret.data()};
    rc = ldap_sasl_bind_s(m_handle, user.toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials,
                          nullptr, nullptr, nullptr);
    secret.fill('\0');
    if (rc != LDAP_SUCCESS) {
        m_error = rc < 0 ? connectionError(rc, tlsAtConnect) : libraryError(rc);
        return false;
    }
    // The library reads an answer whole before it hands it over: one
    // announcing more than this is refused before anything of it is held.
    Sockbuf *buffer = nullptr;
    ber_len_t maxIncoming = ber_len_t(MaxMessageBytes);
    if (ldap_get_option(m_handle, LDAP_OPT_SOCKBUF, &buffer) != LDAP_OPT_SUCCESS || !buffer
        || ber_sockbuf_ctrl(buffer, LBER_SB_OPT_SET_MAX_INCOMING, &maxIncoming) != 1) {
        m_error = libraryError(LDAP_LOCAL_ERROR);
        return false;
    }
    // From here on the answers are read when they have arrived, so that a
    // server that stops in the middle of one cannot block the reader.
    int descriptor = -1;
    if (ldap_get_option(m_handle, LDAP_OPT_DESC, &descriptor) == LDAP_OPT_SUCCESS
        && descriptor >= 0)
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    return true;
}

bool LDAPSession::startSearch(const QString &base, const QString &filter,
                              const QStringList &attributes)
{
    m_error.clear();
    m_result.clear();
    m_entries = 0;
    m_bytes = 0;
    m_truncated = false;
    if (!m_handle) {
        m_error = QString::fromUtf8(ldap_err2string(LDAP_SERVER_DOWN));
        return false;
    }
    std::vector<QByteArray> names;
    names.reserve(attributes.size());
    for (const QString &name : attributes)
        names.push_back(name.toUtf8());
    std::vector<char *> list;
    for (QByteArray &name : names)
        list.push_back(name.data());
    list.push_back(nullptr);
    timeval limit{TimeoutSeconds, 0};
    const int rc = ldap_search_ext(m_handle, base.toUtf8().constData(), LDAP_SCOPE_SUBTREE,
                                   filter.toUtf8().constData(), list.data(), 0, nullptr, nullptr,
                                   &limit, SizeLimit, &m_messageId);
    if (rc != LDAP_SUCCESS) {
        m_messageId = -1;
        m_error = libraryError(rc);
        return false;
    }
    int descriptor = -1;
    ldap_get_option(m_handle, LDAP_OPT_DESC, &descriptor);
    if (descriptor >= 0) {
        m_notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LDAPSession::poll);
    }
    // The server's own time limit may be ignored; this one, counted from
    // the last answer, is not. Answers only note their time: restarting the
    // timer for each of a thousand entries costs more than the search.
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    // A coarse timer may fire 5% early: the limit is the limit.
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        const qint64 left = TimeoutSeconds * 1000 - m_sinceAnswer.elapsed();
        if (left > 0) {
            m_deadline->start(int(left));
            return;
        }
        abandon();
        finish(false, QString::fromUtf8(ldap_err2string(LDAP_TIMEOUT)));
    });
    m_sinceAnswer.start();
    m_deadline->start(TimeoutSeconds * 1000);
    // Answers already read with the request's own traffic are not seen by
    // the notifier.
    QTimer::singleShot(0, this, &LDAPSession::poll);
    return true;
}

void LDAPSession::poll()
{
    while (m_messageId >= 0) {
        LDAPMessage *chain = nullptr;
        timeval now{0, 0};
        errno = 0;
        const int type = ldap_result(m_handle, m_messageId, LDAP_MSG_RECEIVED, &now, &chain);
        const int systemError = errno;
        if (type == 0)
            return;
        if (type < 0) {
            int code = LDAP_SERVER_DOWN;
            ldap_get_option(m_handle, LDAP_OPT_RESULT_CODE, &code);
            m_messageId = -1;
            // The reader refuses an answer above the bound with ERANGE and
            // drops the connection.
            finish(false, systemError == ERANGE
                                  ? tr("the directory sent an answer larger than %1; the search "
                                       "was stopped")
                                            .arg(formatSize(quint64(MaxMessageBytes)))
                                  : libraryError(code));
            return;
        }
        for (LDAPMessage *message = ldap_first_message(m_handle, chain); message;
             message = ldap_next_message(m_handle, message)) {
            const int kind = ldap_msgtype(message);
            if (kind == LDAP_RES_SEARCH_ENTRY) {
                // Counted as received: a server that repeats one name
                // still reaches the limit.
                if (m_entries >= SizeLimit) {
                    // A server that ignores the limit is cut off here.
                    m_truncated = true;
                    continue;
                }
                ++m_entries;
                if (!readEntry(message)) {
                    ldap_msgfree(chain);
                    abandon();
                    finish(false, m_error);
                    return;
                }
            } else if (kind == LDAP_RES_SEARCH_RESULT) {
                int code = LDAP_OTHER;
                char *diagnostic = nullptr;
                ldap_parse_result(m_handle, message, &code, nullptr, &diagnostic, nullptr,
                                  nullptr, 0);
                QString text = QString::fromUtf8(ldap_err2string(code));
                if (diagnostic) {
                    const QString extra = QString::fromUtf8(diagnostic).trimmed();
                    if (!extra.isEmpty())
                        text += QStringLiteral(" (") + extra + u')';
                    ldap_memfree(diagnostic);
                }
                m_messageId = -1;
                if (code == LDAP_SIZELIMIT_EXCEEDED || code == LDAP_ADMINLIMIT_EXCEEDED)
                    m_truncated = true;
                const bool ok = code == LDAP_SUCCESS || m_truncated;
                ldap_msgfree(chain);
                finish(ok, ok ? QString() : text);
                return;
            }
            // References are not followed: referrals are off.
        }
        ldap_msgfree(chain);
        if (m_truncated) {
            abandon();
            finish(true);
            return;
        }
        // The server is answering: its silence is what counts.
        m_sinceAnswer.start();
    }
}

bool LDAPSession::readEntry(LDAPMessage *message)
{
    const auto refuse = [this](const QString &text) {
        m_error = text + tr("; the search was stopped");
        return false;
    };
    // The name first, then each attribute with its values, read in one
    // pass: asking for an attribute by its name searches the entry from
    // the start, and an entry of thousands of names cost their square.
    BerElement *position = nullptr;
    berval dn{0, nullptr};
    if (ldap_get_dn_ber(m_handle, message, &position, &dn) != LDAP_SUCCESS) {
        if (position)
            ber_free(position, 0);
        return refuse(tr("the directory sent an entry that cannot be read"));
    }
    const std::unique_ptr<BerElement, void (*)(BerElement *)> guard(
            position, [](BerElement *ber) { ber_free(ber, 0); });
    LDAPEntry entry;
    int attributes = 0;
    m_bytes += qint64(dn.bv_len);
    for (;;) {
        berval name{0, nullptr};
        berval *values = nullptr;
        if (ldap_get_attribute_ber(m_handle, message, position, &name, &values) != LDAP_SUCCESS)
            return refuse(tr("the directory sent an entry that cannot be read"));
        if (!name.bv_val)
            break;
        const std::unique_ptr<berval, void (*)(berval *)> valuesGuard(
                values, [](berval *list) { ber_memfree(list); });
        if (++attributes > MaxAttributes)
            return refuse(tr("the directory sent an entry with more than %1 attributes")
                                  .arg(MaxAttributes));
        m_bytes += qint64(name.bv_len);
        QStringList texts;
        for (berval *value = values; value && value->bv_val; ++value) {
            if (texts.size() >= MaxValues)
                return refuse(tr("the directory sent an attribute with more than %1 values")
                                      .arg(MaxValues));
            if (qint64(value->bv_len) > MaxValueBytes)
                return refuse(tr("the directory sent a value larger than %1")
                                      .arg(formatSize(quint64(MaxValueBytes))));
            m_bytes += qint64(value->bv_len);
            texts.append(QString::fromUtf8(value->bv_val, qsizetype(value->bv_len)));
        }
        if (m_bytes > MaxSearchBytes)
            return refuse(tr("the directory's answers passed %1 in all")
                                  .arg(formatSize(quint64(MaxSearchBytes))));
        entry.insert(QString::fromUtf8(name.bv_val, qsizetype(name.bv_len)).toLower(), texts);
    }
    m_result.insert(QString::fromUtf8(dn.bv_val, qsizetype(dn.bv_len)).toLower(), entry);
    return true;
}

void LDAPSession::abandon()
{
    if (m_messageId >= 0 && m_handle)
        ldap_abandon_ext(m_handle, m_messageId, nullptr, nullptr);
    m_messageId = -1;
}

void LDAPSession::finish(bool ok, const QString &error)
{
    // Either may be the sender of this call.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_deadline) {
        m_deadline->stop();
        m_deadline->deleteLater();
        m_deadline = nullptr;
    }
    m_error = error;
    emit finished(ok);
}
