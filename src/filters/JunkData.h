#pragma once

// Loads the junk filter's senders and the classifier's state.
bool loadJunkData();
// Writes them when they changed.
bool saveJunkData(bool force);

class Message;

// Teaches the adaptive classifier the message as junk or as good.
void trainJunk(Message &message, bool asJunk);
