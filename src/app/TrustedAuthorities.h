#pragma once

#include <QList>
#include <QSslCertificate>

// Certificate authorities the user trusts beside the system's, given the
// way every OpenSSL program takes them, so that a server whose certificate
// comes from a private authority (a company's, a test setup's) can be used
// without touching the system's store:
//   - SSL_CERT_FILE names a file of PEM certificates;
//   - SSL_CERT_DIR names one or more directories (separated by ':') whose
//     certificates are named by their subject hash, "HASH.N", as
//     "openssl rehash" makes them; other files there are ignored, as
//     OpenSSL ignores them.
// They add to the system's authorities and never replace them, and they
// change nothing else: the host name is still checked, and no certificate
// error is ever ignored. A variable that names nothing readable adds
// nothing.
//
// The variables are read again whenever their values change, so a process
// that sets them after start-up is served; the files are read once per
// value, not for every connection.
QList<QSslCertificate> environmentAuthorities();
