// Transaction queues: a request and its response in one call.
#include <cstdio>
#include <cstring>

#include "halyard/board/osal.h"
#include "os_kernel.h"

namespace osal = halyard::board::osal;
using halyard::board::Addr;

extern "C" {

OS_TRANSACTIONQUEUE_ID OS_CreateTransactionQueue(const char* name, std::uint32_t a,
                                                 std::uint32_t b, std::uint32_t c) {
  osal::CreateTransactionQueueBlock blk{};
  if (name != nullptr) std::strncpy(blk.name, name, sizeof blk.name - 1);
  blk.param[0] = a;
  blk.param[1] = b;
  blk.param[2] = c;
  if (doOsalIoctl(osal::kCreateTransactionQueue, &blk) != 0) {
    std::printf("OS_CreateTransactionQueue: ioctl failed\n");
    return 0;
  }
  return blk.id;
}

std::uint32_t OS_SendTransaction(OS_TRANSACTIONQUEUE_ID queue, const void* request,
                                 std::uint32_t requestLength, void* response,
                                 std::uint32_t responseLength, std::uint32_t* result) {
  osal::SendTransactionBlock b{};
  b.queue = queue;
  b.request = reinterpret_cast<Addr>(request);
  b.request_length = requestLength;
  b.response = reinterpret_cast<Addr>(response);
  b.response_length = responseLength;
  if (doOsalIoctl(osal::kSendTransaction, &b) != 0) {
    std::printf("OS_SendTransaction: ioctl failed\n");
    return 0;
  }
  if (result != nullptr) *result = b.result;
  return 0;
}

std::uint32_t OS_SendTransaction_NoResponse(OS_TRANSACTIONQUEUE_ID queue, const void* request,
                                            std::uint32_t requestLength) {
  osal::SendTransactionNoResponseBlock b{};
  b.queue = queue;
  b.request = reinterpret_cast<Addr>(request);
  b.request_length = requestLength;
  if (doOsalIoctl(osal::kSendTransactionNoResponse, &b) != 0) {
    std::printf("OS_SendTransaction_NoResponse: ioctl failed\n");
    return generalError;
  }
  return b.result;
}

void OS_DeleteTransactionQueue(OS_TRANSACTIONQUEUE_ID queue) {
  osal::IdBlock b{queue};
  if (doOsalIoctl(osal::kDeleteTransactionQueue, &b) != 0)
    std::printf("OS_DeleteTransactionQueue: ioctl failed\n");
}

}  // extern "C"
