#pragma once

// Pictures compiled into the program, so they exist even when the icon
// directory is missing. XPM data as QPixmap's XPM constructor reads it.

// 18 x 18: a small padlock in the lower-right corner, laid over other icons
// to mark locked messages.
extern const char *const lockedXpm[];
// 16 x 18: a diagonal bar edged in white, laid over an icon to strike it out.
extern const char *const slashXpm[];
