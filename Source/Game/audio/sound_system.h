// The sound system the core system owns: one OpenAL device and context. The
// frame step updates it every active frame; activation pauses and resumes it.
#pragma once

#include <cstdint>

class Camera;

class SoundSystem {
public:
    // Opens the default device; without one the program runs silent.
    SoundSystem();
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Per-frame voice management (called while the application is active).
    void update();
    void pauseAll();
    void resumeAll();
    void setSoundOn(bool on);
    // Closes the context and the device; later calls do nothing.
    void shutdown();

    bool hasDevice() const { return device != nullptr; }
    bool isPaused() const { return paused != 0; }
    uint32_t updateCount() const { return updates; }

    uint8_t soundOn = 1;  // written to the preferences file

private:
    void* device = nullptr;   // ALCdevice
    void* context = nullptr;  // ALCcontext
    uint8_t paused = 0;
    uint32_t updates = 0;
};
