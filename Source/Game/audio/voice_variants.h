#pragma once
// Probes the voice sounds of every language once at start-up.
void registerVoiceVariants();
