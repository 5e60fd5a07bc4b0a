// The decoder driver's registry entry "/proc/qv3/Registry/TSD_CON_VCXO":
// the VCXO control word of the transport clock. Reading the entry gives
// one line, "TSD_CON_VCXO: VCXO control word: NNNNN\n", the value in five
// digits at offsets 33 to 37; writing a decimal number sets the value
// (0 to 65535; anything else is refused with EINVAL).
#pragma once

#include <cstdint>

namespace halyard::board::registry {

inline constexpr const char* kVcxoNode = "/proc/qv3/Registry/TSD_CON_VCXO";
inline constexpr std::uint32_t kVcxoCentre = 32768;  // the value at load

// Board-side access for tests: the value, or -1 without a loaded board;
// the number of writes to the entry since load.
int GetVcxo();
int SetVcxo(std::uint32_t value);
int VcxoWrites();

}  // namespace halyard::board::registry
