/*
 * Reads a case's files and compares bytes with the expected ones. mismatch() also manages
 * case.actual: a match deletes it and a difference rewrites it, so it reflects the latest
 * comparison that got as far as comparing bytes.
 */
#include "support/GoldenFile.h"

#include "support/TestFiles.h"

#include <QFile>

#include <algorithm>

namespace {

QString caseFile(const QString &directory, const char *name)
{
    return directory + QLatin1Char('/') + QLatin1String(name);
}

// Up to 16 bytes from offset as hex, for the failure message.
QString bytesAround(const QByteArray &data, qsizetype offset)
{
    // Reached when one side is a prefix of the other and has no byte at the difference.
    if (offset >= data.size())
        return QStringLiteral("(end of data)");
    return QString::fromLatin1(data.mid(offset, 16).toHex(' '));
}

} // namespace

GoldenCase::GoldenCase(const QString &topic, const QString &name)
    : m_directory(QStringLiteral(QUILLOMAR_TEST_DATA "/") + topic + QLatin1Char('/') + name)
{ }

QByteArray GoldenCase::input() const
{
    return readFileBytes(caseFile(m_directory, "case.input"));
}

QByteArray GoldenCase::expected() const
{
    return readFileBytes(caseFile(m_directory, "case.expected"));
}

QString GoldenCase::mismatch(const QByteArray &actual) const
{
    const QString actualPath = caseFile(m_directory, "case.actual");
    const QByteArray expectedBytes = expected();
    // Empty bytes alone may be a case that expects an empty file, so only its absence is reported
    // as missing.
    if (expectedBytes.isEmpty() && !QFile::exists(caseFile(m_directory, "case.expected")))
        return QStringLiteral("%1/case.expected is missing").arg(m_directory);
    if (actual == expectedBytes) {
        QFile::remove(actualPath);
        return {};
    }
    // If one side is a prefix of the other, the offset stops at the shorter size: expected "abcd"
    // against actual "ab" gives offset 2, with 63 64 shown for the expected side and the end of
    // data for the actual one.
    const qsizetype common = std::min(actual.size(), expectedBytes.size());
    qsizetype offset = 0;
    while (offset < common && actual.at(offset) == expectedBytes.at(offset))
        ++offset;
    const bool kept = writeFileBytes(actualPath, actual);
    return QStringLiteral("%1: first difference at offset %2 (0x%3); expected %4 bytes, got %5\n"
                          "  expected from there: %6\n  actual from there:   %7\n  %8")
            .arg(m_directory)
            .arg(offset)
            .arg(QString::number(offset, 16))
            .arg(expectedBytes.size())
            .arg(actual.size())
            .arg(bytesAround(expectedBytes, offset), bytesAround(actual, offset),
                 kept ? QStringLiteral("written to case.actual")
                      : QStringLiteral("case.actual could not be written"));
}
