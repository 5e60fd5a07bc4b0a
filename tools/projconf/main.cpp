// projconf: asks for the projector settings and writes the configuration file.
#include <arpa/inet.h>
#include <readline/readline.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/hostroot.h"
#include "projconf.h"

namespace halyard::projconf {
namespace {

// One line without its line feed, or null at end of input. No history.
char* _readline(const char* prompt) { return readline(prompt); }

char* _trimright(char* text) {
  std::size_t n = std::strlen(text);
  while (n > 1 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
  return text;
}

char* _trimleft(char* text) {
  std::size_t skip = 0;
  while (text[skip] != '\0' && std::isspace(static_cast<unsigned char>(text[skip]))) ++skip;
  if (skip > 0 && text[skip] != '\0') std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  return text;
}

char* _trim(char* text) { return _trimleft(_trimright(text)); }

void _set_tty_echo(bool on) {
  termios tio;
  if (tcgetattr(STDIN_FILENO, &tio) != 0) return;  // not a terminal
  if (on) {
    tio.c_lflag |= ECHO;
  } else {
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &tio);
}

// Like strncpy into the field: at most its size, zeros after a shorter text.
template <std::size_t N>
void Store(char (&field)[N], const char* text) {
  std::size_t n = strnlen(text, N);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, N - n);
}

template <std::size_t N>
std::string Shown(const char (&field)[N]) {
  return std::string(field, TextLength(field));
}

// A line from readline, freed when it goes out of scope.
struct Line {
  explicit Line(const char* prompt) : text(_readline(prompt)) {}
  ~Line() { std::free(text); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  char* text;
};

int _read_user_input(projconf_record* record) {
  std::printf("+-------------------------------+\n");
  std::printf("| Cinecanvas DLP Setup          |\n");
  std::printf("+-------------------------------+\n");

  for (;;) {
    char shown[INET_ADDRSTRLEN] = "0.0.0.0";
    in_addr current{record->address};
    inet_ntop(AF_INET, &current, shown, sizeof shown);
    std::string prompt = std::string("IP Address (") + shown + "): ";
    Line line(prompt.c_str());
    if (line.text == nullptr) return -1;
    if (line.text[0] == '\0') break;
    _trim(line.text);
    if (std::strcmp(line.text, "0") == 0) {
      std::memset(record, 0, sizeof *record);
      break;
    }
    in_addr parsed;
    if (inet_pton(AF_INET, line.text, &parsed) == 1) {
      record->address = parsed.s_addr;
      break;
    }
    std::printf("Invalid IP address!\n");
  }
  if (record->address == 0) return 0;

  for (;;) {
    std::string prompt = "Port (" + std::to_string(record->port) + "): ";
    Line line(prompt.c_str());
    if (line.text == nullptr) return -1;
    if (line.text[0] == '\0') break;
    _trim(line.text);
    unsigned short port;
    if (std::sscanf(line.text, "%hu", &port) == 1) {
      record->port = port;
      break;
    }
    std::printf("Invalid port value!\n");
  }

  {
    std::string prompt = "Username (" + Shown(record->username) + "): ";
    Line line(prompt.c_str());
    if (line.text == nullptr) return -1;
    if (line.text[0] != '\0') Store(record->username, line.text);
  }

  {
    std::printf("Password (%s): ", record->password[0] != '\0' ? "***" : "");
    std::fflush(stdout);
    _set_tty_echo(false);
    // Readline shows what it reads when input is not a terminal; a
    // password is never shown.
    rl_voidfunc_t* redisplay = rl_redisplay_function;
    rl_redisplay_function = [] {};
    Line line("");
    rl_redisplay_function = redisplay;
    _set_tty_echo(true);
    std::printf("\n");
    if (line.text == nullptr) return -1;
    if (line.text[0] != '\0') Store(record->password, line.text);
  }

  {
    std::string prompt = "PCF filename (" + Shown(record->pcf_filename) + "): ";
    Line line(prompt.c_str());
    if (line.text == nullptr) return -1;
    if (line.text[0] != '\0') Store(record->pcf_filename, _trim(line.text));
  }
  return 0;
}

}  // namespace
}  // namespace halyard::projconf

int main() {
  using namespace halyard::projconf;
  const std::string path = halyard::HostPath(kConfigPath);
  projconf_record record{};
  projconf_load(path.c_str(), &record);  // a missing file starts from an empty record
  if (_read_user_input(&record) != 0) {
    std::printf("Configuration file not modified.\n");
    return 0;
  }
  if (projconf_create(path.c_str(), &record) != 0) {
    int error = errno;
    std::printf("Configuration file not updated.\n");
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(error));
    return 1;
  }
  std::printf("Configuration file updated.\n");
  return 0;
}
