#include "audio/music.h"

// No music data is installed yet: every cue gives none.
Sound* createMusic(uint32_t, bool) { return nullptr; }
