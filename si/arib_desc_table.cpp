// The ARIB descriptor kinds by tag: one line per kind, its header included
// above the table.
#include "arib_descriptor_parse.h"

namespace arib {

const DescriptorKind kDescriptorKinds[] = {
    // ARIB_DESCRIPTOR(0x48, Service),
    DescriptorKind{0, nullptr, nullptr, nullptr},  // end of the table
};

}  // namespace arib
