// What video control uses of the rest of the player: the menus' audio
// stream and message display list, the information screen, the remote
// task's background colour, the flattened program contexts and the
// settings files.
#pragma once

#include "demo.h"
#include "menu_audio.h"
#include "menu_flatten.h"
#include "menus.h"
#include "remote.h"
#include "saveconfiguration.h"
#include "settings_files.h"
#include "video.h"
