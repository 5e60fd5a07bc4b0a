#include "QVRegionPool.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/gfx.h"
#include "halyard/hostroot.h"
#include "graphics_library.h"
#include "memory_library.h"
#include "QVRegionPoolCheck.h"
#include "QVRegionRuns.h"
#include "QVRegionScratch.h"

extern "C" {
OS_SEMAPHORE_ID QVRegionMemCacheSema4 = 0;
OS_SEMAPHORE_ID qvregion_shm_sema4 = 0;
int qvregion_shm_id = -1;
QVRegionShmData* qvregion_shm_data = nullptr;
LOL** arrayoflol = nullptr;
RectList** arrayofrl = nullptr;
uint32_t* alloclol = nullptr;
uint32_t* allocrl = nullptr;
QVRegion* pGlobalQVRegion = nullptr;
LOL* pGlobalLOL = nullptr;
RectList* pGlobalRectList = nullptr;
uint32_t uQVRegionRequest = 0, uQVRegionCacheHit = 0, uFreeQVRegionCount = 0;
}

namespace {

constexpr const char* kFile = "Linux/ulib/QVRegion";
constexpr const char* kCacheSemaName = "QVRegionMemCacheSema4";
constexpr const char* kShmSemaName = "qvregion_shm_sema4";
// Only the board's own user may write the segment.
constexpr int kShmMode = 0600;

bool IsLol(uint32_t size) { return size == sizeof(LOL); }
bool IsRect(uint32_t size) { return size == sizeof(RectList); }
bool IsHeader(uint32_t size) { return size == sizeof(QVRegion); }

// The board removes the segment with the window its records live in.
static_assert(QVREGION_SHM_KEY == halyard::board::gfx::kRegionPoolShmKey);
key_t ShmKey() { return halyard::HostIpcKey(QVREGION_SHM_KEY); }

// A segment at our key is ours only when this user made it with our size and
// nobody else may write it.
bool SegmentIsOurs(int id) {
  shmid_ds ds{};
  if (shmctl(id, IPC_STAT, &ds) != 0) return false;
  uid_t me = geteuid();
  return ds.shm_perm.uid == me && ds.shm_perm.cuid == me &&
         ds.shm_segsz == sizeof(QVRegionShmData) && (ds.shm_perm.mode & 022) == 0;
}

bool InWindowOrNull(const void* p) { return p == nullptr || AddressIsInReservedWindow(p); }

bool SemaphoreNamed(OS_SEMAPHORE_ID id, const char* name) {
  if (id == 0) return false;
  char buf[64] = {};
  if (OS_FindSemaphoreName(buf, id) != noError) return false;
  buf[sizeof buf - 1] = '\0';
  return std::strcmp(buf, name) == 0;
}

// What this library publishes: zero reserved words, the two semaphores under
// their names, and every address inside the reserved window.
bool ContentsAreOurs(const QVRegionShmData* d) {
  if (d->reserved[0] != 0 || d->reserved[1] != 0 || d->reserved[2] != 0) return false;
  if (!SemaphoreNamed(d->cacheSema4, kCacheSemaName) || !SemaphoreNamed(d->shmSema4, kShmSemaName))
    return false;
  if (d->alloclol == nullptr || d->allocrl == nullptr || d->arrayoflol == nullptr ||
      d->arrayofrl == nullptr)
    return false;
  return InWindowOrNull(d->alloclol) && InWindowOrNull(d->allocrl) &&
         InWindowOrNull(d->arrayoflol) && InWindowOrNull(d->arrayofrl) &&
         InWindowOrNull(d->pGlobalQVRegion) && InWindowOrNull(d->pGlobalLOL) &&
         InWindowOrNull(d->pGlobalRectList);
}

using halyard::regions::CountFree;
using halyard::regions::DetachFree;
using halyard::regions::LastFree;
using halyard::regions::PopFree;
using halyard::regions::PushFree;
using halyard::regions::SetRunEnd;

// A chunk is linked in address order: one run.
template <typename Node>
Node* LinkChunk(Node* nodes, uint32_t count) {
  for (uint32_t i = 0; i + 1 < count; ++i) nodes[i].pNext = &nodes[i + 1];
  nodes[count - 1].pNext = nullptr;
  SetRunEnd(nodes, nodes + (count - 1));
  return nodes;
}

// A new chunk of nodes, recorded in its table. A full table refuses the chunk
// like a full window would, rather than writing past its 256 entries.
void* CreatePool(uint32_t size, uint32_t count) {
  if (!IsLol(size) && !IsRect(size)) return nullptr;
  uint32_t* counter = IsLol(size) ? alloclol : allocrl;
  if (counter == nullptr || *counter >= QVREGION_CHUNK_TABLE_SIZE) {
    std::printf("CreatePool: chunk table full\n");
    return nullptr;
  }
  void* block = OS_GraphicsCalloc(count, size);
  if (block == nullptr) {
    std::printf("CreatePool: Allocation failed \n");
    return nullptr;
  }
  if (IsLol(size)) {
    arrayoflol[*counter] = static_cast<LOL*>(block);
    *counter += 1;
    return LinkChunk(static_cast<LOL*>(block), count);
  }
  arrayofrl[*counter] = static_cast<RectList*>(block);
  *counter += 1;
  return LinkChunk(static_cast<RectList*>(block), count);
}

// An assertion while the pools' lock is held: give the lock back first, so
// that the other processes of the board do not wait for a dead holder.
[[noreturn]] void AssertLocked(int line, const char* message) {
  halyard::ulib::GiveLock(QVRegionMemCacheSema4);
  AssertPrint(kFile, line, message);
}

// Detaches `count` nodes from a global list, growing it by chunks as needed:
// the first `count` nodes of the list, with the last one's link cut. The
// list is read run by run, not node by node.
template <typename Node>
Node* TakeChain(Node** head, uint32_t count, uint32_t chunk, const char* failure) {
  if (count == 0) return nullptr;
  for (uint32_t have = CountFree(*head, count); have < count; have += chunk) {
    auto* more = static_cast<Node*>(CreatePool(sizeof(Node), chunk));
    if (more == nullptr) AssertLocked(__LINE__, failure);
    if (*head == nullptr)
      *head = more;
    else
      LastFree(*head)->pNext = more;
  }
  return DetachFree(head, count);
}

// Puts a region's cache in front of a global list.
template <typename Node>
void PushCacheFront(Node** head, Node** cache) {
  if (*cache == nullptr) return;
  LastFree(*cache)->pNext = *head;
  *head = *cache;
  *cache = nullptr;
}

// Frees a list's nodes to the front of a cache one by one, as QVRegionFree
// would.
template <typename Node>
void FreeAllTo(Node** cache, Node* list) {
  while (list != nullptr) {
    Node* next = list->pNext;
    PushFree(cache, list);
    list = next;
  }
}

// The region's bands, rectangles first, into its caches.
void FreeBandsToCaches(QVRegion* region) {
  while (region->pLOL != nullptr) {
    LOL* band = region->pLOL;
    region->pLOL = band->pNext;
    RectList* rects = band->pRectList;
    band->pRectList = nullptr;
    FreeAllTo(&region->pLocalRectList, rects);
    PushFree(&region->pLocalLOL, band);
  }
}

// The region's caches to the pools.
void ReturnCaches(QVRegion* region) {
  QVREGION_POOL_CHECK_AT_EXIT();
  if (qvregion_shm_data == nullptr) return;
  PushCacheFront(&qvregion_shm_data->pGlobalRectList, &region->pLocalRectList);
  PushCacheFront(&qvregion_shm_data->pGlobalLOL, &region->pLocalLOL);
}

// Adds refills to a cache that holds fewer than `need` nodes, after what
// it holds: the nodes missing, rounded up to whole refills.
template <typename Node>
void TopUp(Node** cache, uint32_t have, uint32_t need, uint32_t refill) {
  if (have >= need) return;
  const uint32_t missing = (need - have + refill - 1) / refill * refill;
  auto* more = static_cast<Node*>(AllocateFromGlobalPool(sizeof(Node), missing));
  if (*cache == nullptr)
    *cache = more;
  else
    LastFree(*cache)->pNext = more;
}

// A region's nodes, gathered and sorted by address.
struct SortScratch {
  halyard::regions::Buffer<LOL*> bands, bandsTmp;
  halyard::regions::Buffer<RectList*> rects, rectsTmp;
};

template <typename Node>
bool Gather(halyard::regions::Buffer<Node*>& out, Node* list) {
  for (; list != nullptr; list = list->pNext) {
    if (out.size() % 256 == 0 && !out.Reserve(256)) return false;
    *out.end() = list;
    out.Resize(out.size() + 1);
  }
  return true;
}

// Node addresses sorted, by radix for long lists: keys are the offsets from
// the lowest address in node sizes, 11 bits a pass.
template <typename Node>
bool SortByAddress(halyard::regions::Buffer<Node*>& nodes, halyard::regions::Buffer<Node*>& tmp) {
  const std::size_t n = nodes.size();
  Node** p = nodes.data();
  if (n < 512) {
    std::sort(p, p + n);
    return true;
  }
  tmp.clear();
  if (!tmp.Reserve(n)) return false;
  auto [lo, hi] = std::minmax_element(p, p + n);
  const Node* base = *lo;
  const uintptr_t range = static_cast<uintptr_t>(*hi - base);
  constexpr unsigned kBits = 11;
  Node** from = p;
  Node** to = tmp.data();
  for (unsigned shift = 0; shift == 0 || (range >> shift) != 0; shift += kBits) {
    // Only the digits that this pass can meet are counted.
    const std::size_t digits = std::min<uintptr_t>(uintptr_t{1} << kBits, (range >> shift) + 1);
    uint32_t count[(1u << kBits) + 1];
    std::fill(count, count + digits + 1, 0u);
    auto digit = [&](const Node* q) { return (static_cast<uintptr_t>(q - base) >> shift) & ((1u << kBits) - 1); };
    for (std::size_t i = 0; i < n; ++i) ++count[digit(from[i]) + 1];
    for (std::size_t d = 0; d < digits; ++d) count[d + 1] += count[d];
    for (std::size_t i = 0; i < n; ++i) to[count[digit(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != p) std::copy(from, from + n, p);
  return true;
}

// Links the sorted nodes p[0..n) in order, marking their runs; the first.
template <typename Node>
Node* LinkSorted(Node* const* p, std::size_t n) {
  std::size_t head = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Node* next = i + 1 < n ? p[i + 1] : nullptr;
    p[i]->pNext = next;
    if (next != p[i] + 1) {
      SetRunEnd(p[head], p[i]);
      head = i + 1;
    }
  }
  return n != 0 ? p[0] : nullptr;
}
template <typename Node>
void LinkSorted(halyard::regions::Buffer<Node*>& nodes) {
  LinkSorted(nodes.data(), nodes.size());
}

// Gathers every node of the region (its bands' and its caches') sorted by
// address, leaving the region without bands or caches; false, with the
// region untouched, when there is no room to sort in.
bool SortNodes(QVRegion* region, SortScratch& s) {
  s.bands.clear();
  s.rects.clear();
  for (LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    if (!Gather(s.rects, b->pRectList)) return false;
  if (!Gather(s.bands, region->pLOL) || !Gather(s.bands, region->pLocalLOL) ||
      !Gather(s.rects, region->pLocalRectList) || !SortByAddress(s.bands, s.bandsTmp) ||
      !SortByAddress(s.rects, s.rectsTmp))
    return false;
  LinkSorted(s.bands);
  LinkSorted(s.rects);
  region->pLOL = nullptr;
  region->pLocalLOL = nullptr;
  region->pLocalRectList = nullptr;
  return true;
}

// Puts sorted, linked nodes in front of a global list.
template <typename Node>
void SpliceFront(Node** head, halyard::regions::Buffer<Node*>& nodes) {
  if (nodes.empty()) return;
  nodes.data()[nodes.size() - 1]->pNext = *head;
  *head = nodes.data()[0];
}

void Lock() { OS_TakeSemaphore(QVRegionMemCacheSema4); }
void Unlock() { halyard::ulib::GiveLock(QVRegionMemCacheSema4); }

}  // namespace

extern "C" {

void* AllocateFromGlobalPool(uint32_t size, uint32_t count) {
  QVREGION_POOL_CHECK_AT_EXIT();
  if (qvregion_shm_data == nullptr) return nullptr;
  if (IsLol(size))
    return TakeChain(&qvregion_shm_data->pGlobalLOL, count, QVREGION_LOL_CHUNK,
                     "Allocation for pGlobalLOL failed\n");
  if (IsRect(size))
    return TakeChain(&qvregion_shm_data->pGlobalRectList, count, QVREGION_RECT_CHUNK,
                     "Allocation for pGlobalRectList failed\n");
  return CreatePool(size, count);
}

void ReturnToPool(QVRegion* pRegion) {
  if (pRegion == nullptr) return;
  ReturnCaches(pRegion);
}

void InitQVRegionMemAllocRoutine(void) {
  if (QVRegionMemCacheSema4 != 0) return;
  // Pools that another process made and published are joined, not made
  // again over them (a first allocation may come before bring-up).
  if (QVRegionMultiProcess_Init() == noError && QVRegionMemCacheSema4 != 0) return;
  QVRegionMemCacheSema4 = OS_CreateCountingSemaphore(kCacheSemaName, 1, 1);
  if (QVRegionMemCacheSema4 == 0)
    AssertPrint(kFile, __LINE__, "InitQVRegionMemAllocRoutine: Creation of QVRegionMemCacheSema4 failed\n");
  if (arrayoflol == nullptr) {
    arrayoflol = static_cast<LOL**>(OS_GraphicsCalloc(QVREGION_CHUNK_TABLE_SIZE, sizeof(LOL*)));
    if (arrayoflol == nullptr) AssertPrint(kFile, __LINE__, "Allocation of array for LOL failed\n");
  }
  if (arrayofrl == nullptr) {
    arrayofrl = static_cast<RectList**>(OS_GraphicsCalloc(QVREGION_CHUNK_TABLE_SIZE, sizeof(RectList*)));
    if (arrayofrl == nullptr) AssertPrint(kFile, __LINE__, "Allocation of array for RL failed\n");
  }
  if (alloclol == nullptr) {
    alloclol = static_cast<uint32_t*>(OS_GraphicsCalloc(1, sizeof(uint32_t)));
    if (alloclol == nullptr) AssertPrint(kFile, __LINE__, "Allocaiton of alloclol for LOL failed\n");
  }
  if (allocrl == nullptr) {
    allocrl = static_cast<uint32_t*>(OS_GraphicsCalloc(1, sizeof(uint32_t)));
    if (allocrl == nullptr) AssertPrint(kFile, __LINE__, "Allocaiton of allocrl for RectList failed\n");
  }
  pGlobalLOL = static_cast<LOL*>(CreatePool(sizeof(LOL), QVREGION_LOL_CHUNK));
  if (pGlobalLOL == nullptr) AssertPrint(kFile, __LINE__, "Allocation for Global Cache Initializing failed\n");
  pGlobalRectList = static_cast<RectList*>(CreatePool(sizeof(RectList), QVREGION_RECT_CHUNK));
  if (pGlobalRectList == nullptr)
    AssertPrint(kFile, __LINE__, "Allocation for Global Cache Initializing failed\n");
  qvregion_shm_sema4 = OS_CreateBinarySemaphore(kShmSemaName, 1, 1);
  if (qvregion_shm_sema4 == 0)
    AssertPrint(kFile, __LINE__, "InitQVRegionMemAllocRoutine: Creation of qvregion_shm_sema4 failed\n");

  int id = shmget(ShmKey(), sizeof(QVRegionShmData), IPC_CREAT | IPC_EXCL | kShmMode);
  if (id < 0 && errno == EEXIST) {
    // A left-over segment is taken over only when it is our own.
    id = shmget(ShmKey(), sizeof(QVRegionShmData), 0);
    if (id >= 0 && !SegmentIsOurs(id)) id = -1;
  }
  if (id < 0) AssertPrint(kFile, __LINE__, "InitQVRegionMemAllocRoutine: Creation of shared memory failed \n");
  void* at = shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1))
    AssertPrint(kFile, __LINE__, "InitQVRegionMemAllocRoutine: Attaching shared memory failed \n");
  qvregion_shm_id = id;
  qvregion_shm_data = static_cast<QVRegionShmData*>(at);

  OS_TakeSemaphore(qvregion_shm_sema4);
  QVRegionShmData* d = qvregion_shm_data;
  std::memset(d->reserved, 0, sizeof d->reserved);
  d->shmSema4 = qvregion_shm_sema4;
  d->pGlobalLOL = pGlobalLOL;
  d->pGlobalRectList = pGlobalRectList;
  d->pGlobalQVRegion = pGlobalQVRegion;
  d->cacheSema4 = QVRegionMemCacheSema4;
  d->allocrl = allocrl;
  d->alloclol = alloclol;
  d->arrayofrl = arrayofrl;
  d->arrayoflol = arrayoflol;
  halyard::ulib::GiveLock(qvregion_shm_sema4);
}

ErrCode QVRegionMultiProcess_Init(void) {
  int id = shmget(ShmKey(), sizeof(QVRegionShmData), 0);
  if (id < 0) return noError;  // no other process made the pools yet
  // The pools live in the reserved window: without it nothing in the
  // segment can be used, nor judged.
  if (!GraphicsInit()) {
    std::printf("QVRegion_MultiProcessInit:  attaching shared memory failed\n");
    return generalError;
  }
  if (!SegmentIsOurs(id)) {
    std::printf("QVRegion_MultiProcessInit: shared memory segment is not ours\n");
    return generalError;
  }
  void* at = shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    std::printf("QVRegion_MultiProcessInit:  attaching shared memory failed\n");
    return generalError;
  }
  auto* d = static_cast<QVRegionShmData*>(at);
  qvregion_shm_sema4 = d->shmSema4;
  if (qvregion_shm_sema4 == 0) {
    std::printf("QVRegion_MultiProcessInit: Shared Memory Semaphore Not Initiailized\n");
    shmdt(at);
    return generalError;
  }
  if (!ContentsAreOurs(d)) {
    // Left by a board that is gone: its handles name nothing now. Drop it so
    // that the pools are made afresh.
    std::printf("QVRegion_MultiProcessInit: stale shared memory removed\n");
    qvregion_shm_sema4 = 0;
    shmctl(id, IPC_RMID, nullptr);
    shmdt(at);
    return noError;
  }
  OS_TakeSemaphore(qvregion_shm_sema4);
  pGlobalLOL = d->pGlobalLOL;
  pGlobalRectList = d->pGlobalRectList;
  pGlobalQVRegion = d->pGlobalQVRegion;
  QVRegionMemCacheSema4 = d->cacheSema4;
  allocrl = d->allocrl;
  alloclol = d->alloclol;
  arrayofrl = d->arrayofrl;
  arrayoflol = d->arrayoflol;
  halyard::ulib::GiveLock(qvregion_shm_sema4);
  qvregion_shm_id = id;
  qvregion_shm_data = d;
  return noError;
}

void* QVRegionAlloc(QVRegion* pRegion, uint32_t size) {
  if (QVRegionMemCacheSema4 == 0) InitQVRegionMemAllocRoutine();
  if (IsRect(size)) {
    if (pRegion == nullptr) AssertPrint(kFile, __LINE__, "NULL parent region for rectlist allocation");
    if (pRegion->pLocalRectList == nullptr) {
      Lock();
      pRegion->pLocalRectList =
          static_cast<RectList*>(AllocateFromGlobalPool(sizeof(RectList), QVREGION_LOCAL_RECT));
      if (pRegion->pLocalRectList == nullptr)
        AssertLocked(__LINE__, "Local Cache For RectList for region  NULL\n");
      Unlock();
    }
    RectList* n = PopFree(&pRegion->pLocalRectList);
    std::memset(n, 0, sizeof *n);
    return n;
  }
  if (IsLol(size)) {
    if (pRegion == nullptr) AssertPrint(kFile, __LINE__, "NULL parent region for lol allocation");
    if (pRegion->pLocalLOL == nullptr) {
      Lock();
      pRegion->pLocalLOL = static_cast<LOL*>(AllocateFromGlobalPool(sizeof(LOL), QVREGION_LOCAL_LOL));
      if (pRegion->pLocalLOL == nullptr)
        AssertLocked(__LINE__, "Local Cache For LOL for region  NULL\n");
      Unlock();
    }
    LOL* n = PopFree(&pRegion->pLocalLOL);
    std::memset(n, 0, sizeof *n);
    return n;
  }
  if (IsHeader(size)) {
    Lock();
    QVRegion* h = qvregion_shm_data->pGlobalQVRegion;
    if (h != nullptr) {
      qvregion_shm_data->pGlobalQVRegion = h->pNextFree;
    } else {
      h = static_cast<QVRegion*>(OS_GraphicsMalloc(sizeof(QVRegion)));
      if (h == nullptr) {
        std::printf("QVRegionAlloc: Allocation for New Region failed\n");
        Unlock();
        return nullptr;
      }
    }
    std::memset(h, 0, sizeof *h);
    h->pLocalLOL = static_cast<LOL*>(AllocateFromGlobalPool(sizeof(LOL), QVREGION_LOCAL_LOL));
    h->pLocalRectList =
        static_cast<RectList*>(AllocateFromGlobalPool(sizeof(RectList), QVREGION_LOCAL_RECT));
    Unlock();
    return h;
  }
  return OS_GraphicsMalloc(size);
}

void QVRegionFree(QVRegion* pRegion, void** ppBlock, uint32_t size) {
  if (ppBlock == nullptr || *ppBlock == nullptr) {
    std::printf("NULL block passed to QVRegionFree\n");
    return;
  }
  if (IsRect(size)) {
    if (pRegion == nullptr) AssertPrint(kFile, __LINE__, "NULL pRegion for QVRegionFree");
    PushFree(&pRegion->pLocalRectList, static_cast<RectList*>(*ppBlock));
  } else if (IsLol(size)) {
    if (pRegion == nullptr) AssertPrint(kFile, __LINE__, "NULL pRegion for QVRegionFree");
    PushFree(&pRegion->pLocalLOL, static_cast<LOL*>(*ppBlock));
  } else if (IsHeader(size)) {
    auto* h = static_cast<QVRegion*>(*ppBlock);
    if (!QVRegionIsEmpty(h)) MakeQVRegionEmpty(h);
    Lock();
    h->pNextFree = qvregion_shm_data->pGlobalQVRegion;
    qvregion_shm_data->pGlobalQVRegion = h;
    QVREGION_POOL_SELF_CHECK();
    Unlock();
  } else {
    OS_GraphicsFree(*ppBlock);
  }
  *ppBlock = nullptr;
}

void MakeQVRegionEmpty(QVRegion* region) {
  if (region == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL\n");
  // Every band's rectangles and the band itself go to the region's caches
  // (each to the front, in walking order), and from there to the pools.
  FreeBandsToCaches(region);
  region->bDirty = 0;
  if (region->pLocalLOL != nullptr || region->pLocalRectList != nullptr) {
    Lock();
    ReturnCaches(region);
    Unlock();
  }
}

uint8_t QVRegionIsEmpty(QVRegion* region) {
  if (region == nullptr) AssertPrint(kFile, __LINE__, "Region cannot be NULL\n");
  return region->pLOL == nullptr && region->pLocalRectList == nullptr && region->pLocalLOL == nullptr;
}

void FreeQVRegionCache(void) {
  if (QVRegionMemCacheSema4 == 0) {
    std::printf("FreeQVRegionCache: QVRegionMemCacheSema4 not intialised, nothing to free\n");
    return;
  }
  int id = shmget(ShmKey(), sizeof(QVRegionShmData), 0);
  if (id < 0) return;
  QVRegionShmData* d = qvregion_shm_data;
  if (d == nullptr || id != qvregion_shm_id) {
    void* at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return;
    d = static_cast<QVRegionShmData*>(at);
    qvregion_shm_data = d;
    qvregion_shm_id = id;
  }
  Lock();
  while (d->pGlobalQVRegion != nullptr) {
    QVRegion* h = d->pGlobalQVRegion;
    d->pGlobalQVRegion = h->pNextFree;
    OS_GraphicsFree(h);
  }
  pGlobalQVRegion = nullptr;
  if (arrayofrl != nullptr) {
    for (uint32_t i = 0; i < QVREGION_CHUNK_TABLE_SIZE && arrayofrl[i] != nullptr; ++i) {
      OS_GraphicsFree(arrayofrl[i]);
      arrayofrl[i] = nullptr;
    }
  }
  OS_GraphicsFree(arrayofrl);
  OS_GraphicsFree(allocrl);
  arrayofrl = nullptr;
  allocrl = nullptr;
  d->pGlobalRectList = nullptr;
  pGlobalRectList = nullptr;
  if (arrayoflol != nullptr) {
    for (uint32_t i = 0; i < QVREGION_CHUNK_TABLE_SIZE && arrayoflol[i] != nullptr; ++i) {
      OS_GraphicsFree(arrayoflol[i]);
      arrayoflol[i] = nullptr;
    }
  }
  OS_GraphicsFree(arrayoflol);
  OS_GraphicsFree(alloclol);
  arrayoflol = nullptr;
  alloclol = nullptr;
  d->pGlobalLOL = nullptr;
  pGlobalLOL = nullptr;

  OS_TakeSemaphore(qvregion_shm_sema4);
  OS_DeleteSemaphore(qvregion_shm_sema4);
  qvregion_shm_sema4 = 0;
  shmctl(id, IPC_RMID, nullptr);
  shmdt(d);
  qvregion_shm_data = nullptr;
  qvregion_shm_id = -1;
  OS_DeleteSemaphore(QVRegionMemCacheSema4);
  QVRegionMemCacheSema4 = 0;
}

void DumpQVRegionStats(void) {
  std::printf("[%8d,%8d,%8d] ", static_cast<int>(uQVRegionRequest),
              static_cast<int>(uQVRegionCacheHit), static_cast<int>(uFreeQVRegionCount));
}

}  // extern "C"

namespace halyard::regions {

void ReserveNodes(QVRegion* region, uint32_t bands, uint32_t rects) {
  if (QVRegionMemCacheSema4 == 0) InitQVRegionMemAllocRoutine();
  const uint32_t haveBands = CountFree(region->pLocalLOL, bands);
  const uint32_t haveRects = CountFree(region->pLocalRectList, rects);
  if (haveBands >= bands && haveRects >= rects) return;
  Lock();
  TopUp(&region->pLocalLOL, haveBands, bands, QVREGION_LOCAL_LOL);
  TopUp(&region->pLocalRectList, haveRects, rects, QVREGION_LOCAL_RECT);
  Unlock();
}

void LayOut(QVRegion* region) {
  struct Piece {
    QV_RECT rect;
    uint32_t tag;
  };
  struct Scratch {
    halyard::regions::Buffer<LOL*> bands, bandsTmp;
    halyard::regions::Buffer<RectList*> rects, rectsTmp;
    halyard::regions::Buffer<Piece> pieces;
    halyard::regions::Buffer<uint32_t> counts;  // pieces per band
  };
  // Small regions stay in the processor's caches anyway; ordered ones are
  // laid out already.
  uint32_t pieces = 0, backward = 0;
  const RectList* last = nullptr;
  for (const LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    for (const RectList* r = b->pRectList; r != nullptr; r = r->pNext, ++pieces) {
      backward += r < last;
      last = r;
    }
  if (pieces < 256 || backward == 0) return;
  static thread_local Scratch s;
  s.bands.clear();
  s.rects.clear();
  s.pieces.clear();
  s.counts.clear();
  if (!s.pieces.Reserve(pieces)) return;  // room for every piece
  for (LOL* b = region->pLOL; b != nullptr; b = b->pNext) {
    if (!s.counts.Reserve(1)) return;
    uint32_t n = 0;
    for (RectList* r = b->pRectList; r != nullptr; r = r->pNext, ++n) {
      *s.pieces.end() = Piece{r->rect, r->tag};  // room reserved above
      s.pieces.Resize(s.pieces.size() + 1);
    }
    *s.counts.end() = n;
    s.counts.Resize(s.counts.size() + 1);
  }
  const std::size_t liveBands = s.counts.size(), livePieces = s.pieces.size();
  if (!Gather(s.bands, region->pLOL) || !Gather(s.bands, region->pLocalLOL)) return;
  for (LOL* b = region->pLOL; b != nullptr; b = b->pNext)
    if (!Gather(s.rects, b->pRectList)) return;
  if (!Gather(s.rects, region->pLocalRectList) || !SortByAddress(s.bands, s.bandsTmp) ||
      !SortByAddress(s.rects, s.rectsTmp))
    return;
  LOL** tail = &region->pLOL;
  std::size_t k = 0;
  for (std::size_t i = 0; i < liveBands; ++i) {
    LOL* b = s.bands.data()[i];
    *tail = b;
    tail = &b->pNext;
    RectList** link = &b->pRectList;
    for (uint32_t j = 0; j < s.counts.data()[i]; ++j, ++k) {
      RectList* r = s.rects.data()[k];
      r->rect = s.pieces.data()[k].rect;
      r->tag = s.pieces.data()[k].tag;
      *link = r;
      link = &r->pNext;
    }
    *link = nullptr;
  }
  *tail = nullptr;
  region->pLocalLOL = LinkSorted(s.bands.data() + liveBands, s.bands.size() - liveBands);
  region->pLocalRectList = LinkSorted(s.rects.data() + livePieces, s.rects.size() - livePieces);
}

void DeleteRegion(QVRegion* region) {
  // As emptying and then freeing the header would, under one lock; the
  // nodes go back in address order, so that the global lists stay made of
  // long runs of neighbours whatever order the region's life left them in.
  // Without room to sort them in, they go back as emptying gives them.
  static thread_local SortScratch scratch;
  const bool sorted = SortNodes(region, scratch);
  if (!sorted) FreeBandsToCaches(region);
  region->bDirty = 0;
  Lock();
  if (sorted) {
    SpliceFront(&qvregion_shm_data->pGlobalRectList, scratch.rects);
    SpliceFront(&qvregion_shm_data->pGlobalLOL, scratch.bands);
  } else {
    ReturnCaches(region);
  }
  region->pNextFree = qvregion_shm_data->pGlobalQVRegion;
  qvregion_shm_data->pGlobalQVRegion = region;
  QVREGION_POOL_SELF_CHECK();
  Unlock();
}

}  // namespace halyard::regions
