// A loaded board in a scratch root and a library whose process state starts
// from nothing, as in a freshly started program.
#pragma once

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <functional>
#include <string>

#include "QVRegionPool.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "halyard/hostroot.h"
#include "halyard/testing/board_fixture.h"
#include "sysinit.h"

namespace halyard::testing {

// Forgets everything this process knew of a previous board.
// Unmaps by hand: GraphicsTerminate would delete the kernel semaphore that
// other processes of the board share by name.
inline void ResetLibraryProcessState() {
  if (QV_IREG_BASE != 0) ::munmap(reinterpret_cast<void*>(QV_IREG_BASE), QV_REGISTER_WINDOW_LENGTH);
  QV_IREG_BASE = 0;
  QVInterruptSema4 = 0;
  if (qv_mem_offset != 0) ::munmap(reinterpret_cast<void*>(qv_mem_offset), QV_MEMORY_LENGTH);
  qv_mem_offset = 0;
  if (Gfxfd >= 0) halyard::board::Close(Gfxfd);
  Gfxfd = -1;
  GraphicsInited = 0;
  if (Reserved_memory_offset != 0) ::munmap(reinterpret_cast<void*>(Reserved_memory_offset), Reserved_memory_size);
  Reserved_memory_offset = 0;
  Reserved_memory_size = 0;
  QVSysInitShare_struct = QVSysInitShareVariables_t{};
  QVSys_Inited = 0;
  VideoDeviceHandle = -1;
  if (qvregion_shm_data != nullptr) ::shmdt(qvregion_shm_data);
  qvregion_shm_data = nullptr;
  qvregion_shm_id = -1;
  QVRegionMemCacheSema4 = qvregion_shm_sema4 = 0;
  arrayoflol = nullptr;
  arrayofrl = nullptr;
  alloclol = allocrl = nullptr;
  pGlobalQVRegion = nullptr;
  pGlobalLOL = nullptr;
  pGlobalRectList = nullptr;
  OsalTerminate();
}

// Removes the region pools' segment of the current root, if a test left one.
inline void RemoveRegionSegment() {
  int id = ::shmget(HostIpcKey(QVREGION_SHM_KEY), 0, 0);
  if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
}

class LibraryTest : public BoardTest {
 protected:
  void SetUp() override {
    ResetLibraryProcessState();
    BoardTest::SetUp();
  }
  void TearDown() override {
    ResetLibraryProcessState();
    RemoveRegionSegment();
    BoardTest::TearDown();
  }
};

// Runs `body` in a forked child and returns its exit status; the child's
// gtest expectations do not reach the parent, so bodies return a code.
inline int InChild(const std::function<int()>& body) { return RunInChild(body, 60); }

}  // namespace halyard::testing
