// Client of the ARIB plane composer: each operation becomes a request record
// sent to the display model's transaction queue; plane pixmaps are kept in a
// per-process table; planes are locked between processes through the
// graphics device node (counted, re-entrant within a process).
//
// Plane numbers: 0 to 32 are the planes of model 0, 100 to 132 those of
// model 1; 0 and 100 are the base planes. The Extended operations and the
// topology operations without a plane take the model index (0 or 1).
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "qv_errors.h"
#include "qv_rect.h"

extern "C" {

// Plane creation and attachment.
ErrCode ARIB5Plane_CreatePlane(uint32_t plane, uint32_t w, uint32_t h, uint8_t fmt, const uint32_t* clutColours,
                               uint8_t clear, uint32_t clearColour, uint8_t flags, uint32_t option,
                               QVPixMap** map, QVPixMap** secondMap, uint8_t* cpuPixMap);
ErrCode ARIB5Plane_SetPlane(uint32_t plane, const QVPixMap* map, const QV_RECT* rect, uint32_t planeFlag);
void ARIB5Plane_DeletePlane(uint32_t plane);
ErrCode ARIB5Plane_CreateTemporaryPlane(uint32_t plane, uint32_t first, uint32_t second);

// Topologies.
ErrCode ARIB5Plane_NewTopology(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5,
                               uint32_t w6, uint32_t model);
ErrCode ARIB5Plane_SetBlendTopology(uint32_t dstPlane, uint32_t n, const uint32_t* planes,
                                    const QV_RECT* firstRects, const QV_RECT* secondRects);
ErrCode ARIB5Plane_SetScaleTopology(uint32_t dstPlane, const QV_RECT* firstRect, uint32_t plane,
                                    const QV_RECT* secondRect);
ErrCode ARIB5Plane_TopologyComplete(uint32_t model);
void ARIB5Plane_DeleteTopology(uint32_t model, int8_t flag);

// Pixmaps and colour tables.
void ARIB5Plane_GetPlaneMap(uint32_t plane, QVPixMap** map);
QVPixMap* ARIB5Plane_GetAnyARIBModelPlane(uint32_t plane, uint32_t selector);
void ARIB5Plane_UpdateCLUT(uint32_t plane, const uint32_t* colours);
void ARIB5Plane_UpdateAYCbCrCLUT(uint32_t plane, const uint32_t* colours);

// Rectangle states and adjustments.
void ARIB5Plane_RectModified(const QV_RECT* rect, uint32_t plane);
void ARIB5Plane_RectModifiedIfVisible(const QV_RECT* rect, uint32_t plane);
void ARIB5Plane_RectOpaque(const QV_RECT* rect, uint32_t plane);
void ARIB5Plane_RectNotOpaque(const QV_RECT* rect, uint32_t plane);
void ARIB5Plane_RectTransparent(const QV_RECT* rect, uint32_t plane);
void ARIB5Plane_AdjustRectSides(const QV_RECT* rect, uint32_t plane, int8_t adjustFlag);
void ARIB5Plane_AdjustScaledRect(const QV_RECT* rect, uint32_t plane, int8_t adjustFlag);
void ARIB5Plane_AdjustUnScaledRectOneSide(const QV_RECT* rect, uint32_t plane, uint32_t side, uint8_t adjustFlag);

// Plane control and queries.
void ARIB5Plane_BatchStart(uint32_t plane);
void ARIB5Plane_BatchEnd(uint32_t plane);
uint8_t ARIB5Plane_InBatch(uint32_t plane);
void ARIB5Plane_ShowPlane(uint32_t plane);
void ARIB5Plane_HidePlane(uint32_t plane);
uint32_t ARIB5Plane_GetNoOfPlanesExtended(uint32_t model);
uint32_t ARIB5Plane_GetNoOfPlanes(void);
uint32_t ARIB5Plane_GetPlaneType(uint32_t plane);
ErrCode ARIB5Plane_GetCompositionBufferSizeExtended(uint32_t* first, uint32_t* second, uint8_t* third,
                                                    uint32_t model);
ErrCode ARIB5Plane_GetCompositionBufferSize(uint32_t* first, uint32_t* second, uint8_t* third);
uint32_t ARIB5Plane_GetPixelState(uint32_t plane, uint32_t x, uint32_t y);
ErrCode DumpAribConfiguration(uint32_t word, uint32_t model);

// Plane lock (system-wide; counted per process).
void ARIB5Plane_TakePlane(uint32_t plane);
int ARIB5Plane_GivePlane(uint32_t plane);

// Test and debug helpers.
void ATM_mod(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane);
void ATM_tr(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane);
void ATM_opq(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane);
void ATM_nopq(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane);
void ATM_modif(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t plane);
void ATM_hide(uint32_t plane);
void ATM_show(uint32_t plane);
void ATM_Stop(void);
void ATM_Start(void);
void printPixelsPlane(uint32_t plane, int32_t x, int32_t y, int32_t w, int32_t h);
void printPixelsAllPlane(int32_t x, int32_t y, int32_t w, int32_t h);
void FindDPRectTest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t x, int32_t y, int32_t w,
                    int32_t h);
void FindSPRectTest(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t x, int32_t y, int32_t w,
                    int32_t h);

}  // extern "C"
