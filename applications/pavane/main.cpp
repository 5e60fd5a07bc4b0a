// halyardd, the player: takes no arguments.
#include "startup.h"

int main(int, char**) { return RavelinPavaneMain(); }
