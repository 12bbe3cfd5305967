#include "audio/sound_system.h"

#include <AL/al.h>
#include <AL/alc.h>

SoundSystem::SoundSystem() {
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) return;
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx) {
        alcCloseDevice(dev);
        return;
    }
    alcMakeContextCurrent(ctx);
    device = dev;
    context = ctx;
}

SoundSystem::~SoundSystem() { shutdown(); }

void SoundSystem::update() { ++updates; }

void SoundSystem::pauseAll() {
    paused = 1;
    if (context) alcSuspendContext(static_cast<ALCcontext*>(context));
}

void SoundSystem::resumeAll() {
    paused = 0;
    if (context) alcProcessContext(static_cast<ALCcontext*>(context));
}

void SoundSystem::setSoundOn(bool on) {
    soundOn = on ? 1 : 0;
    if (context) alListenerf(AL_GAIN, on ? 1.0f : 0.0f);
}

void SoundSystem::shutdown() {
    if (context) {
        if (alcGetCurrentContext() == static_cast<ALCcontext*>(context)) alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context));
        context = nullptr;
    }
    if (device) {
        alcCloseDevice(static_cast<ALCdevice*>(device));
        device = nullptr;
    }
}
