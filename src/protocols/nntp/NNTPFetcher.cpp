#include "protocols/nntp/NNTPFetcher.h"

bool NNTPFetcher::fetchArticle(Group *, quint32, int)
{
    return false;
}
