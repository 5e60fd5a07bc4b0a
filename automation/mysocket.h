// Thin socket wrappers: each returns what its system call returns.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

int mysocket_init();  // 0: nothing needs setting up
void mysocket_free();
int mysocket_open(int family, int type, int protocol);
int mysocket_close(int fd);
int mysocket_bind(int fd, const struct sockaddr* address, socklen_t length);
int mysocket_connect(int fd, const struct sockaddr* address, socklen_t length);
int mysocket_listen(int fd, int backlog);
ssize_t mysocket_read(int fd, void* buffer, std::size_t size);
ssize_t mysocket_write(int fd, const void* data, std::size_t length);
ssize_t mysocket_sendto(int fd, const void* data, std::size_t length, int flags,
                        const struct sockaddr* address, socklen_t address_length);
ssize_t mysocket_recvfrom(int fd, void* buffer, std::size_t size, int flags,
                          struct sockaddr* address, socklen_t* address_length);
