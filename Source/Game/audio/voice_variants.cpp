#include "audio/voice_variants.h"

// The voice cue table comes with the audio subsystem; there is nothing to probe yet.
void registerVoiceVariants() {}
