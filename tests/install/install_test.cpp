// The build installed into a scratch prefix, as a user installs it: the
// library's interface headers are there and its internal ones are not, and
// a program from outside the tree builds on it (with pkg-config, and with
// the CMake package) and brings the library up on a loaded board.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Shell {
  int status = -1;
  std::string out;  // standard output and error
};

// Runs a shell command line; its output and error together.
Shell Sh(const std::string& command) {
  Shell r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "halyard-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    prefix_ = dir_ / "prefix";
    root_ = dir_ / "root";
    fs::create_directories(root_);
    Shell s = Sh(std::string(HALYARD_CMAKE) + " --install " + Quote(HALYARD_BUILD_DIR) + " --prefix " +
                  Quote(prefix_));
    ASSERT_EQ(s.status, 0) << s.out;
  }
  void TearDown() override {
    if (loaded_) Sh(Env() + Quote(prefix_ / "bin/qvboard") + " unload");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Env() const { return "HALYARD_NO_RT=1 HALYARD_ROOT=" + Quote(root_) + " "; }

  // A source that includes every installed interface header, so that each
  // of them (and what it includes) is found in the prefix.
  fs::path WriteAllHeaders() {
    fs::path file = dir_ / "all_headers.cpp";
    std::ofstream out(file);
    for (const auto& e : fs::recursive_directory_iterator(prefix_ / "include/qvapi")) {
      if (e.path().extension() == ".h")
        out << "#include \"" << fs::relative(e.path(), prefix_ / "include/qvapi").string() << "\"\n";
    }
    return file;
  }

  // Loads a board with the installed qvboard and runs the program on it.
  void RunOnBoard(const fs::path& program) {
    Shell load = Sh(Env() + Quote(prefix_ / "bin/qvboard") + " load");
    ASSERT_EQ(load.status, 0) << load.out;
    loaded_ = true;
    Shell run = Sh(Env() + Quote(program));
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("libqvapi "), std::string::npos) << run.out;
  }

  fs::path dir_, prefix_, root_;
  bool loaded_ = false;
};

TEST_F(InstallTest, InstallsTheInterfaceTheProgramsAndTheBoardLibrary) {
  for (const char* f : {"include/qvapi/sysinit.h", "include/qvapi/QVPixMap.h", "include/qvapi/mpeg_si.h",
                        "include/qvapi/halyard/board/gfx_blocks.h", "lib/libqvapi.so", "lib/libhalyard_board.so",
                        "lib/pkgconfig/qvapi.pc", "lib/cmake/qvapi/qvapiConfig.cmake", "bin/halyardd",
                        "bin/vrnxferd", "bin/hlyls", "bin/qvboard"})
    EXPECT_TRUE(fs::exists(prefix_ / f)) << f;
  // Internal headers stay in the tree, in the install and in the build's
  // interface folder alike; so do the board's own headers.
  for (const char* f : {"sync_getter.h", "audio_stream_internal.h", "arib_descriptor_parse.h",
                        "halyard/board/board.h", "halyard/board/driver.h", "halyard/hostroot.h"}) {
    EXPECT_FALSE(fs::exists(prefix_ / "include/qvapi" / f)) << f;
    EXPECT_FALSE(fs::exists(fs::path(HALYARD_BUILD_DIR) / "include/qvapi" / f)) << f;
  }
}

TEST_F(InstallTest, ProgramBuiltWithPkgConfigBringsTheLibraryUp) {
  fs::path program = dir_ / "outside";
  std::string flags = "$(PKG_CONFIG_PATH=" + Quote(prefix_ / "lib/pkgconfig") + " pkg-config --cflags --libs qvapi)";
  Shell build = Sh(std::string(HALYARD_CXX) + " " + Quote(fs::path(HALYARD_SOURCE_DIR) / "tests/install/outside.cpp") +
                    " " + Quote(WriteAllHeaders()) + " -o " + Quote(program) + " " + flags + " -Wl,-rpath," +
                    Quote(prefix_ / "lib"));
  ASSERT_EQ(build.status, 0) << build.out;
  RunOnBoard(program);
}

TEST_F(InstallTest, ProgramBuiltWithTheCMakePackageBringsTheLibraryUp) {
  fs::path project = dir_ / "project";
  fs::create_directories(project);
  fs::copy_file(fs::path(HALYARD_SOURCE_DIR) / "tests/install/outside.cpp", project / "outside.cpp");
  std::ofstream(project / "CMakeLists.txt") << "cmake_minimum_required(VERSION 3.25)\n"
                                               "project(outside CXX)\n"
                                               "find_package(qvapi 1.5 REQUIRED)\n"
                                               "add_executable(outside outside.cpp all_headers.cpp)\n"
                                               "target_link_libraries(outside PRIVATE qvapi::qvapi)\n";
  fs::copy_file(WriteAllHeaders(), project / "all_headers.cpp");
  std::string cmake = HALYARD_CMAKE;
  Shell configure = Sh(cmake + " -S " + Quote(project) + " -B " + Quote(project / "build") +
                        " -DCMAKE_CXX_COMPILER=" + Quote(HALYARD_CXX) + " -DCMAKE_PREFIX_PATH=" + Quote(prefix_));
  ASSERT_EQ(configure.status, 0) << configure.out;
  Shell build = Sh(cmake + " --build " + Quote(project / "build"));
  ASSERT_EQ(build.status, 0) << build.out;
  RunOnBoard(project / "build/outside");
}

}  // namespace
