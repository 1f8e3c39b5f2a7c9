#pragma once

#include <QString>

// Where a real-mail corpus fetched by scripts/fetch-corpora.sh lies: the
// folder `name` under QUILLOMAR_CORPUS_DIR.
struct CorpusFolder
{
    QString path; // the corpus, complete; empty when it cannot be used
    // Why it cannot be used: what the fetch reported (it leaves its words in
    // "<name>.missing"), or that it was never fetched there.
    QString problem;
    // QUILLOMAR_CORPUS_DIR is not set: the run did not ask for the corpora.
    bool notRequested = false;
};

CorpusFolder corpusFolder(const QString &name);

// In a test function: skips when the corpora were not asked for, fails with
// the fetch's own words when the corpus is missing, else sets `folder`.
#define QUILLOMAR_REQUIRE_CORPUS(name, folder) \
    do { \
        const CorpusFolder corpus_ = corpusFolder(name); \
        if (corpus_.notRequested) \
            QSKIP(qPrintable(corpus_.problem)); \
        if (corpus_.path.isEmpty()) \
            QFAIL(qPrintable(corpus_.problem)); \
        folder = corpus_.path; \
    } while (false)
