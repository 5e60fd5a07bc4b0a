#include "listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <utility>

namespace {

constexpr std::size_t kLineMax = 1023;

const char* const kDefaultFormat = "%se %8si %2vr %4vwx%4vh %8sd %acx%4at %st";

struct Template {
  const char* name;
  const char* format;
};
const Template kTemplates[] = {
    {"default", kDefaultFormat},
    {"ftp", "%8si %5vc %3vg %4vt %2vb %2vr %4at %2ac %8sd %20sw"},
    {"all",
     "Filename:\t%ff\nOID:\t%si\nTitle:\t%st\nComment:\t%sc\nUUID:\t%su\nImage:\t%vwx%vh\n"
     "Video key:\t%vk\nAudio: %at x %ac channels\nAudio key:\t%ak"},
};

// What a directive yields; the width then shapes it by kind.
struct Value {
  enum Kind { Number, Rate, Text, Hex, Date } kind = Text;
  long number = 0;
  const MediaInfo* rate_of = nullptr;
  std::optional<std::string> text;
  const std::uint8_t* hex = nullptr;
  std::uint32_t date = 0;
};

Value Num(long n) {
  Value v;
  v.kind = Value::Number;
  v.number = n;
  return v;
}
Value Txt(std::optional<std::string> t) {
  Value v;
  v.text = std::move(t);
  return v;
}
Value Hex(const std::uint8_t* p) {
  Value v;
  v.kind = Value::Hex;
  v.hex = p;
  return v;
}
// A fixed text picked by a 1-based code, or `other` outside the table.
template <std::size_t N>
Value Pick(int code, const char* const (&names)[N], const char* other) {
  return Txt(std::string(code >= 1 && code <= static_cast<int>(N) ? names[code - 1] : other));
}

bool HasAudio(const MediaInfo& m) { return m.audio_tracks != 0 && m.audio_frames != 0; }

struct Directive {
  char group;
  char letter;
  const char* usage;  // a printf format, as the usage prints it
  Value (*get)(const MediaInfo& m, const char* path);
};

const char* const kChroma[] = {"4:2:0", "4:2:2", "4:4:4"};
const char* const kGop[] = {"I  ", "I P", "IBP", "IB "};

// In the order the usage lists them, by group.
const Directive kDirectives[] = {
    {'v', 'b', "video bitrate (Mb/s).",
     [](const MediaInfo& m, const char*) { return Num(m.video_bitrate / 1000000); }},
    {'v', 'c', "video chroma.",
     [](const MediaInfo& m, const char*) { return Pick(m.video_chroma, kChroma, "   "); }},
    {'v', 'd', "video duration (in frame).",
     [](const MediaInfo& m, const char*) { return Num(static_cast<long>(m.video_frames) + 1); }},
    {'v', 'g', "video mpeg gop structure.",
     [](const MediaInfo& m, const char*) { return Pick(m.gop_struct, kGop, "   "); }},
    {'v', 'h', "video height (number of lines).",
     [](const MediaInfo& m, const char*) { return Num(m.video_height); }},
    {'v', 'k', "video crypto key UUID.",
     [](const MediaInfo& m, const char*) { return Hex(m.video_key_id); }},
    {'v', 'r', "video exact frame rate (Hz).",
     [](const MediaInfo& m, const char*) {
       Value v;
       v.kind = Value::Rate;
       v.rate_of = &m;
       return v;
     }},
    {'v', 't', "video encoding type {MPEG2...}.",
     [](const MediaInfo& m, const char*) { return Txt(m.video_frames != 0 ? "MPG2" : "    "); }},
    {'v', 'u', "video asset UUID.",
     [](const MediaInfo& m, const char*) { return Hex(m.video_uuid); }},
    {'v', 'w', "video width (number of pixels).",
     [](const MediaInfo& m, const char*) { return Num(m.video_width); }},
    {'a', 'c', "number audio channels.",
     [](const MediaInfo& m, const char*) { return Num(m.audio_tracks); }},
    {'a', 'd', "audio duration (in frames).",
     [](const MediaInfo& m, const char*) { return Num(static_cast<long>(m.audio_frames) + 1); }},
    {'a', 'k', "audio crypto key UUID.",
     [](const MediaInfo& m, const char*) { return Hex(m.audio_key_id); }},
    {'a', 't', "audio encoding type {PCM,AC3...}.",
     [](const MediaInfo& m, const char*) {
       if (m.audio_tracks == 0) return Txt("    ");
       return Txt(m.audio_type == 1 ? "PCM" : m.audio_type == 11 ? "AC3" : "NULL");
     }},
    {'a', 'u', "audio asset UUID.",
     [](const MediaInfo& m, const char*) { return Hex(m.audio_uuid); }},
    {'s', 'c', "annotation text.", [](const MediaInfo& m, const char*) { return Txt(m.comment); }},
    {'s', 'd', "stream duration (in frames).",
     [](const MediaInfo& m, const char*) { return Num(media_stream_duration(m)); }},
    {'s', 'e', "stream validity (! for errors).",
     [](const MediaInfo& m, const char*) { return Txt(media_complete(m) ? " " : "!"); }},
    {'s', 'i', "Odetics ID (8 chars).",
     [](const MediaInfo& m, const char*) { return Txt(std::string(m.id83, strnlen(m.id83, 9))); }},
    {'s', 't', "stream title.", [](const MediaInfo& m, const char*) { return Txt(m.title); }},
    {'s', 'u', "stream UUID.", [](const MediaInfo& m, const char*) { return Hex(m.uuid); }},
    {'s', 'w', "craetion date.",
     [](const MediaInfo& m, const char*) {
       Value v;
       v.kind = Value::Date;
       v.date = m.authoring_date;
       return v;
     }},
    {'f', 'f', "complete file pathname.",
     [](const MediaInfo&, const char* path) { return Txt(std::string(path)); }},
    {'i', 's', "authoring software.",
     [](const MediaInfo& m, const char*) { return Txt(m.authoring_software); }},
};

struct Group {
  char letter;
  const char* title;
};
const Group kGroups[] = {
    {'v', " Video format options: (%%v-):\n"}, {'a', " Audio format options: (%%a-):\n"},
    {'s', " Stream format options: (%%s-):\n"}, {'f', " File format options: (%%f-):\n"},
    {'i', " Misc format options:\n"},
};

// Prints a printf format that takes no arguments.
void PrintFormat(const std::string& fmt) {
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == '%') ++i;
    std::fputc(fmt[i], stdout);
  }
}

[[noreturn]] void listing_usage(int status) {
  std::printf("hlyls %s (part of hlytools)\n", kHlytoolsVersion);
  PrintFormat(
      "dump hly files informations on standard output.\n"
      "\nUsage: hlyls [-v] [-h] [-r] [-f string] [-t string] {foldername | filename}...\n"
      "\t-v,--version:  show version string for this program\n"
      "\t-h,--help:     show this present usage information\n"
      "\t-r:            process directory recursively (default is disabled)\n"
      "\t-f,--format string:   set a specific output display format (see format options below)\n"
      "\t-t,--template string: set a predefined output display\n"
      "\t\tdefault\n"
      "\t\tall\n"
      "\t\tftp\n"
      "\n"
      "exple: hlyls -t all ../*.hly: display a complete information about hly files in parent "
      "directory\n"
      "       hlyls -f \"%%so %%vr\": display specific information for files in current "
      "directory\n"
      "\nDisplay format options\n");
  bool first = true;
  for (const Group& g : kGroups) {
    if (!first) PrintFormat("\n");
    first = false;
    PrintFormat(g.title);
    for (const Directive& d : kDirectives) {
      if (d.group == g.letter) {
        PrintFormat(std::string("\t%%") + d.group + d.letter + ": " + d.usage + "\n");
      }
    }
  }
  PrintFormat("\t%%%%: to insert the %% character.\n");
  std::fflush(stdout);
  std::exit(status);
}

void AppendText(std::string& out, const std::optional<std::string>& text, int width) {
  if (width == 0) {
    if (text) out += *text;
    return;
  }
  std::string t = text ? text->substr(0, static_cast<std::size_t>(width)) : std::string();
  t.resize(static_cast<std::size_t>(width), ' ');
  out += t;
}

void AppendValue(std::string& out, const Value& v, int width) {
  char buf[64];
  switch (v.kind) {
    case Value::Number:
      if (width > 0) std::snprintf(buf, sizeof buf, "%*ld", width, v.number);
      else std::snprintf(buf, sizeof buf, "%ld", v.number);
      out += buf;
      return;
    case Value::Rate: {
      const MediaInfo& m = *v.rate_of;
      if (m.frame_rate_den == 0) {
        out += "     ";
        return;
      }
      double rate = static_cast<double>(m.frame_rate_num) / m.frame_rate_den;
      // The width is the number of decimals here; more than a double carries is noise.
      if (width > 0) std::snprintf(buf, sizeof buf, "%2.*lf", width > 30 ? 30 : width, rate);
      else std::snprintf(buf, sizeof buf, "%lf", rate);
      out += buf;
      return;
    }
    case Value::Text: AppendText(out, v.text, width); return;
    case Value::Hex: {
      int n = width > 0 && width < 16 ? width : 16;
      for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", v.hex[i]);
        out += buf;
      }
      return;
    }
    case Value::Date: {
      if (v.date == 0) {
        AppendText(out, std::nullopt, width);
        return;
      }
      std::time_t t = static_cast<std::time_t>(v.date);
      struct tm tm {};
      if (width == 20) {
        gmtime_r(&t, &tm);
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d.%04d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
      } else {
        localtime_r(&t, &tm);
        std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
      }
      AppendText(out, std::string(buf), width);
      return;
    }
  }
}

const Directive* FindDirective(char group, char letter) {
  for (const Directive& d : kDirectives) {
    if (d.group == group && d.letter == letter) return &d;
  }
  return nullptr;
}

bool IsGroup(char c) {
  for (const Group& g : kGroups) {
    if (g.letter == c) return true;
  }
  return false;
}

struct Listing {
  std::string format = kDefaultFormat;
  bool recursive = false;
  // Directories on the current walk, so a link back up is not walked again.
  std::set<std::pair<dev_t, ino_t>> walking;
};

void ListFile(const std::string& path, const Listing& listing) {
  MediaInfo media{};
  media_reset(&media);
  if (!media_load(path.c_str(), &media)) {
    std::printf("%s: %s\n", path.c_str(), "FAILURE");
    return;
  }
  std::printf("%s\n", listing_expand(listing.format.c_str(), media, path.c_str()).c_str());
}

bool IsMediaName(const char* name) {
  std::size_t len = std::strlen(name);
  return len > 4 && strcasecmp(name + len - 4, ".hly") == 0;
}

void WalkDirectory(const std::string& dir, const struct stat& dir_stat, Listing& listing) {
  auto key = std::make_pair(dir_stat.st_dev, dir_stat.st_ino);
  if (!listing.walking.insert(key).second) return;
  DIR* d = opendir(dir.c_str());
  if (d != nullptr) {
    while (struct dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      std::string path = dir + "/" + e->d_name;
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) {
        std::perror("stat");
        std::printf("2.stat failure on %s\n", path.c_str());
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (listing.recursive) WalkDirectory(path, st, listing);
      } else if (S_ISREG(st.st_mode) && IsMediaName(e->d_name) && media_detect(path.c_str())) {
        ListFile(path, listing);
      }
    }
    closedir(d);
  }
  listing.walking.erase(key);
}

void ListPath(const std::string& path, Listing& listing) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    std::printf("1.stat failure on %s\n", path.c_str());
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    WalkDirectory(path, st, listing);
  } else {
    ListFile(path, listing);
  }
}

}  // namespace

const char* listing_template(const char* name) {
  for (const Template& t : kTemplates) {
    if (std::strcmp(t.name, name) == 0) return t.format;
  }
  return nullptr;
}

long media_stream_duration(const MediaInfo& m) {
  if (m.video_frames != 0) {
    if (HasAudio(m)) return static_cast<long>(std::min(m.video_frames, m.audio_frames)) + 1;
    return static_cast<long>(m.video_frames) + 1;
  }
  return HasAudio(m) ? static_cast<long>(m.audio_frames) + 1 : 0;
}

bool media_complete(const MediaInfo& m) {
  bool audio_ok = !HasAudio(m) || (m.audio_path && m.audio_index_path);
  bool video_ok = m.video_frames == 0 ? m.audio_frames != 0 : (m.video_path && m.video_index_path);
  return audio_ok && video_ok;
}

std::string listing_expand(const char* format, const MediaInfo& media, const char* path) {
  std::string out;
  const char* p = format;
  while (*p != '\0' && out.size() < kLineMax) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    ++p;
    int width = 0;
    while (*p >= '0' && *p <= '9') {
      // Wider than the line is the same as the line.
      width = std::min(width * 10 + (*p - '0'), static_cast<int>(kLineMax));
      ++p;
    }
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    const Directive* d = IsGroup(p[0]) && p[1] != '\0' ? FindDirective(p[0], p[1]) : nullptr;
    if (d == nullptr) {
      if (p[0] == 'v') std::printf("Error: bad format %s\n", p);
      else std::printf("Error: bad format '%s'\n", p);
      // Go on after the letters that named nothing.
      p += p[0] == '\0' ? 0 : (IsGroup(p[0]) && p[1] != '\0') ? 2 : 1;
      continue;
    }
    p += 2;
    AppendValue(out, d->get(media, path), width);
  }
  if (out.size() > kLineMax) out.resize(kLineMax);
  return out;
}

int hlyls(int argc, char* const argv[]) {
  Listing listing;
  bool any_path = false;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    auto is = [a](const char* s) { return std::strcmp(a, s) == 0; };
    if (is("-r")) {
      listing.recursive = true;
    } else if (is("-v") || is("--version") || is("-h") || is("--help")) {
      listing_usage(0);
    } else if (is("-f") || is("--format")) {
      if (i + 1 >= argc) listing_usage(255);
      listing.format = argv[++i];
    } else if (is("-t") || is("--template")) {
      if (i + 1 >= argc) listing_usage(255);
      const char* format = listing_template(argv[++i]);
      if (format == nullptr) listing_usage(255);
      listing.format = format;
    } else {
      any_path = true;
      ListPath(a, listing);
    }
  }
  if (!any_path) ListPath(".", listing);
  return 0;
}
