// The installation root of the player's data (fonts, pictures, animations).
#pragma once

extern "C" {

// "/udma/", with the trailing slash. Opened through the host root like every
// fixed path.
const char* Ravelin_getRootDir(void);

}  // extern "C"
