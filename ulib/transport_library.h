// libqvapi's front end of the transport driver: transport units, ports and
// connections, the demultiplexers (TSDs), their DMA devices and the clocks.
// Every wrapper builds its block on the stack and issues one request through
// do_transport_ioctl.
#pragma once

#include <cstdint>

#include "halyard/board/transport_blocks.h"
#include "transport_gateway.h"

extern "C" {

typedef std::uint32_t QVTransportUnit;
typedef std::uint32_t TSD_HANDLE;

void Ravelin_SelectTransportInput(std::uint32_t input);
TSD_HANDLE Demux_getTSD(QVTransportUnit unit);
void Demux_tsdStart(TSD_HANDLE tsd, std::uint16_t param);
void Demux_tsdStop(TSD_HANDLE tsd);
void Demux_deliberateError(TSD_HANDLE tsd, std::uint16_t packets);
std::uint32_t demux_devReadDMA(std::uint32_t dev, std::uint32_t a, void* bufPtr, std::uint32_t b,
                               std::uint32_t c, std::uint8_t d, std::uint8_t e);
void demux_devDiscardDma(std::uint32_t demuxDev, std::uint32_t a, std::uint32_t b, std::uint32_t c);
std::uint32_t Demux_setPcrPid(TSD_HANDLE tsd, std::uint32_t pid);
void demux_ChainTSD(TSD_HANDLE first, TSD_HANDLE second);
void demux_UnChainTSD(TSD_HANDLE first, TSD_HANDLE second);
std::uint32_t Demux_GetSTC(void);
std::uint32_t Demux_GetSTCDelta(std::uint32_t dev);
void Demux_STCWait(std::uint32_t stc);
void Demux_STCDelay(std::uint32_t ticks);
std::uint32_t demux_findPID(TSD_HANDLE tsd, std::uint32_t pid, std::uint8_t kind);
std::uint32_t Demux_referencePCR(TSD_HANDLE tsd, std::uint32_t pid, std::uint32_t* pcr);
void Demux_deReferencePCR(std::uint32_t dev);
void demux_ResetPCR(std::uint32_t dev);
void Demux_disablePcr(void);
std::uint32_t demux_devActivate(std::uint32_t* dev, TSD_HANDLE tsd, std::uint16_t pid,
                                void* mainQueueAddr, std::uint32_t a, std::uint32_t b,
                                std::uint32_t c, std::uint32_t d, std::uint32_t e, std::uint8_t f);
void demux_devDeactivate(std::uint32_t dev, std::uint32_t a);
void Demux_devStart(std::uint32_t dev);
void Demux_devStop(std::uint32_t dev);
std::uint8_t demux_devStarted(std::uint32_t dev);
std::uint16_t Demux_getTSDPacketCountHash(TSD_HANDLE tsd);
std::uint32_t Demux_GetSTC32(TSD_HANDLE tsd);
std::uint64_t Demux_GetSTC33(TSD_HANDLE tsd);
std::uint64_t Demux_GetSTCDelta33(std::uint32_t dev);
std::uint32_t Demux_setTSDDisplay(TSD_HANDLE tsd, std::uint32_t display);
std::uint32_t Demux_getTSDDisplay(TSD_HANDLE tsd);
void Demux_disablePcrLock(TSD_HANDLE tsd);
std::uint32_t Demux_GetSTC32_27(TSD_HANDLE tsd);
std::uint64_t Demux_GetSTC42_27(TSD_HANDLE tsd);
std::uint32_t Demux_getTransportUnit(QVTransportUnit unit);

std::uint32_t ConfigureTransportPort(QVTransportUnit port, std::uint8_t a, std::uint8_t b,
                                     std::uint32_t streamType, std::uint32_t clock,
                                     std::uint32_t sync, std::uint8_t c, std::uint32_t d,
                                     std::uint32_t clock2, std::uint32_t e);
std::uint32_t ConnectTransportUnits(QVTransportUnit from, QVTransportUnit to);
std::uint32_t TSPacketSize(QVTransportUnit unit);
std::uint32_t GetTransportPortConfiguration(QVTransportUnit port, std::uint8_t* a, std::uint32_t* b,
                                            std::uint8_t* c, std::uint32_t* d, std::uint32_t* e,
                                            std::uint8_t* f, std::uint32_t* g);
void EnableTransportPlayback(std::uint8_t on);
std::uint32_t SetTransportPlaybackBitrate(std::uint32_t rate);
std::uint32_t ConfigureTransportPlaybackIRQs(const char* symbol1, const char* text1, std::uint32_t a1,
                                             std::uint32_t b1, const char* symbol2, const char* text2,
                                             std::uint32_t a2, std::uint32_t b2);
std::uint32_t ConfigureTransportPlayback(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                         std::uint32_t d, std::uint32_t e, std::uint32_t f,
                                         std::uint8_t g);
void TransportStreamChanged(QVTransportUnit unit);
std::uint32_t GetTransportUnitConnection(QVTransportUnit* from, QVTransportUnit to);
std::uint32_t EnableTransportBadPacketFilter(std::uint8_t on);
std::uint32_t SetPIDFilterBypass(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d);

// Kernel symbol lookup (the board's symbol table stands for query_module).
int GetKSymbolAddr(const char* module, const char* symbol, std::uint32_t* address);

}  // extern "C"
