// Listing mode (hlyls): one line or block per media file, through a small
// format language of "%" directives.
#pragma once

#include <string>

#include "media_info.h"

inline constexpr const char* kHlytoolsVersion = "1.0.1";

// Runs the listing over its arguments (program name excluded); the exit status.
int hlyls(int argc, char* const argv[]);

// The format text of a template ("default", "ftp", "all"), or nullptr.
const char* listing_template(const char* name);

// Expands format for one media file listed under `path`. The result is cut
// to the 1023 characters of the listing's line.
std::string listing_expand(const char* format, const MediaInfo& media, const char* path);

// Frames the media plays, and whether its files are all named.
long media_stream_duration(const MediaInfo& media);
bool media_complete(const MediaInfo& media);
