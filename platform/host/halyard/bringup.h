// What a program says when the graphics driver will not come up: the
// library's first call on a host without a loaded board would otherwise
// end in an assertion deep inside it.
#pragma once

namespace halyard {

// Prints why the bring-up failed, from its errno, to standard error as
// "PROGRAM: ...": ENOENT means no board is loaded.
void SayWhyBringUpFailed(const char* program, int error);

}  // namespace halyard
