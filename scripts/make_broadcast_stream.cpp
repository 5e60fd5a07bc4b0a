// Puts ATSC PSIP (MGT, TVCT, STT, EIT-0) into an MPEG-2 transport stream
// made by ffmpeg, so it can be put on air for the simulated tuner: one
// virtual channel MAJOR.n per program of the PAT, named by the NAMEs in PAT
// order. Built by scripts/make-broadcast-streams with the tests' PSIP
// writer.
//   make_broadcast_stream IN.ts OUT.ts MAJOR [NAME ...]
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "psip_mux.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_broadcast_stream IN.ts OUT.ts MAJOR [NAME ...]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_broadcast_stream: cannot read %s\n", argv[1]);
    return 1;
  }
  const psipmux::Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  psipmux::Options options;
  const long major = std::strtol(argv[3], nullptr, 10);
  if (major < 1 || major > 99) {
    std::fprintf(stderr, "make_broadcast_stream: MAJOR must be 1 to 99\n");
    return 2;
  }
  options.major = static_cast<std::uint16_t>(major);
  for (int i = 4; i < argc; ++i) {
    std::string name = argv[i];
    options.names.emplace_back(name.begin(), name.end());  // ASCII names
  }
  std::string error;
  const psipmux::Bytes out = psipmux::AddPsip(ts, options, &error);
  if (out.empty()) {
    std::fprintf(stderr, "make_broadcast_stream: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return 0;
}
