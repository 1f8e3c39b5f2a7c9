#pragma once

// Gives the spelling checker the viewer's URL detection, so that words
// inside URLs and mail addresses are never reported. Start-up runs it.
void installSpellCheckUrlFinder();
