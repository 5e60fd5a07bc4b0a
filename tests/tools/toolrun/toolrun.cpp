/*
 * Starts a program in a child process with a pipe on each standard stream and serves all three
 * from one poll loop, so both outputs are collected as they arrive. The loop ends when both
 * outputs have closed or the deadline passes; only then is the child reaped and its end turned
 * into one status number. A temporary directory that lives as long as its object and two
 * whole-file helpers let tests set up and inspect what the program sees.
 */
#include "toolrun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace halyard::test {

ScratchRoot::ScratchRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "halyard-tool-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in tmpl, so path_ is copied only after it
  // succeeds.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchRoot::~ScratchRoot() {
  std::error_code ec;
  // With ec passed, a failed removal is ignored instead of throwing out of a destructor.
  std::filesystem::remove_all(path_, ec);
}

RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                  const std::string& root, const std::string& input, int timeout_s) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) < 0 || pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0) {
    throw std::runtime_error("pipe failed");
  }
  std::string path = std::string(HALYARD_BIN_DIR) + "/" + program;
  std::vector<char*> argv;
  argv.push_back(path.data());
  // execv takes writable pointers. All copies exist before their pointers are taken, since a
  // growing vector would move them.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The duplicates lose close-on-exec, so the program inherits 0, 1 and 2 but not the pipe
    // descriptors themselves.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    setenv("HALYARD_ROOT", root.c_str(), 1);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails; _exit keeps the child from flushing stdio buffers copied from
    // the parent.
    _exit(127);
  }
  close(in[0]);
  // A write end left open here would keep read from ever reporting the end of output.
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t written = 0;
  int in_fd = in[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  bool out_open = true, err_open = true, timed_out = false;
  while (out_open || err_open) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // poll skips negative descriptors and leaves their revents at 0.
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                     {err_open ? err[0] : -1, POLLIN, 0},
                     {in_fd, POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
    }
    if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      ssize_t n = write(in_fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timed_out) {
    result.status = -1000;
  } else if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // Death by signal 9 gives -9.
    result.status = -WTERMSIG(status);
  }
  return result;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace halyard::test
