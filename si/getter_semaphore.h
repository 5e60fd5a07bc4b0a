// Names of the getters' one-shot semaphores.
#pragma once

#include <cstddef>

// The board keeps one semaphore per name, whoever creates it: a getter's
// semaphore name gets the process and a call number after `name`, or two
// calls at once would share (and delete) one semaphore.
void GetterSemaphoreName(const char* name, char* out, std::size_t size);
