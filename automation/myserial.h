// The serial port of the automation client: 38400 baud, 8 data bits, odd
// parity, one stop bit, raw.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

struct serial_handle {
  int fd;                 // -1 while closed
  struct termios saved;   // the port's settings when it was opened
  std::uint32_t read_timeout_ms;
  std::uint32_t write_timeout_ms;
};

serial_handle* serial_create_handle();
void serial_delete_handle(serial_handle* sh);
int serial_connect(serial_handle* sh, const char* path);
int serial_disconnect(serial_handle* sh);  // always -1
int serial_set_timeout(serial_handle* sh, std::uint32_t read_ms, std::uint32_t write_ms);
int serial_flush_input(serial_handle* sh);
int serial_flush_output(serial_handle* sh);
ssize_t serial_read(serial_handle* sh, void* buffer, std::size_t size);
ssize_t serial_write(serial_handle* sh, const void* data, std::size_t length);
void serial_diagnostic(serial_handle* sh);

// The settings serial_connect applies, made from the port's saved ones.
struct termios serial_line_settings(const struct termios& saved);
