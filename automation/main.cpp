// vrns9p: sends one Sony 9-pin command to the playout service and prints the
// command, the answer and the time the exchange took.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>

#include "cli.h"
#include "halyard/version.h"
#include "k4handler.h"
#include "mysocket.h"

namespace {

[[gnu::used]] const char kVersion[] = HALYARD_VERSION_FULL;

// The service's fixed address; the environment may point elsewhere (tests
// run several services side by side).
const char* Setting(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' ? v : fallback;
}

// An address from the environment must be a dotted IPv4 address as it
// stands: the connect would take "300.1.1.1" as 44.1.1.1, and the command
// would go to a host nobody named.
bool Usable(const char* address) {
  in_addr a{};
  return inet_pton(AF_INET, address, &a) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return VRNS9P_OK;
  }
  if (mysocket_init() != 0) return VRNS9P_SETUP_FAILED;
  k4handler_handle handle = k4handler_create();
  if (handle == nullptr) {
    std::printf("Error: out of memory\n");
    mysocket_free();
    return VRNS9P_SETUP_FAILED;
  }
  // Set but empty is no address either.
  const char* setting = std::getenv("VRNS9P_SERVICE_ADDRESS");
  const char* address = setting != nullptr ? setting : VRNS9P_SERVICE_ADDRESS;
  const char* port = Setting("VRNS9P_SERVICE_PORT", VRNS9P_SERVICE_PORT);
  if ((setting != nullptr && !Usable(setting)) || k4handler_connect_eth(handle, address, port) != 0) {
    std::printf("Error: Failed to connect to %s\n", address);
    k4handler_delete(handle);
    mysocket_free();
    return VRNS9P_SETUP_FAILED;
  }
  k4handler_set_timeout(handle, VRNS9P_TIMEOUT_MS);
  vrns9p_status status = execute_str(handle, argv[1]);
  k4handler_delete(handle);
  mysocket_free();
  return status;
}
