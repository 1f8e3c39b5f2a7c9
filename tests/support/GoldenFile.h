#pragma once

#include <QByteArray>
#include <QString>

// One golden-file case: the folder tests/<subsystem>/data/<topic>/<case>
// holds case.input (what the test writes through the code) and
// case.expected (the exact bytes that must land on disk, written by hand
// from the file's layout). A test compares what the code wrote with
// case.expected; on a mismatch the written bytes are kept as case.actual
// beside it, so the two can be compared with a hex dump.
class GoldenCase
{
public:
    // topic is relative to tests/, for example "store/data/bin-records".
    GoldenCase(const QString &topic, const QString &name);

    QString directory() const { return m_directory; }
    QByteArray input() const;
    QByteArray expected() const;

    // Empty when actual equals case.expected (a stale case.actual is then
    // removed); else a description that names the first differing offset,
    // both sizes and the bytes around the difference, after actual was
    // written to case.actual.
    QString mismatch(const QByteArray &actual) const;

private:
    QString m_directory;
};

// Fails the running test with the description when actual differs from the
// case's expected bytes.
#define QUILLOMAR_COMPARE_GOLDEN(goldenCase, actual) \
    do { \
        const QString goldenWhy = (goldenCase).mismatch(actual); \
        QVERIFY2(goldenWhy.isEmpty(), qPrintable(goldenWhy)); \
    } while (false)
