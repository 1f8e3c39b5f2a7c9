#include "protocols/pop3/POPFetcher.h"

bool POPFetcher::fetchMessage(Group *, int, const QString &)
{
    return false;
}
