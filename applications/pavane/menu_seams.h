// What the menus call of the rest of the player: display lists, the
// information screen, the remote-control task and message boxes; video
// control's requests; the settings block and the SDI board. Included by
// the menu modules only.
#pragma once

#include <cstdint>

#include "demo.h"
#include "displaylist.h"
#include "genlock.h"
#include "genlock_task.h"
#include "message.h"
#include "remote.h"
#include "saveconfiguration.h"
#include "settings_files.h"
#include "startup.h"
#include "video.h"
