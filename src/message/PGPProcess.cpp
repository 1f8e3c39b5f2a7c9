/*
 * Both streams accumulate for the object's lifetime: taking output drains the channel first but
 * does not clear the buffer, so a second call returns earlier text again.
 */
#include "message/PGPProcess.h"

PGPProcess::PGPProcess(QObject *parent) : QProcess(parent) { }

void PGPProcess::slotReadStdout()
{
    const QByteArray bytes = readAllStandardOutput();
    // If 10 bytes arrive with a NUL at index 4, 4 characters are appended and the other 6 are
    // dropped.
    m_output += QString::fromLatin1(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
}

void PGPProcess::slotReadStderr()
{
    m_errorOutput += readAllStandardError();
}

QString PGPProcess::takeOutput()
{
    slotReadStdout();
    return m_output;
}

QByteArray PGPProcess::takeErrorOutput()
{
    slotReadStderr();
    return m_errorOutput;
}
