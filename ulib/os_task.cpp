// Tasks on POSIX threads and the library's task list.
#include "os_task.h"

#include "std_assert.h"
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct OSTaskEntry {
  OS_TASK_ID id;
  char* name;
  std::int32_t priority;
  OSTaskEntry* next;
};

// The task record with what the library needs besides the public part.
// A thread's record lives until the thread has ended, so a cancelled task
// still unwinding never touches freed memory.
struct TaskRecord {
  qv_pthread_t pub;  // first: the task id is its address
  bool deleted;      // unlinked; free when the thread ends
  bool exited;       // thread ended; free when deleted
};

struct StartBlock {
  std::uintptr_t argument;
  OS_TASK_ENTRY entry;
  TaskRecord* record;
  int priority;
};

OSTaskEntry* OSTasks = nullptr;
pthread_mutex_t TaskMutex = PTHREAD_MUTEX_INITIALIZER;

// Processes fork while library tasks run; a child must not inherit the
// task list locked by a thread that does not exist in it.
[[maybe_unused]] const int TaskMutexForkSafe = [] {
  return pthread_atfork([] { pthread_mutex_lock(&TaskMutex); },
                        [] { pthread_mutex_unlock(&TaskMutex); },
                        [] { pthread_mutex_unlock(&TaskMutex); });
}();

void DestroyRecord(TaskRecord* r) {
  pthread_mutex_destroy(&r->pub.mutex);
  pthread_cond_destroy(&r->pub.cond);
  std::free(r);
}

void ThreadEnded(void* p);
pthread_key_t RecordKey() {
  static pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, ThreadEnded);
    return k;
  }();
  return key;
}

// Keeps a task from being cancelled while it holds TaskMutex.
class TaskListLock {
 public:
  TaskListLock() {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &old_);
    pthread_mutex_lock(&TaskMutex);
  }
  ~TaskListLock() {
    pthread_mutex_unlock(&TaskMutex);
    pthread_setcancelstate(old_, nullptr);
  }

 private:
  int old_;
};

// Real-time scheduling only as root, and not when HALYARD_NO_RT is set
// (tests and CI run as root and must not starve the machine).
bool RunsAsRoot() { return ::geteuid() == 0 && std::getenv("HALYARD_NO_RT") == nullptr; }

struct PriorityMap {
  float forward_scale, forward_offset, backward_scale, backward_offset;
};

const PriorityMap& Priorities() {
  static const PriorityMap map = [] {
    float min = static_cast<float>(sched_get_priority_min(SCHED_RR));
    float max = static_cast<float>(sched_get_priority_max(SCHED_RR));
    return PriorityMap{(max - min) / 254.0f, (255.0f * min - max) / 254.0f, 254.0f / (max - min),
                       (max - 255.0f * min) / (max - min)};
  }();
  return map;
}

int ToSystemPriority(int p) {
  const PriorityMap& m = Priorities();
  return static_cast<int>(static_cast<float>(p) * m.forward_scale + m.forward_offset);
}

int FromSystemPriority(int q) {
  const PriorityMap& m = Priorities();
  return static_cast<int>(static_cast<float>(q) * m.backward_scale + m.backward_offset);
}

void InitRecord(qv_pthread_t* r, pthread_t tid, const char* name) {
  static_assert(offsetof(TaskRecord, pub) == 0);
  std::memset(&r->taskVariables, 0, sizeof r->taskVariables);
  r->tid = tid;
  pthread_mutex_init(&r->mutex, nullptr);
  pthread_cond_init(&r->cond, nullptr);
  std::snprintf(r->taskVariables.tracerTaskVar.tname, sizeof r->taskVariables.tracerTaskVar.tname,
                "%s", name);
}

void* StartRoutine(void* p) {
  auto* start = static_cast<StartBlock*>(p);
  int rc = pthread_detach(pthread_self());
  if (rc != 0) std::printf("%d: pthread error (%d).\n", 283, rc);
  int policy;
  sched_param param;
  rc = pthread_getschedparam(pthread_self(), &policy, &param);
  if (rc != 0) std::printf("%d: pthread error (%d).\n", 287, rc);
  param.sched_priority = ToSystemPriority(start->priority);
  if (RunsAsRoot()) {
    rc = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
    if (rc != 0) std::printf("%d: pthread error (%d).\n", 293, rc);
  } else if (policy == SCHED_RR || policy == SCHED_FIFO) {
    // Under the normal policy there is no priority to ask for (the
    // request could only be refused), so a task started by a non-root
    // process just runs.
    rc = pthread_setschedparam(pthread_self(), policy, &param);
    if (rc != 0) std::printf("%d: pthread error (%d).\n", 299, rc);
  }
  // Wait until OS_SpawnTask has published the entry.
  pthread_mutex_lock(&start->record->pub.mutex);
  pthread_mutex_unlock(&start->record->pub.mutex);
  pthread_setspecific(RecordKey(), start->record);
  OS_TASK_ENTRY entry = start->entry;
  std::uintptr_t argument = start->argument;
  std::free(start);
  entry(argument);
  return nullptr;
}

OSTaskEntry* UnlinkLocked(OS_TASK_ID id) {
  for (OSTaskEntry** link = &OSTasks; *link != nullptr; link = &(*link)->next) {
    if ((*link)->id == id) {
      OSTaskEntry* e = *link;
      *link = e->next;
      return e;
    }
  }
  return nullptr;
}

OSTaskEntry* FindLocked(OS_TASK_ID id) {
  for (OSTaskEntry* e = OSTasks; e != nullptr; e = e->next)
    if (e->id == id) return e;
  return nullptr;
}

void FreeEntry(OSTaskEntry* curr_task) {
  QV_STD_ASSERT(curr_task->name != ((void*)0));
  std::free(curr_task->name);
  std::free(curr_task);
}

TaskRecord* RecordOf(OS_TASK_ID id) { return reinterpret_cast<TaskRecord*>(id); }

void ThreadEnded(void* p) {
  auto* r = static_cast<TaskRecord*>(p);
  bool free_now;
  {
    TaskListLock lock;
    free_now = r->deleted;
    r->exited = true;
  }
  if (free_now) DestroyRecord(r);
}

}  // namespace

extern "C" {

OS_TASK_ID OS_SpawnTask(OS_TASK_ENTRY entry, const char* name, int priority, int,
                        std::uintptr_t argument) {
  if (priority < 1 || priority > 255 || entry == nullptr) return 0;
  if (name == nullptr) name = "";
  auto* start = static_cast<StartBlock*>(std::calloc(1, sizeof(StartBlock)));
  auto* e = static_cast<OSTaskEntry*>(std::calloc(1, sizeof(OSTaskEntry)));
  char* copy = strdup(name);
  auto* task = static_cast<TaskRecord*>(std::calloc(1, sizeof(TaskRecord)));
  qv_pthread_t* record = task != nullptr ? &task->pub : nullptr;
  if (start == nullptr || e == nullptr || copy == nullptr || record == nullptr) {
    std::free(start);
    std::free(e);
    std::free(copy);
    std::free(task);
    return 0;
  }
  e->priority = RunsAsRoot() ? priority : 1;
  e->name = copy;
  e->id = reinterpret_cast<OS_TASK_ID>(record);
  start->argument = argument;
  start->entry = entry;
  start->record = task;
  start->priority = priority;
  InitRecord(record, pthread_t{}, name);
  pthread_mutex_lock(&record->mutex);
  pthread_t tid;
  if (pthread_create(&tid, nullptr, StartRoutine, start) != 0) {
    pthread_mutex_unlock(&record->mutex);
    pthread_mutex_destroy(&record->mutex);
    pthread_cond_destroy(&record->cond);
    std::free(start);
    std::free(e);
    std::free(copy);
    std::free(task);
    return 0;
  }
  record->tid = tid;
  const OS_TASK_ID id = e->id;  // the task may be gone once it runs
  {
    TaskListLock lock;
    e->next = OSTasks;
    OSTasks = e;
  }
  pthread_mutex_unlock(&record->mutex);
  sched_yield();
  return id;
}

OS_TASK_ID OS_GetSelfID(void) {
  // A task of ours knows its record even after it was unlinked by a delete
  // that has not reached it yet; searching the list would adopt it anew and
  // lose the record.
  if (auto* own = static_cast<TaskRecord*>(pthread_getspecific(RecordKey())))
    return reinterpret_cast<OS_TASK_ID>(&own->pub);
  pthread_t self = pthread_self();
  TaskListLock lock;
  for (OSTaskEntry* e = OSTasks; e != nullptr; e = e->next) {
    if (pthread_equal(reinterpret_cast<qv_pthread_t*>(e->id)->tid, self)) return e->id;
  }
  // A thread the library did not start.
  auto* adopted = static_cast<TaskRecord*>(std::calloc(1, sizeof(TaskRecord)));
  qv_pthread_t* tidPtr = adopted != nullptr ? &adopted->pub : nullptr;
  QV_STD_ASSERT(tidPtr != ((void*)0));
  auto* taskp = static_cast<OSTaskEntry*>(std::calloc(1, sizeof(OSTaskEntry)));
  QV_STD_ASSERT(taskp != ((void*)0));
  taskp->name = strdup("tMain");
  QV_STD_ASSERT(taskp->name != ((void*)0));
  InitRecord(tidPtr, self, "tMain");
  taskp->id = reinterpret_cast<OS_TASK_ID>(tidPtr);
  taskp->priority = 0;  // nothing recorded for an adopted thread
  taskp->next = OSTasks;
  OSTasks = taskp;
  pthread_setspecific(RecordKey(), adopted);
  return taskp->id;
}

OS_TaskVariables* OS_GetTaskVariables(int index) {
  if (index != TRACER_TASK_VAR) {
    std::printf("Wrong Index\n");
    return nullptr;
  }
  return &reinterpret_cast<qv_pthread_t*>(OS_GetSelfID())->taskVariables;
}

int OS_SelfSuspendTask(void) {
  auto* record = reinterpret_cast<qv_pthread_t*>(OS_GetSelfID());
  pthread_mutex_lock(&record->mutex);
  // Nothing signals it: the task stays here until it is deleted.
  pthread_cleanup_push([](void* m) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m)); },
                       &record->mutex);
  pthread_cond_wait(&record->cond, &record->mutex);
  pthread_cleanup_pop(1);
  return 0;
}

void OS_SelfDeleteTask(void) {
  OS_TASK_ID self = OS_GetSelfID();
  OSTaskEntry* curr_task;
  {
    TaskListLock lock;
    curr_task = UnlinkLocked(self);
    QV_STD_ASSERT(curr_task != ((void*)0));
    RecordOf(self)->deleted = true;  // freed when this thread has ended
  }
  FreeEntry(curr_task);
  pthread_exit(nullptr);
}

int OS_DeleteTask(OS_TASK_ID task) {
  if (task == OS_GetSelfID()) OS_SelfDeleteTask();
  OSTaskEntry* curr_task;
  bool free_now;
  {
    TaskListLock lock;
    curr_task = UnlinkLocked(task);
    QV_STD_ASSERT(curr_task != ((void*)0));
    TaskRecord* r = RecordOf(task);
    free_now = r->exited;
    r->deleted = true;
    if (!free_now) pthread_cancel(r->pub.tid);
  }
  if (free_now) DestroyRecord(RecordOf(task));
  FreeEntry(curr_task);
  return 0;
}

int OS_ChangeTaskPriority(OS_TASK_ID task, int newPriority, int* oldPriority) {
  pthread_t tid;
  {
    TaskListLock lock;
    OSTaskEntry* taskp = FindLocked(task);
    QV_STD_ASSERT(taskp != ((void*)0));
    tid = reinterpret_cast<qv_pthread_t*>(taskp->id)->tid;
  }
  int policy;
  sched_param param;
  int rc = pthread_getschedparam(tid, &policy, &param);
  if (rc != 0) return rc;
  if (oldPriority != nullptr) *oldPriority = FromSystemPriority(param.sched_priority);
  if (newPriority != 0) {
    param.sched_priority = ToSystemPriority(newPriority);
    if (policy == SCHED_RR || policy == SCHED_FIFO) rc = pthread_setschedparam(tid, policy, &param);
    if (RunsAsRoot()) {
      TaskListLock lock;
      if (OSTaskEntry* e = FindLocked(task)) e->priority = newPriority;
    }
  }
  return rc;
}

std::uint32_t OS_FindTaskByName(const char* name, OS_TASK_ID* task) {
  if (name == nullptr) return notFoundError;
  TaskListLock lock;
  for (OSTaskEntry* e = OSTasks; e != nullptr; e = e->next) {
    if (strcasecmp(e->name, name) == 0) {
      if (task != nullptr) *task = e->id;
      return noError;
    }
  }
  return notFoundError;
}

std::uint32_t OS_FindTaskName(char* buffer, OS_TASK_ID task) {
  if (buffer == nullptr) {
    std::printf("OS_FindTaskName: Buffer is not allocated\n");
    return generalError;
  }
  TaskListLock lock;
  OSTaskEntry* e = FindLocked(task);
  if (e == nullptr) return notFoundError;
  std::strcpy(buffer, e->name);
  return noError;
}

void OS_ListTasks(void) {
  TaskListLock lock;
  for (OSTaskEntry* e = OSTasks; e != nullptr; e = e->next) {
    auto* record = reinterpret_cast<qv_pthread_t*>(e->id);
    std::printf("Taskname = %-10s Taskid:%ld  TaskHandle:0x%x TaskPriority: %4d \n", e->name,
                static_cast<long>(record->tid), static_cast<unsigned>(e->id), e->priority);
  }
}

}  // extern "C"
