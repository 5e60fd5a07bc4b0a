#include "mysocket.h"

#include <unistd.h>

int mysocket_init() { return 0; }
void mysocket_free() {}
int mysocket_open(int family, int type, int protocol) { return socket(family, type, protocol); }
int mysocket_close(int fd) { return close(fd); }
int mysocket_bind(int fd, const struct sockaddr* address, socklen_t length) {
  return bind(fd, address, length);
}
int mysocket_connect(int fd, const struct sockaddr* address, socklen_t length) {
  return connect(fd, address, length);
}
int mysocket_listen(int fd, int backlog) { return listen(fd, backlog); }
// MSG_NOSIGNAL: a peer that went away must give an error, not end the client.
ssize_t mysocket_read(int fd, void* buffer, std::size_t size) { return recv(fd, buffer, size, 0); }
ssize_t mysocket_write(int fd, const void* data, std::size_t length) {
  return send(fd, data, length, MSG_NOSIGNAL);
}
ssize_t mysocket_sendto(int fd, const void* data, std::size_t length, int flags,
                        const struct sockaddr* address, socklen_t address_length) {
  return sendto(fd, data, length, flags | MSG_NOSIGNAL, address, address_length);
}
ssize_t mysocket_recvfrom(int fd, void* buffer, std::size_t size, int flags,
                          struct sockaddr* address, socklen_t* address_length) {
  return recvfrom(fd, buffer, size, flags, address, address_length);
}
