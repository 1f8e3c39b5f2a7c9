/*
 * Turns the classifier into one byte block and back, touching no file itself. Writing goes from
 * the token map through a sorted list of pointers into a stream; reading resets the classifier
 * passed in and fills it field by field, checking the stream after each step. Both directions must
 * keep the same field order and stream version. The dirty flag and the ignored header names are
 * neither stored nor changed, so the caller looks after them.
 */
#include "filters/JunkClassifierFile.h"

#include "filters/JunkClassifier.h"

#include <QBuffer>
#include <QDataStream>

#include <algorithm>
#include <vector>

QByteArray junkClassifierBytes(const JunkClassifier &classifier)
{
    const JunkClassifier::TokenMap &map = classifier.tokens();
    std::vector<const JunkClassifier::TokenMap::value_type *> records;
    records.reserve(map.size());
    qsizetype textBytes = 0;
    for (const auto &entry : map) {
        records.push_back(&entry);
        textBytes += entry.first.size() * 2;
    }
    // The hash map has no fixed order; sorting makes equal contents give equal bytes.
    std::sort(records.begin(), records.end(),
              [](const auto *a, const auto *b) { return a->first < b->first; });

    QByteArray bytes;
    // Room for the 32 bytes up to the records, then per record 4 for the string length and 12 for
    // three integers, plus the text: "cheap" takes 16 + 10 = 26.
    bytes.reserve(32 + qsizetype(records.size()) * 16 + textBytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_4_8);
    out << quint32(2);
    for (int c = 0; c < JunkClassifier::CounterCount; ++c)
        out << classifier.counter(JunkClassifier::Counter(c));
    out << quint32(records.size());
    for (const auto *record : records)
        out << record->first << record->second.good << record->second.junk << record->second.day;
    buffer.close();
    return bytes;
}

JunkFileState readJunkClassifier(const QByteArray &bytes, JunkClassifier &classifier)
{
    classifier.tokens().clear();
    for (int c = 0; c < JunkClassifier::CounterCount; ++c)
        classifier.setCounter(JunkClassifier::Counter(c), 0);

    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_8);
    quint32 version = 0;
    in >> version;
    // Refused before setVersion, so the classifier keeps its previous version number, with zero
    // counters and no tokens.
    if (in.status() != QDataStream::Ok || version > 2)
        return JunkFileState::Damaged;
    classifier.setVersion(version);
    for (int c = 0; c < JunkClassifier::CounterCount; ++c) {
        quint32 value = 0;
        in >> value;
        if (in.status() != QDataStream::Ok)
            return JunkFileState::Damaged;
        classifier.setCounter(JunkClassifier::Counter(c), value);
    }
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return JunkFileState::Damaged;

    // The count comes from the file: it may be damaged, so it bounds the
    // loop but never decides how much memory is taken up front.
    const qsizetype smallestRecord = version >= 2 ? 16 : 12;
    JunkClassifier::TokenMap &map = classifier.tokens();
    // A count of 4,000,000,000 in a version 2 block of 1,600 bytes reserves room for only 100
    // tokens.
    map.reserve(size_t(std::min<qsizetype>(count, bytes.size() / smallestRecord)));
    for (quint32 i = 0; i < count; ++i) {
        QString token;
        TokenCounts counts;
        in >> token >> counts.good >> counts.junk;
        if (version >= 2)
            in >> counts.day;
        // Also ends the loop at the first record beyond the data, however large the count is.
        if (in.status() != QDataStream::Ok) {
            map.clear();
            return JunkFileState::Damaged;
        }
        // Should a token occur twice, the later record wins.
        map.insert_or_assign(std::move(token), counts);
    }
    return JunkFileState::Complete;
}
