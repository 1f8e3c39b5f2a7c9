#pragma once

// Loads "MsgIDs" and "MsgIDIndex"; false only after its message.
bool loadMessageIdDatabase();
