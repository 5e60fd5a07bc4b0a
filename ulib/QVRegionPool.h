// Node pools of the region algebra. Band nodes, rectangle nodes and region
// headers come from chunked pools in the reserved CPU window, which every
// process maps at the same address; a System V segment publishes the list
// heads so that all processes of the appliance share one set of pools.
#pragma once

#include <cstdint>

#include "qv_errors.h"
#include "os_kernel.h"
#include "qv_rect.h"

extern "C" {

struct RectList {
  QV_RECT rect;
  uint32_t tag;
  RectList* pNext;  // next rectangle of the band, or of a free list
};

struct LOL {
  RectList* pRectList;  // first rectangle of the band
  LOL* pNext;           // next band, or next node of a free list
};

struct QVRegion {
  LOL* pLOL;                 // first band
  uint8_t bDirty;            // 1: simplify before reading
  LOL* pLocalLOL;            // the region's private free band nodes
  RectList* pLocalRectList;  // its private free rectangle nodes
  QVRegion* pNextFree;       // link in the shared free-header list
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RectList) == 24 && sizeof(LOL) == 8 && sizeof(QVRegion) == 20,
              "node sizes of the board");
#endif
// The element size selects the pool, so the three sizes must differ.
static_assert(sizeof(RectList) != sizeof(LOL) && sizeof(RectList) != sizeof(QVRegion) &&
                  sizeof(LOL) != sizeof(QVRegion),
              "element sizes select the pools");

#define QVREGION_SHM_KEY 0x2222
#define QVREGION_CHUNK_TABLE_SIZE 256
#define QVREGION_LOL_CHUNK 1024
#define QVREGION_RECT_CHUNK 2048
#define QVREGION_LOCAL_LOL 16
#define QVREGION_LOCAL_RECT 32

// The shared segment: twelve words on the board (48 bytes); the address
// words are pointer-sized on the host.
struct QVRegionShmData {
  uint32_t reserved[3];            // words 0-2: zero, never written
  uint32_t* alloclol;              // word 3: band-chunk counter
  uint32_t* allocrl;               // word 4: rectangle-chunk counter
  QVRegion* pGlobalQVRegion;       // word 5: free headers (live)
  LOL* pGlobalLOL;                 // word 6: free band nodes (live)
  RectList* pGlobalRectList;       // word 7: free rectangle nodes (live)
  OS_SEMAPHORE_ID cacheSema4;      // word 8: QVRegionMemCacheSema4
  OS_SEMAPHORE_ID shmSema4;        // word 9: qvregion_shm_sema4
  LOL** arrayoflol;                // word 10: band-chunk table
  RectList** arrayofrl;            // word 11: rectangle-chunk table
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVRegionShmData) == 48, "segment is 48 bytes on the board");
#endif

void InitQVRegionMemAllocRoutine(void);
ErrCode QVRegionMultiProcess_Init(void);
void FreeQVRegionCache(void);
void* QVRegionAlloc(QVRegion* pRegion, uint32_t size);
void QVRegionFree(QVRegion* pRegion, void** ppBlock, uint32_t size);
void* AllocateFromGlobalPool(uint32_t size, uint32_t count);
void ReturnToPool(QVRegion* pRegion);
void DumpQVRegionStats(void);

// Region life helpers that the header free relies on.
void MakeQVRegionEmpty(QVRegion* region);
uint8_t QVRegionIsEmpty(QVRegion* region);

// Per-process state, exported for the region operations and for tests.
extern OS_SEMAPHORE_ID QVRegionMemCacheSema4;
extern OS_SEMAPHORE_ID qvregion_shm_sema4;
extern int qvregion_shm_id;
extern QVRegionShmData* qvregion_shm_data;
extern LOL** arrayoflol;
extern RectList** arrayofrl;
extern uint32_t* alloclol;
extern uint32_t* allocrl;
extern QVRegion* pGlobalQVRegion;
extern LOL* pGlobalLOL;
extern RectList* pGlobalRectList;
extern uint32_t uQVRegionRequest, uQVRegionCacheHit, uFreeQVRegionCount;

}  // extern "C"
