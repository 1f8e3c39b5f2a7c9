#pragma once

#include <functional>

class Message;

// The adaptive junk classifier as the store uses it: score a message, learn
// or forget it as junk or as good. The classifier registers its functions
// here when it starts; until then scores are 0 and training does nothing.
struct JunkClassifier
{
    // The message's junk probability in percent.
    std::function<int(const Message &message)> score;
    std::function<void(const Message &message, bool asJunk)> train;
    std::function<void(const Message &message, bool asJunk)> untrain;
};

void setJunkClassifier(const JunkClassifier &classifier);
const JunkClassifier &junkClassifier();

int junkScore(const Message &message);
void trainJunk(const Message &message, bool asJunk);
void untrainJunk(const Message &message, bool asJunk);
