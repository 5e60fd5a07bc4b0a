// Region pools: chunks, local caches, the shared free lists across
// processes, the shared segment and its checks, and the chunk table limit.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stdout_death.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "QVRegionCheck.h"
#include "QVRegionPool.h"
#include "QVRegionRuns.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "sysinit.h"

using halyard::testing::InChild;
using halyard::testing::LibraryTest;

namespace {

template <typename Node>
size_t Length(const Node* n) {
  size_t k = 0;
  for (; n != nullptr; n = n->pNext) ++k;
  return k;
}

// Every invariant of the pools at once, as the library checks it: free
// lists end, lie in the window and in chunks of their kind, and the chunk
// tables match their counters.
::testing::AssertionResult PoolsConsistent() {
  if (const char* why = QVRegionPoolMalformation()) return ::testing::AssertionFailure() << why;
  return ::testing::AssertionSuccess();
}

class RegionPool : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    ASSERT_EQ(QVSys_Inited, 1);
    d = qvregion_shm_data;
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override {
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  QVRegion* NewHeader() { return static_cast<QVRegion*>(QVRegionAlloc(nullptr, sizeof(QVRegion))); }
  void FreeHeader(QVRegion** h) { QVRegionFree(nullptr, reinterpret_cast<void**>(h), sizeof(QVRegion)); }
  QVRegionShmData* d = nullptr;
};

// Each broken invariant of the pools is named.
TEST_F(RegionPool, TheCheckNamesEachBrokenInvariant) {
  ASSERT_TRUE(PoolsConsistent());
  LOL* head = d->pGlobalLOL;
  ASSERT_NE(head, nullptr);
  LOL* next = head->pNext;
  head->pNext = head;
  EXPECT_STREQ(QVRegionPoolMalformation(), "a free list does not end");
  LOL stray{};
  head->pNext = &stray;
  EXPECT_STREQ(QVRegionPoolMalformation(), "a free node lies outside the window");
  head->pNext = reinterpret_cast<LOL*>(d->pGlobalRectList);
  EXPECT_STREQ(QVRegionPoolMalformation(), "a free node lies in no chunk of its kind");
  head->pNext = next;
  // The first node of a run names its last: one that names itself leaves
  // the rest of the chunk without a run of its own.
  LOL* end = halyard::regions::RunEnd(head);
  halyard::regions::SetRunEnd(head, head);
  EXPECT_STREQ(QVRegionPoolMalformation(), "a free list's runs are broken");
  halyard::regions::SetRunEnd(head, end);
  EXPECT_TRUE(PoolsConsistent());
  *d->alloclol += 1;
  EXPECT_STREQ(QVRegionPoolMalformation(), "band chunk table disagrees with its counter");
  *d->alloclol -= 1;
  EXPECT_TRUE(PoolsConsistent());
}

TEST_F(RegionPool, FirstProcessPublishesOneChunkOfEach) {
  EXPECT_EQ(Length(d->pGlobalLOL), size_t{QVREGION_LOL_CHUNK});
  EXPECT_EQ(Length(d->pGlobalRectList), size_t{QVREGION_RECT_CHUNK});
  EXPECT_EQ(d->pGlobalQVRegion, nullptr);
  EXPECT_EQ(*d->alloclol, 1u);
  EXPECT_EQ(*d->allocrl, 1u);
  EXPECT_EQ(d->arrayoflol[0], d->pGlobalLOL);  // linked in address order
  EXPECT_EQ(d->pGlobalLOL->pNext, d->pGlobalLOL + 1);
  EXPECT_EQ(d->cacheSema4, QVRegionMemCacheSema4);
  EXPECT_EQ(d->shmSema4, qvregion_shm_sema4);
  EXPECT_EQ(d->reserved[0] | d->reserved[1] | d->reserved[2], 0u);
  EXPECT_TRUE(PoolsConsistent());
}

TEST_F(RegionPool, SegmentIsWritableOnlyByItsOwner) {
  shmid_ds ds{};
  ASSERT_EQ(::shmctl(qvregion_shm_id, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(ds.shm_segsz, sizeof(QVRegionShmData));
}

TEST_F(RegionPool, NewRegionTakesItsCachesAndTheSeventeenthBandRefills) {
  QVRegion* r = NewHeader();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(Length(r->pLocalLOL), size_t{QVREGION_LOCAL_LOL});
  EXPECT_EQ(Length(r->pLocalRectList), size_t{QVREGION_LOCAL_RECT});
  EXPECT_EQ(Length(d->pGlobalLOL), size_t{QVREGION_LOL_CHUNK - QVREGION_LOCAL_LOL});
  EXPECT_FALSE(QVRegionIsEmpty(r));
  std::vector<LOL*> bands;
  for (int i = 0; i < QVREGION_LOCAL_LOL; ++i) bands.push_back(static_cast<LOL*>(QVRegionAlloc(r, sizeof(LOL))));
  EXPECT_EQ(r->pLocalLOL, nullptr);
  bands.push_back(static_cast<LOL*>(QVRegionAlloc(r, sizeof(LOL))));  // the 17th
  EXPECT_EQ(Length(r->pLocalLOL), size_t{QVREGION_LOCAL_LOL - 1});
  EXPECT_EQ(Length(d->pGlobalLOL), size_t{QVREGION_LOL_CHUNK - 2 * QVREGION_LOCAL_LOL});
  for (LOL* b : bands) {
    EXPECT_EQ(b->pNext, nullptr);  // handed out zeroed
    EXPECT_EQ(b->pRectList, nullptr);
  }
  // Bands given back go to the region's own cache, which emptying returns.
  for (LOL*& b : bands) QVRegionFree(r, reinterpret_cast<void**>(&b), sizeof(LOL));
  for (LOL* b : bands) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Length(r->pLocalLOL), size_t{QVREGION_LOCAL_LOL - 1 + 17});
  size_t globalRects = Length(d->pGlobalRectList);
  MakeQVRegionEmpty(r);
  EXPECT_TRUE(QVRegionIsEmpty(r));
  EXPECT_EQ(Length(d->pGlobalLOL), size_t{QVREGION_LOL_CHUNK});
  EXPECT_EQ(Length(d->pGlobalRectList), globalRects + QVREGION_LOCAL_RECT);
  FreeHeader(&r);
  EXPECT_TRUE(PoolsConsistent());
}

// Emptying a region gives each of its nodes back once: its bands'
// rectangles and bands go, one by one and in walking order, to the front of
// its caches, and the caches to the front of the global lists. The caches
// may hold nodes already, or none.
TEST_F(RegionPool, EmptyingGivesEveryNodeBackInFreeingOrder) {
  for (const bool cachesEmptied : {false, true}) {
    SCOPED_TRACE(cachesEmptied ? "caches emptied first" : "caches holding nodes");
    QVRegion* r = NewHeader();
    ASSERT_NE(r, nullptr);
    // Three bands of 1, 40 and 3 rectangles: the second one refills the
    // rectangle cache on the way.
    std::vector<std::vector<RectList*>> bands(3);
    const size_t sizes[] = {1, 40, 3};
    LOL** link = &r->pLOL;
    for (size_t i = 0; i < 3; ++i) {
      auto* b = static_cast<LOL*>(QVRegionAlloc(r, sizeof(LOL)));
      *link = b;
      link = &b->pNext;
      RectList** rl = &b->pRectList;
      for (size_t k = 0; k < sizes[i]; ++k) {
        auto* n = static_cast<RectList*>(QVRegionAlloc(r, sizeof(RectList)));
        bands[i].push_back(n);
        *rl = n;
        rl = &n->pNext;
      }
    }
    if (cachesEmptied) {
      while (r->pLocalRectList != nullptr) QVRegionAlloc(r, sizeof(RectList));
      while (r->pLocalLOL != nullptr) QVRegionAlloc(r, sizeof(LOL));
    }
    const RectList* cachedRects = r->pLocalRectList;
    const LOL* cachedBands = r->pLocalLOL;
    const RectList* oldRects = d->pGlobalRectList;
    const LOL* oldBands = d->pGlobalLOL;
    const size_t rectsBefore = Length(oldRects) + Length(cachedRects);
    const size_t bandsBefore = Length(oldBands) + Length(cachedBands);
    std::vector<const LOL*> bandNodes;
    for (const LOL* b = r->pLOL; b != nullptr; b = b->pNext) bandNodes.push_back(b);

    MakeQVRegionEmpty(r);
    EXPECT_TRUE(QVRegionIsEmpty(r));
    EXPECT_EQ(Length(d->pGlobalRectList), rectsBefore + 44);
    EXPECT_EQ(Length(d->pGlobalLOL), bandsBefore + 3);
    // The last one freed comes first, and the old cache, then the old
    // global list, follow the freed ones.
    const RectList* n = d->pGlobalRectList;
    for (size_t i = 3; i-- > 0;)
      for (size_t k = sizes[i]; k-- > 0; n = n->pNext) ASSERT_EQ(n, bands[i][k]);
    EXPECT_EQ(n, cachedRects != nullptr ? cachedRects : oldRects);
    const LOL* b = d->pGlobalLOL;
    for (size_t i = 3; i-- > 0; b = b->pNext) ASSERT_EQ(b, bandNodes[i]);
    EXPECT_EQ(b, cachedBands != nullptr ? cachedBands : oldBands);
    EXPECT_TRUE(PoolsConsistent());
    FreeHeader(&r);
  }
}

TEST_F(RegionPool, ShortGlobalListStillYieldsAFullChain) {
  // Leave 7 band nodes on the global list, then ask for 16.
  std::vector<QVRegion*> regions;
  while (Length(d->pGlobalLOL) >= QVREGION_LOCAL_LOL) regions.push_back(NewHeader());
  QVRegion* r = regions.back();
  while (Length(d->pGlobalLOL) > 7) {
    // Give a band node back through a region's cache and the empty path.
    MakeQVRegionEmpty(r);
    break;
  }
  size_t left = Length(d->pGlobalLOL);
  ASSERT_LT(left, size_t{QVREGION_LOCAL_LOL});
  QVRegion* more = NewHeader();
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(Length(more->pLocalLOL), size_t{QVREGION_LOCAL_LOL});
  EXPECT_EQ(*d->alloclol, 2u);
  EXPECT_EQ(Length(d->pGlobalLOL), QVREGION_LOL_CHUNK - (QVREGION_LOCAL_LOL - left));
  EXPECT_TRUE(PoolsConsistent());
  regions.push_back(more);
  for (QVRegion*& h : regions) FreeHeader(&h);
}

TEST_F(RegionPool, SixtyFourRegionsUseTheFirstChunksExactly) {
  std::vector<QVRegion*> regions;
  for (int i = 0; i < 64; ++i) regions.push_back(NewHeader());
  EXPECT_EQ(d->pGlobalLOL, nullptr);
  EXPECT_EQ(d->pGlobalRectList, nullptr);
  EXPECT_EQ(*d->alloclol, 1u);
  regions.push_back(NewHeader());
  EXPECT_EQ(*d->alloclol, 2u);
  EXPECT_EQ(*d->allocrl, 2u);
  EXPECT_NE(d->arrayoflol[1], nullptr);
  EXPECT_EQ(regions.back()->pLocalLOL, d->arrayoflol[1]);
  EXPECT_EQ(regions.back()->pLocalRectList, d->arrayofrl[1]);
  EXPECT_TRUE(PoolsConsistent());
  for (QVRegion*& h : regions) FreeHeader(&h);
}

TEST_F(RegionPool, FreedHeadersAreReusedLastInFirstOut) {
  QVRegion* a = NewHeader();
  QVRegion* b = NewHeader();
  QVRegion* keepA = a;
  QVRegion* keepB = b;
  FreeHeader(&a);
  FreeHeader(&b);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(d->pGlobalQVRegion, keepB);
  EXPECT_EQ(NewHeader(), keepB);
  EXPECT_EQ(NewHeader(), keepA);
  EXPECT_EQ(d->pGlobalQVRegion, nullptr);
}

TEST_F(RegionPool, PlainBlocksAndNullFrees) {
  void* block = QVRegionAlloc(nullptr, 100);
  EXPECT_TRUE(AddressIsInReservedWindow(block));
  QVRegionFree(nullptr, &block, 100);
  EXPECT_EQ(block, nullptr);
  testing::internal::CaptureStdout();
  QVRegionFree(nullptr, nullptr, sizeof(LOL));
  QVRegionFree(nullptr, &block, sizeof(LOL));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "NULL block passed to QVRegionFree\nNULL block passed to QVRegionFree\n");
  testing::internal::CaptureStdout();
  DumpQVRegionStats();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[       0,       0,       0] ");
}

TEST_F(RegionPool, NodesMoveBetweenProcesses) {
  QVRegion* r = NewHeader();
  LOL* before = d->pGlobalLOL;
  // A second process takes a region from the same lists and frees it; the
  // parent then gets that very header back.
  int rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    auto* h = static_cast<QVRegion*>(QVRegionAlloc(nullptr, sizeof(QVRegion)));
    if (h == nullptr) return 1;
    auto* band = static_cast<LOL*>(QVRegionAlloc(h, sizeof(LOL)));
    auto* rect = static_cast<RectList*>(QVRegionAlloc(h, sizeof(RectList)));
    band->pRectList = rect;
    h->pLOL = band;
    QVRegionFree(nullptr, reinterpret_cast<void**>(&h), sizeof(QVRegion));
    Ravelin_Terminate();
    return 0;
  });
  EXPECT_EQ(rc, 0);
  ASSERT_NE(d->pGlobalQVRegion, nullptr);
  EXPECT_EQ(d->pGlobalLOL, before);  // the child's nodes all came back
  EXPECT_TRUE(PoolsConsistent());
  QVRegion* again = NewHeader();
  EXPECT_NE(again, nullptr);
  FreeHeader(&again);
  FreeHeader(&r);
}

TEST_F(RegionPool, SecondProcessSeesTheSameHeads) {
  int rc = InChild([lol = d->pGlobalLOL, rect = d->pGlobalRectList, sema = QVRegionMemCacheSema4] {
    halyard::testing::ResetLibraryProcessState();
    if (QVRegionMultiProcess_Init() != noError) return 1;
    if (qvregion_shm_data == nullptr || qvregion_shm_data->pGlobalLOL != lol) return 2;
    if (pGlobalRectList != rect || QVRegionMemCacheSema4 != sema) return 3;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(RegionPool, FirstAllocationBeforeBringUpJoinsThePools) {
  int rc = InChild([lol = d->pGlobalLOL] {
    halyard::testing::ResetLibraryProcessState();
    auto* h = static_cast<QVRegion*>(QVRegionAlloc(nullptr, sizeof(QVRegion)));
    if (h == nullptr || h->pLocalLOL != lol) return 1;  // taken from the live list
    QVRegionFree(nullptr, reinterpret_cast<void**>(&h), sizeof(QVRegion));
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Length(d->pGlobalLOL), size_t{QVREGION_LOL_CHUNK});
  EXPECT_TRUE(PoolsConsistent());
}

TEST(RegionPoolSegment, AbsentSegmentIsNoErrorAndTeardownWithoutInitSaysSo) {
  halyard::testing::ScratchRoot root;
  halyard::testing::ResetLibraryProcessState();
  EXPECT_EQ(QVRegionMultiProcess_Init(), noError);
  EXPECT_EQ(qvregion_shm_data, nullptr);
  testing::internal::CaptureStdout();
  FreeQVRegionCache();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FreeQVRegionCache: QVRegionMemCacheSema4 not intialised, nothing to free\n");
}

class RegionSegment : public LibraryTest {};

TEST_F(RegionSegment, SegmentWithoutSemaphoreIsAnError) {
  int id = ::shmget(halyard::HostIpcKey(QVREGION_SHM_KEY), sizeof(QVRegionShmData), IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QVRegionMultiProcess_Init(), generalError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "QVRegion_MultiProcessInit: Shared Memory Semaphore Not Initiailized\n");
  EXPECT_EQ(qvregion_shm_data, nullptr);
}

TEST_F(RegionSegment, ForeignSegmentIsNotTakenOver) {
  // Writable by others: not what this library makes.
  int id = ::shmget(halyard::HostIpcKey(QVREGION_SHM_KEY), sizeof(QVRegionShmData), IPC_CREAT | 0666);
  ASSERT_GE(id, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QVRegionMultiProcess_Init(), generalError);
  testing::internal::GetCapturedStdout();
  EXPECT_LIB_DEATH(InitQVRegionMemAllocRoutine(), "InitQVRegionMemAllocRoutine: Creation of shared memory failed");
}

TEST_F(RegionSegment, StaleSegmentOfAGoneBoardIsReplaced) {
  // A segment left by an earlier board: our own, but naming semaphores that
  // do not exist now.
  int id = ::shmget(halyard::HostIpcKey(QVREGION_SHM_KEY), sizeof(QVRegionShmData), IPC_CREAT | 0600);
  ASSERT_GE(id, 0);
  auto* stale = static_cast<QVRegionShmData*>(::shmat(id, nullptr, 0));
  stale->shmSema4 = 4000;
  stale->cacheSema4 = 4001;
  stale->pGlobalLOL = reinterpret_cast<LOL*>(0x12345678);
  ::shmdt(stale);
  testing::internal::CaptureStdout();
  Ravelin_Init();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(QVSys_Inited, 1);
  EXPECT_NE(qvregion_shm_id, id);
  EXPECT_EQ(Length(qvregion_shm_data->pGlobalLOL), size_t{QVREGION_LOL_CHUNK});
  Ravelin_Terminate();
}

// The child brings the library up itself: it dies with the pools in use.
using RegionPoolDeathTest = LibraryTest;

TEST_F(RegionPoolDeathTest, FullChunkTableFailsInsteadOfWritingPastIt) {
  EXPECT_LIB_DEATH(
      {
        Ravelin_Init();
        QVRegion* r = static_cast<QVRegion*>(QVRegionAlloc(nullptr, sizeof(QVRegion)));
        // 256 chunks of 1024 band nodes, then one node more.
        for (uint32_t i = 0; i < QVREGION_CHUNK_TABLE_SIZE * QVREGION_LOL_CHUNK; ++i) QVRegionAlloc(r, sizeof(LOL));
        if (*alloclol != QVREGION_CHUNK_TABLE_SIZE || !PoolsConsistent()) std::abort();
        std::fprintf(stderr, "table full\n");
        QVRegionAlloc(r, sizeof(LOL));
      },
      "table full\n(.|\n)*CreatePool: chunk table full\n(.|\n)*Allocation for pGlobalLOL failed");
}

TEST_F(RegionPoolDeathTest, ExhaustionGivesThePoolLockBack) {
  Ravelin_Init();
  QVRegion* r = static_cast<QVRegion*>(QVRegionAlloc(nullptr, sizeof(QVRegion)));
  // A process that dies of pool exhaustion must not leave the lock taken.
  EXPECT_LIB_DEATH(
      {
        // As if the table were full: every entry taken (by the one chunk), so
        // that the pools stay well formed for their self-checks.
        for (uint32_t i = *alloclol; i < QVREGION_CHUNK_TABLE_SIZE; ++i) arrayoflol[i] = arrayoflol[0];
        *alloclol = QVREGION_CHUNK_TABLE_SIZE;
        for (;;) QVRegionAlloc(r, sizeof(LOL));
      },
      "Allocation for pGlobalLOL failed");
  // The table lives in the shared window: the child's entries are ours too.
  for (uint32_t i = 1; i < QVREGION_CHUNK_TABLE_SIZE; ++i) arrayoflol[i] = nullptr;
  *alloclol = 1;
  EXPECT_EQ(OS_TakeSemaphore_NoWait(QVRegionMemCacheSema4), 0);
  OS_GiveSemaphore(QVRegionMemCacheSema4);
  QVRegionFree(nullptr, reinterpret_cast<void**>(&r), sizeof(QVRegion));
  Ravelin_Terminate();
}

// Free lists as runs: whatever order nodes are freed and taken in, each
// list holds its nodes in order and its runs say where they end; counting,
// finding the last node, detaching and taking ranges agree with a plain
// walk of the list.
template <typename Node>
std::vector<Node*> Walk(Node* n) {
  std::vector<Node*> out;
  for (; n != nullptr; n = n->pNext) out.push_back(n);
  return out;
}
template <typename Node>
::testing::AssertionResult RunsAgree(Node* list, const std::vector<Node*>& want) {
  if (Walk(list) != want) return ::testing::AssertionFailure() << "list order differs";
  for (Node* h = list; h != nullptr;) {
    Node* e = halyard::regions::RunEnd(h);
    const std::ptrdiff_t step = e >= h ? 1 : -1;
    Node* n = h;
    for (; n != e; n += step)
      if (n->pNext != n + step) return ::testing::AssertionFailure() << "a run is not its nodes";
    h = n->pNext;
  }
  return ::testing::AssertionSuccess();
}

TEST(RegionFreeRuns, ListsKeepTheirOrderAndRuns) {
  using namespace halyard::regions;
  struct Case {
    const char* what;
    std::vector<int> pushes;  // node indexes, each pushed in front
    int pops;                 // then taken from the front
    int runs;                 // neighbours pushed one after the other join
  } cases[] = {
      {"rising", {0, 1, 2, 3, 4, 5}, 0, 1},
      {"falling", {5, 4, 3, 2, 1, 0}, 0, 1},
      {"scattered", {7, 2, 9, 4, 0}, 0, 5},
      {"turns", {0, 1, 2, 21, 20, 19, 30, 31, 40}, 0, 4},
      {"popped into a run", {10, 9, 8, 7, 6, 3}, 3, 1},
      {"popped whole", {4, 3, 2}, 3, 0},
      {"one", {12}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RectList nodes[64] = {};
    RectList* list = nullptr;
    std::vector<RectList*> want;
    for (int i : c.pushes) {
      PushFree(&list, &nodes[i]);
      want.insert(want.begin(), &nodes[i]);
      ASSERT_TRUE(RunsAgree(list, want));
    }
    for (int i = 0; i < c.pops; ++i) {
      ASSERT_EQ(PopFree(&list), want.front());
      want.erase(want.begin());
      ASSERT_TRUE(RunsAgree(list, want));
    }
    int runs = 0;
    for (RectList* h = list; h != nullptr; h = RunEnd(h)->pNext) ++runs;
    EXPECT_EQ(runs, c.runs);
    if (want.empty()) continue;
    EXPECT_EQ(CountFree(list, 1000), want.size());
    EXPECT_GE(CountFree(list, 1), 1u);
    EXPECT_EQ(LastFree(list), want.back());
    // Ranges: neighbours from the lowest up, the set the list's front held.
    RectList* copy = list;
    std::vector<RectList*> taken;
    while (copy != nullptr) {
      RectList* low = nullptr;
      const uint32_t n = TakeFreeRange(&copy, 2, &low);
      for (uint32_t k = 0; k < n; ++k) taken.push_back(low + k);
      ASSERT_TRUE(RunsAgree(copy, std::vector<RectList*>(want.begin() + taken.size(), want.end())));
    }
    std::vector<RectList*> sortedTaken = taken, sortedWant = want;
    std::sort(sortedTaken.begin(), sortedTaken.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedTaken, sortedWant);
    // Detaching the first k nodes leaves two lists with their runs.
    for (std::size_t k = 1; k <= want.size(); ++k) {
      RectList* again = nullptr;
      for (int i : c.pushes) PushFree(&again, &nodes[i]);
      for (int i = 0; i < c.pops; ++i) PopFree(&again);
      RectList* front = DetachFree(&again, static_cast<uint32_t>(k));
      EXPECT_TRUE(RunsAgree(front, std::vector<RectList*>(want.begin(), want.begin() + k)));
      EXPECT_TRUE(RunsAgree(again, std::vector<RectList*>(want.begin() + k, want.end())));
    }
  }
}

}  // namespace
