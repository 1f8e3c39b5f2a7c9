#include "filters/JunkClassifier.h"

namespace {

JunkClassifier &current()
{
    static JunkClassifier classifier;
    return classifier;
}

} // namespace

void setJunkClassifier(const JunkClassifier &classifier)
{
    current() = classifier;
}

const JunkClassifier &junkClassifier()
{
    return current();
}

int junkScore(const Message &message)
{
    return current().score ? current().score(message) : 0;
}

void trainJunk(const Message &message, bool asJunk)
{
    if (current().train)
        current().train(message, asJunk);
}

void untrainJunk(const Message &message, bool asJunk)
{
    if (current().untrain)
        current().untrain(message, asJunk);
}
