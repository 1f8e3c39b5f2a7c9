#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// One GnuPG run: collects what the program writes. Standard output (the
// status lines, or the colon listing) is read as Latin-1, so every byte
// survives and UTF-8 user ids can be restored from it; standard error is
// kept apart for the log only.
class PGPProcess : public QProcess
{
    Q_OBJECT
public:
    explicit PGPProcess(QObject *parent = nullptr);

    // Reads what is still unread and returns the whole collected output.
    QString takeOutput();
    QByteArray takeErrorOutput();

public slots:
    // Appends everything now readable on standard output; a NUL byte ends
    // the chunk.
    void slotReadStdout();
    void slotReadStderr();

private:
    QString m_output;
    QByteArray m_errorOutput;
};
