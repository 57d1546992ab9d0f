// The program's sounds: a WAV file of the program folder played without waiting for it.
// Tests install a hook that records what would have been played.
#pragma once

#include <functional>

#include "shell/StrW.h"

// The alarm sound of the work area, in the program folder.
constexpr const char16_t* SOUND_DING = u"ding.wav";

// The hook gets the full path of the file to play.
using SoundHook = std::function<void(const CStrW& path)>;
// Installs the hook (empty: play for real); answers the previous one.
SoundHook SetSoundHook(SoundHook hook);
// Plays the file of the program folder asynchronously; a missing file plays nothing.
void PlayProgramSound(const CStrW& fileName);
