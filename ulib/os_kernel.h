// Kernel OS objects of the OS driver ("/dev/QVOsal"): semaphores, message
// and transaction queues, cache and clocks, interrupts, the kernel print
// relay, display processor register writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os_task.h"
#include "qv_errors.h"

extern "C" {

typedef std::uint32_t OS_SEMAPHORE_ID;
typedef std::uint32_t OS_MESSAGEQUEUE_ID;
typedef std::uint32_t OS_TRANSACTIONQUEUE_ID;

enum SEMTYPE { SEM_BINARY = 1, SEM_COUNTING = 2, SEM_MUTEX = 3 };
enum MQ_PRIO { MQ_NORMAL = 0, MQ_URGENT = 1 };
enum MQ_STATUS { MQ_FULL = 0, MQ_EMPTY = 1, MQ_PARTIAL = 2, MQ_DESTROY = 3 };
enum SEMA_STATUS { SEMA_CREATED = 0, SEMA_DESTROY = 1 };

// The gateway: 0 when the request succeeded, -1 when it failed (errno set).
int doOsalIoctl(std::uint32_t request, void* block);
int OsalTerminate(void);

// Semaphores.
OS_SEMAPHORE_ID OS_CreateBinarySemaphore(const char* name, std::uint32_t option,
                                         std::uint32_t initial);
OS_SEMAPHORE_ID OS_CreateCountingSemaphore(const char* name, std::uint32_t option,
                                           std::uint32_t count);
OS_SEMAPHORE_ID OS_CreateMutexSemaphore(const char* name);
int OS_DeleteSemaphore(OS_SEMAPHORE_ID id);
int OS_TakeSemaphore(OS_SEMAPHORE_ID id);
int OS_TakeSemaphore_Wait(OS_SEMAPHORE_ID id, std::uint32_t ticks);
int OS_TakeSemaphore_NoWait(OS_SEMAPHORE_ID id);
int OS_GiveSemaphore(OS_SEMAPHORE_ID id);
std::uint32_t OS_FindSemaphoreByName(const char* name, OS_SEMAPHORE_ID* id);
std::uint32_t OS_FindSemaphoreName(char* buffer, OS_SEMAPHORE_ID id);
void OS_ListSemaphores(std::uint32_t first, std::uint32_t second);
void OS_FlushSemaphore(OS_SEMAPHORE_ID id);

// Kernel message queues.
OS_MESSAGEQUEUE_ID OS_CreateKernelMessageQueue(const char* name, std::uint32_t option,
                                               std::uint32_t maxMessages,
                                               std::uint32_t messageLength);
int OS_DeleteKernelMessageQueue(OS_MESSAGEQUEUE_ID queue);
std::uint32_t OS_SendKernelMessage(OS_MESSAGEQUEUE_ID queue, const void* message,
                                   std::uint32_t length);
std::uint32_t OS_SendUrgentKernelMessage(OS_MESSAGEQUEUE_ID queue, const void* message,
                                         std::uint32_t length);
std::uint32_t OS_ReceiveKernelMessage(OS_MESSAGEQUEUE_ID queue, void* buffer,
                                      std::uint32_t size, std::uint32_t* received);
std::uint32_t OS_ReceiveKernelMessage_Wait(OS_MESSAGEQUEUE_ID queue, void* buffer,
                                           std::uint32_t size, std::uint32_t* received,
                                           std::uint32_t ticks);
std::uint32_t OS_ReceiveKernelMessage_NoWait(OS_MESSAGEQUEUE_ID queue, void* buffer,
                                             std::uint32_t size, std::uint32_t* received);
std::uint32_t OS_FindKernelMessageQueueByName(const char* name, OS_MESSAGEQUEUE_ID* queue);
std::uint32_t OS_FindKernelMessageQueueName(char* buffer, OS_MESSAGEQUEUE_ID queue);

// User message queues: the kernel queues under other names.
OS_MESSAGEQUEUE_ID OS_CreateMessageQueue(const char* name, std::uint32_t option,
                                         std::uint32_t maxMessages, std::uint32_t messageLength);
int OS_DeleteMessageQueue(OS_MESSAGEQUEUE_ID queue);
std::uint32_t OS_FindMessageQueueByName(const char* name, OS_MESSAGEQUEUE_ID* queue);
std::uint32_t OS_FindMessageQueueName(char* buffer, OS_MESSAGEQUEUE_ID queue);
void OS_ListMessageQueues(void);

// Transaction queues.
OS_TRANSACTIONQUEUE_ID OS_CreateTransactionQueue(const char* name, std::uint32_t a,
                                                 std::uint32_t b, std::uint32_t c);
std::uint32_t OS_SendTransaction(OS_TRANSACTIONQUEUE_ID queue, const void* request,
                                 std::uint32_t requestLength, void* response,
                                 std::uint32_t responseLength, std::uint32_t* result);
std::uint32_t OS_SendTransaction_NoResponse(OS_TRANSACTIONQUEUE_ID queue, const void* request,
                                            std::uint32_t requestLength);
void OS_DeleteTransactionQueue(OS_TRANSACTIONQUEUE_ID queue);

// Memory, cache, clocks and counters.
std::uint32_t OS_GetPhysicalAddress(const void* address);
int OS_FlushDataCache(const void* address, std::uint32_t length);
int OS_InvalidateDataCache(const void* address, std::uint32_t length);
int OS_AddressIsInQVMemory(const void* address);
std::uint32_t GetSysPLL(void);
std::uint32_t GetMIFPLL(void);
float GetSysClockRate(void);
float GetMIFClockRate(void);
std::uint32_t GetPLLClkSettings(float reference1, float reference2, void* record);
int Ravelin_GetExternalPixelClockFrequencies(std::uint32_t* count, float** table);
int Ravelin_SetExternalPixelClockFrequency(float frequency);
std::uint32_t Ravelin_SynchronizeToAnalogClock(std::uint32_t word);
void GetQVPhysFreeMemoryStatistics(std::uint32_t pool, std::uint32_t* a, std::uint32_t* b,
                                   std::uint32_t* c, std::uint32_t* d);
void PrintQVPhysMemoryUsageInformation(std::uint32_t a, std::uint32_t b);
std::uint32_t OS_GetCPUCycleCount(void);
std::uint32_t OS_GetCPUCycleFrequency(void);
int SetErrorStrategyForCallback(std::uint32_t id, std::uint32_t strategy);

// Interrupts and display processor registers.
typedef void (*QVInterruptHandler)(std::uint32_t vector, std::uint32_t bytes);
std::uint32_t ISRStatistics(void);
OS_SEMAPHORE_ID GetQVInterruptSemaphore(std::uint32_t vector);
const char* QVInterruptVectorString(std::uint32_t vector);
int SetQVInterrupt(std::uint32_t vector, QVInterruptHandler handler);
int SetQVDeferredInterrupt(std::uint32_t vector, QVInterruptHandler handler, const char* name,
                           std::uint32_t a, std::uint32_t b);
int WriteDPCReg(std::uint32_t a, std::uint32_t b, std::uint32_t c);
int WriteDPCRegBits(std::uint32_t reg, std::uint32_t high, std::uint32_t low, std::uint32_t value,
                    std::uint32_t mode);
int WriteDPCRegBits2(std::uint32_t reg1, std::uint32_t high1, std::uint32_t low1,
                     std::uint32_t value1, std::uint32_t reg2, std::uint32_t high2,
                     std::uint32_t low2, std::uint32_t value2, std::uint32_t mode);

// Kernel print relay.
struct usrPrintInfo_t {
  std::int32_t fifoId;
  OS_TASK_ID taskId;
  volatile std::uint8_t stop;
};
extern usrPrintInfo_t usrPrintInfo;
std::uint32_t SpawnPrintfUserTask(void);
void DeletePrintfUserTask(void);

// Id of "InterruptSema4": set by bring-up (QVRegMap), used by
// OS_DisableInterrupts. Defined here.
extern OS_SEMAPHORE_ID QVInterruptSema4;

// The transport driver's FIFO-number pool.
int OS_GetFIFO(void);
std::uint32_t OS_ReleaseFIFO(int fifo);

}  // extern "C"

namespace halyard::ulib {
// Gives back a semaphore used as a lock. A give whose request fails is
// issued again for a while: a lock left taken keeps every later taker
// waiting, the giver included. 0, or -1 when every request failed.
int GiveLock(OS_SEMAPHORE_ID id);
}  // namespace halyard::ulib
