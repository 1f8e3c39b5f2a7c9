#include "composer/Spell.h"

bool Spell::saveUserWords()
{
    return true;
}
