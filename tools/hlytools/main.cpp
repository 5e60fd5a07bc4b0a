// hlytools: lists (hlyls) and concatenates (hlycat) media files. The mode
// comes from the name the program was started under, or from its first
// argument.
#include <cstdio>
#include <cstring>

#include "concat.h"
#include "file_utils.h"
#include "listing.h"

namespace {

int tool_usage(int status) {
  std::printf("Usage:\n");
  std::printf("\t-v,--version: shows program version\n");
  std::printf("\t-i,--info\n");
  std::printf("\t-l,--list: shows hly file informations\n");
  std::printf("\t-c,--concat: multiplex multiple hly files\n");
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The name only, so a directory called "hlycat-tests" picks nothing.
  const char* name = argc > 0 ? lookup_filename(argv[0]) : "";
  if (std::strstr(name, "hlyls") != nullptr) return hlyls(argc - 1, argv + 1);
  if (std::strstr(name, "hlycat") != nullptr) return hlycat(argc - 1, argv + 1);
  if (argc < 2) return tool_usage(255);
  auto is = [&](const char* s) { return std::strcmp(argv[1], s) == 0; };
  if (is("-v") || is("--version") || is("-h") || is("--help")) return tool_usage(0);
  if (is("-i") || is("--info") || is("-l") || is("--list")) return hlyls(argc - 2, argv + 2);
  if (is("-c") || is("--concat")) return hlycat(argc - 2, argv + 2);
  return tool_usage(255);
}
