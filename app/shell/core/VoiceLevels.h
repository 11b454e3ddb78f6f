// The client's own output level of each playing page: the live view, local playback and remote
// playback each keep theirs under their own key. A volume slider starts at its page's level, full
// when none is stored; the desktop's volume read at launch ("SystemVoiceNumber") is never used
// here, since the output level multiplies with it (a slider starting there would be heard squared).
#pragma once

#include "platform/user_defaults.h"

namespace zo::shell {

inline constexpr const char* kLiveShowVoiceNumber = "LiveShowVoiceNumber";
inline constexpr const char* kLocalPlayVoiceNumber = "LocalPlayVoiceNumber";
inline constexpr const char* kOnlinePlayVoiceNumber = "OnlinePlayVoiceNumber";

// The stored level, 0…1 (clamped); 1 when missing or not a number.
float storedVoiceLevel(const zo::UserDefaults& defaults, const char* key);
// Stores a level, clamped to 0…1.
void storeVoiceLevel(zo::UserDefaults& defaults, const char* key, float level);

}  // namespace zo::shell
