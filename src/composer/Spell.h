#pragma once

// The spelling checker; so far only the saving of the user's words at quit.
class Spell
{
public:
    static bool saveUserWords();
};
