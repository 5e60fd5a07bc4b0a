#include "install_root.h"

extern "C" const char* Ravelin_getRootDir(void) { return "/udma/"; }
