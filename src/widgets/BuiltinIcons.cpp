#include "widgets/BuiltinIcons.h"

// Colours: transparent, black, four greys from dark to light, white. The
// padlock's body fades from white at the top to grey at the bottom, with a
// dark keyhole and a black bottom row.
const char *const lockedXpm[] = {
        "18 18 8 1",          "  c None",           ". c #000000",        "a c #333333",
        "b c #777777",        "c c #999999",        "d c #bbbbbb",        "e c #dddddd",
        "f c #ffffff",        "                  ", "                  ", "                  ",
        "                  ", "                  ", "                  ", "                  ",
        "                  ", "            ....  ", "           .b  b. ", "           .c  c. ",
        "         .........", "         .fffffff.", "         .eeaaaee.", "         .dddaddd.",
        "         .cccaccc.", "         .bbbbbbb.", "         .........",
};

// The white edge keeps the black bar visible over dark icons.
const char *const slashXpm[] = {
        "16 18 3 1",        "  c None",         ". c #000000",      "x c #ffffff",
        "                ", "           xx...", "          xx...x", "         xx...xx",
        "        xx...xx ", "        xx...xx ", "       xx...xx  ", "      xx...xx   ",
        "     xx...xx    ", "    xx...xx     ", "   xx...xx      ", "  xx...xx       ",
        " xx...xx        ", " xx...xx        ", "xx...xx         ", "x...xx          ",
        "...xx           ", "                ",
};
