// The verbs of qvboard. A verb is a function of its arguments (after the
// verb's name) returning the exit status; it prints its own errors as
// "qvboard: ..." on standard error.
#pragma once

#include <string>
#include <vector>

namespace qvboard {

using VerbFn = int (*)(const std::vector<std::string>& args);

struct Verb {
  const char* name;
  const char* usage;  // argument synopsis, e.g. "REQUEST ERRNO [COUNT]"
  const char* help;   // one line
  VerbFn fn;
};

void RegisterVerb(const Verb& verb);

// Prints "qvboard: <message>" on standard error and returns 1.
int Error(const std::string& message);

}  // namespace qvboard

#define QVBOARD_VERB(ident, ...)                 \
  namespace {                                    \
  const bool ident##_verb = [] {                 \
    ::qvboard::RegisterVerb(__VA_ARGS__);        \
    return true;                                 \
  }();                                           \
  }
