// The ARIB descriptor kinds by tag: one line per kind, its header included
// above the table.
#include "arib_descriptor_parse.h"
#include "arib_descriptors.h"

namespace arib {

const DescriptorKind kDescriptorKinds[] = {
    ARIB_DESCRIPTOR(0x09, ConditionalAccess),
    ARIB_DESCRIPTOR(0x40, NetworkName),
    ARIB_DESCRIPTOR(0x41, ServiceList),
    ARIB_DESCRIPTOR(0x43, SatelliteDeliverySystem),
    ARIB_DESCRIPTOR(0x48, Service),
    ARIB_DESCRIPTOR(0x4D, ShortEvent),
    ARIB_DESCRIPTOR(0x4E, ExtendedEvent),
    ARIB_DESCRIPTOR(0x50, Component),
    ARIB_DESCRIPTOR(0x52, StreamIdentifier),
    ARIB_DESCRIPTOR(0x54, Content),
    ARIB_DESCRIPTOR(0x55, ParentalRating),
    ARIB_DESCRIPTOR(0x58, LocalTimeOffset),
    ARIB_DESCRIPTOR(0x63, PartialTransportStream),
    ARIB_DESCRIPTOR(0xC0, HierarchicalTransmission),
    ARIB_DESCRIPTOR(0xC1, DigitalCopyControl),
    ARIB_DESCRIPTOR_NAMED(0xC2, NetworkIdentification, "ParseAribNetworkidentificationDescriptor"),
    ARIB_DESCRIPTOR(0xC3, PartialTsTime),
    ARIB_DESCRIPTOR(0xC4, AudioComponent),
    ARIB_DESCRIPTOR(0xC5, HyperLink),
    ARIB_DESCRIPTOR(0xC6, TargetArea),
    ARIB_DESCRIPTOR(0xC7, DataContents),
    ARIB_DESCRIPTOR(0xC8, VideoDecodeControl),
    ARIB_DESCRIPTOR(0xC9, DownloadContent),
    ARIB_DESCRIPTOR(0xCA, CaEmmTs),
    ARIB_DESCRIPTOR(0xCB, CaContractInfo),
    ARIB_DESCRIPTOR(0xCC, CaService),
    ARIB_DESCRIPTOR(0xD5, Series),
    ARIB_DESCRIPTOR(0xD6, EventGroup),
    ARIB_DESCRIPTOR(0xD7, SiParameter),
    ARIB_DESCRIPTOR(0xD8, BroadcasterName),
    ARIB_DESCRIPTOR(0xD9, ComponentGroup),
    ARIB_DESCRIPTOR(0xFC, EmergencyInformation),
    ARIB_DESCRIPTOR(0xFD, DataComponent),
    ARIB_DESCRIPTOR(0xFE, SystemManagement),
    DescriptorKind{0, nullptr, nullptr, nullptr},  // end of the table
};

}  // namespace arib
