// Thin socket wrappers. The set-up calls never return on failure: they print
// like perror() with their label and end the process with errno as status.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

void socketInit();
int socketSocket(int family, int type, int protocol);
int socketBind(int sock, const struct sockaddr* addr, socklen_t addrlen);
int socketListen(int sock, int backlog);
int socketSetSockOpt(int sock, int level, int name, const void* value, socklen_t len);
int socketAccept(int sock, struct sockaddr* addr, socklen_t* addrlen);

// The timeout arguments are accepted and unused: time limits come from the
// socket options the caller sets.
ssize_t socketRead(int sock, void* buf, size_t len, int timeout);
ssize_t socketReadn(int sock, void* buf, size_t len, int timeout);
ssize_t socketWrite(int sock, const void* buf, size_t len, int timeout);
ssize_t socketSendTo(int sock, const void* buf, size_t len, int flags, const struct sockaddr* to,
                     socklen_t tolen);
ssize_t socketRecvFrom(int sock, void* buf, size_t len, int flags, struct sockaddr* from,
                       socklen_t* fromlen);
int socketShutdown(int sock, int how);
