// Kernel message queues, and the user message queue calls built on them.
#include <cstdio>
#include <cstring>

#include "halyard/board/osal.h"
#include "os_kernel.h"

namespace osal = halyard::board::osal;

namespace {

std::uint32_t Send(OS_MESSAGEQUEUE_ID queue, const void* message, std::uint32_t length,
                   std::uint8_t priority) {
  osal::SendMessageBlock b{};
  b.queue = queue;
  b.message = reinterpret_cast<halyard::board::Addr>(message);
  b.length = length;
  b.priority = priority;
  if (doOsalIoctl(osal::kSendMessage, &b) != 0) return generalError;
  return b.result;
}

std::uint32_t Receive(OS_MESSAGEQUEUE_ID queue, void* buffer, std::uint32_t size,
                      std::uint32_t* received, std::uint32_t mode, std::uint32_t ticks) {
  osal::ReceiveMessageBlock b{};
  b.queue = queue;
  b.buffer = reinterpret_cast<halyard::board::Addr>(buffer);
  b.size = size;
  b.mode = mode;
  b.ticks = ticks;
  if (doOsalIoctl(osal::kReceiveMessage, &b) != 0) return generalError;
  if (b.result != noError) return b.result;
  if (received != nullptr) *received = b.received;
  return noError;
}

}  // namespace

extern "C" {

OS_MESSAGEQUEUE_ID OS_CreateKernelMessageQueue(const char* name, std::uint32_t option,
                                               std::uint32_t maxMessages,
                                               std::uint32_t messageLength) {
  osal::CreateQueueBlock b{};
  if (name != nullptr) std::strncpy(b.name, name, sizeof b.name - 1);
  b.option = option;
  b.max_messages = maxMessages;
  b.message_length = messageLength;
  if (doOsalIoctl(osal::kCreateMessageQueue, &b) != 0) return 0;
  OS_Delay(100);  // one second, as the kernel's queue set-up always took
  return b.id;
}

int OS_DeleteKernelMessageQueue(OS_MESSAGEQUEUE_ID queue) {
  // The id itself goes where the block address would.
  return doOsalIoctl(osal::kDeleteMessageQueue,
                     reinterpret_cast<void*>(static_cast<std::uintptr_t>(queue)));
}

std::uint32_t OS_SendKernelMessage(OS_MESSAGEQUEUE_ID queue, const void* message,
                                   std::uint32_t length) {
  return Send(queue, message, length, MQ_NORMAL);
}

std::uint32_t OS_SendUrgentKernelMessage(OS_MESSAGEQUEUE_ID queue, const void* message,
                                         std::uint32_t length) {
  return Send(queue, message, length, MQ_URGENT);
}

std::uint32_t OS_ReceiveKernelMessage(OS_MESSAGEQUEUE_ID queue, void* buffer, std::uint32_t size,
                                      std::uint32_t* received) {
  return Receive(queue, buffer, size, received, osal::kReceiveForever, 0);
}

std::uint32_t OS_ReceiveKernelMessage_Wait(OS_MESSAGEQUEUE_ID queue, void* buffer,
                                           std::uint32_t size, std::uint32_t* received,
                                           std::uint32_t ticks) {
  return Receive(queue, buffer, size, received, osal::kReceiveTimeout, ticks);
}

std::uint32_t OS_ReceiveKernelMessage_NoWait(OS_MESSAGEQUEUE_ID queue, void* buffer,
                                             std::uint32_t size, std::uint32_t* received) {
  return Receive(queue, buffer, size, received, osal::kReceiveNoWait, 0);
}

std::uint32_t OS_FindKernelMessageQueueByName(const char* name, OS_MESSAGEQUEUE_ID* queue) {
  osal::FindByNameBlock b{};
  if (name != nullptr) std::strncpy(b.name, name, sizeof b.name - 1);
  if (doOsalIoctl(osal::kFindMessageQueue, &b) != 0) return generalError;
  if (queue != nullptr) *queue = b.id;
  return b.result;
}

std::uint32_t OS_FindKernelMessageQueueName(char* buffer, OS_MESSAGEQUEUE_ID queue) {
  osal::QueueNameBlock b{};
  b.id = queue;
  if (doOsalIoctl(osal::kMessageQueueName, &b) != 0) return generalError;
  if (buffer != nullptr) std::memcpy(buffer, b.name, sizeof b.name);
  return b.result;
}

OS_MESSAGEQUEUE_ID OS_CreateMessageQueue(const char* name, std::uint32_t option,
                                         std::uint32_t maxMessages, std::uint32_t messageLength) {
  return OS_CreateKernelMessageQueue(name, option, maxMessages, messageLength);
}

int OS_DeleteMessageQueue(OS_MESSAGEQUEUE_ID queue) { return OS_DeleteKernelMessageQueue(queue); }

std::uint32_t OS_FindMessageQueueByName(const char* name, OS_MESSAGEQUEUE_ID* queue) {
  return OS_FindKernelMessageQueueByName(name, queue);
}

std::uint32_t OS_FindMessageQueueName(char* buffer, OS_MESSAGEQUEUE_ID queue) {
  return OS_FindKernelMessageQueueName(buffer, queue);
}

// The process-local registry it walks is never filled.
void OS_ListMessageQueues(void) {}

}  // extern "C"
