// Concatenation mode (hlycat): joins two or more media files of one picture
// and sound format into a new media file, frame by frame through their
// index files.
#pragma once

// Runs over its arguments (program name excluded); the exit status.
int hlycat(int argc, char* const argv[]);
