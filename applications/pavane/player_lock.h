// One player per board.
#pragma once

// Takes the board's player lock for this process, for as long as it runs;
// false when another living player holds it. The lock is a kernel mutex
// semaphore, so the board gives it back when the player's process ends,
// however it ends. Without a board (or room for the lock) it answers true
// and start-up says what is wrong.
bool TakePlayerLock();
// Gives it back at the end of a stop in order (an ended player's goes back
// by itself).
void GivePlayerLock();
