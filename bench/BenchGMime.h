#pragma once
// GMime for the benchmarks that compare with it, when it was found at build
// time (QUILLOMAR_HAVE_GMIME).
#ifdef QUILLOMAR_HAVE_GMIME
// GLib names struct members "signals", which Qt defines as a keyword.
#    pragma push_macro("signals")
#    undef signals
#    include <gmime/gmime.h>
#    pragma pop_macro("signals")
#endif
