// vrnmcastd: announces the appliance by sending its version text to an IPv4
// multicast group every few seconds.
#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "daemonize.h"
#include "halyard/version.h"
#include "port_option.h"
#include "socket.h"

namespace {

constexpr int kDefaultPort = 8181;
constexpr const char* kDefaultGroup = "224.1.1.50";
constexpr std::size_t kDatagramSize = 1024;
constexpr std::size_t kMaxText = 1022;

struct McastdApp {
  std::int32_t daemonize;
  std::int32_t port;
  struct in_addr group;
  int sock;
  unsigned period;
};

void printUsage() {
  std::printf(
      "USAGE:  vrnmcastd.out [OPTIONS]\n\t-d        : daemonize application\n\t-n <port> : set the server "
      "port (default \"%d\")\n\t-a <addr> : IPv4 multicast address (default \"%s\")\n",
      kDefaultPort, kDefaultGroup);
}

void mcastdInit(McastdApp* m, int argc, char** argv) {
  std::memset(m, 0, sizeof *m);
  m->port = kDefaultPort;
  inet_pton(AF_INET, kDefaultGroup, &m->group);
  m->sock = -1;
  m->period = 5;
  int opt;
  while ((opt = getopt(argc, argv, "dn:a:")) != -1) {
    switch (opt) {
      case 'd':
        m->daemonize = 1;
        break;
      case 'n':
        if (!ParsePortOption(optarg, &m->port)) {
          printUsage();
          std::exit(0);
        }
        break;
      case 'a':
        if (inet_pton(AF_INET, optarg, &m->group) != 1) {
          std::printf("-a: Invalid address\n");
          std::exit(-1);
        }
        break;
      default:
        printUsage();
        std::exit(0);
    }
  }
}

void mcastdStartup(McastdApp* m) {
  socketInit();
  m->sock = socketSocket(AF_INET, SOCK_DGRAM, 0);
  struct sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  socketBind(m->sock, reinterpret_cast<struct sockaddr*>(&local), sizeof local);
  unsigned char loop = 0, ttl = 32;
  struct in_addr any = {};
  any.s_addr = htonl(INADDR_ANY);
  socketSetSockOpt(m->sock, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  socketSetSockOpt(m->sock, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  socketSetSockOpt(m->sock, IPPROTO_IP, IP_MULTICAST_IF, &any, sizeof any);
  if (m->daemonize) (void)daemonize(0, 0);
}

[[noreturn]] void mcastdLoop(McastdApp* m) {
  struct sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr = m->group;
  to.sin_port = htons(static_cast<std::uint16_t>(m->port & 0xFFFF));
  unsigned char datagram[kDatagramSize] = {};
  std::size_t n = strnlen(HALYARD_VERSION_FULL, kMaxText);
  std::memcpy(datagram, HALYARD_VERSION_FULL, n);
  for (;;) {
    if (socketSendTo(m->sock, datagram, sizeof datagram, 0, reinterpret_cast<struct sockaddr*>(&to),
                     sizeof to) < 0) {
      std::perror("sendto");
    }
    sleep(m->period);
  }
}

}  // namespace

int main(int argc, char** argv) {
  McastdApp app;
  mcastdInit(&app, argc, argv);
  mcastdStartup(&app);
  mcastdLoop(&app);
}
