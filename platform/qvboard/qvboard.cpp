// qvboard VERB [ARGS...]: the simulated board from the shell.
#include <cstdio>
#include <cstring>
#include <map>

#include "halyard/version.h"
#include "verbs.h"

namespace qvboard {

// The map is made on first use, so RegisterVerb works even from an initialiser that runs before
// this file's own statics.
static std::map<std::string, Verb>& Verbs() {
  static std::map<std::string, Verb> verbs;
  return verbs;
}

// A second verb with the same name replaces the first.
void RegisterVerb(const Verb& verb) { Verbs()[verb.name] = verb; }

// Returns the exit code 1, so a verb can report and leave in one statement; main keeps 2 for a bad
// command line.
int Error(const std::string& message) {
  std::fprintf(stderr, "qvboard: %s\n", message.c_str());
  return 1;
}

static void Usage(std::FILE* out) {
  std::fprintf(out, "usage: qvboard VERB [ARGS]\n");
  for (const auto& [name, v] : Verbs())
    std::fprintf(out, "  qvboard %s%s%s\n      %s\n", name.c_str(), v.usage[0] ? " " : "", v.usage,
                 v.help);
}

}  // namespace qvboard

int main(int argc, char** argv) {
  using namespace qvboard;
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  std::string verb = argv[1];
  if (verb == "-h" || verb == "--help" || verb == "help") {
    Usage(stdout);
    return 0;
  }
  if (verb == "--version") {
    std::printf("qvboard %s\n", HALYARD_VERSION_FULL);
    return 0;
  }
  // Uses find, because indexing would add the unknown name to the table that Usage then prints.
  auto it = Verbs().find(verb);
  if (it == Verbs().end()) {
    Error("unknown verb '" + verb + "'");
    Usage(stderr);
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.fn(args);
}
