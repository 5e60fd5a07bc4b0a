// The request gateway to the transport driver ("/dev/QVTransport").
#pragma once

#include <cstdint>

extern "C" {

extern int TransportDeviceHandle;  // -1 while closed

// Opens the node on first use: 0, or -1 when it cannot be opened.
int TransportInitialize(void);
// The system call's value: negative on failure with errno set.
int do_transport_ioctl(std::uint32_t request, void* block);
void TransportTerminate(void);

}  // extern "C"
