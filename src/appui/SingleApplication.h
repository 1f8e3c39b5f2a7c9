#pragma once

#include <QApplication>

#include <memory>

class QLocalServer;
class QLockFile;

// One running instance per user and key. The first instance listens on a
// local socket named from the key and the user id, in the instance folder
// (instanceDirectory), guarded by a lock file; a later start hands its
// message over with sendMessage and ends. Both sides check that the other
// end of the connection runs under the same user id (SO_PEERCRED): a
// command line holds addresses, subjects and file names, and goes to no
// other user's process.
//
// Wire format, client to server: a 4-byte big-endian length and that many
// bytes of UTF-8; the server answers one byte 0x01 once it has taken the
// message, so a client never reports success for a message nobody read.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &key);
    ~SingleApplication() override;

    // Offers the message to a running instance; true when one took it
    // within the time-out (milliseconds).
    bool sendMessage(const QString &message, int timeout = 5000);

    // Starts listening for later starts. False when another live instance
    // holds the key (this process then runs without a listener).
    bool listen(bool activateOnMessage = false);
    bool isListening() const;

    // The socket path used for the key; for tests and diagnostics. Empty
    // when there is no private instance folder.
    QString serverName() const;
    static QString serverNameFor(const QString &key);

    // The folder for the instance's socket and lock files: $XDG_RUNTIME_DIR
    // when the system gives a private one, else fallbackDirectory(), made
    // with mode 0700 when missing. Empty, after a warning, when the
    // fallback is not a folder of this user's (another user made it, or it
    // is a link): the program then neither hands over nor listens.
    static QString instanceDirectory();
    // The fallback's path: this user's own folder in the temporary folder.
    static QString fallbackDirectory();

    void setActivationWindow(QWidget *window);
    QWidget *activationWindow() const;

public slots:
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private:
    void acceptConnections();

    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QWidget *m_activationWindow = nullptr;
    bool m_activateOnMessage = false;
};
