// The listing formats of zova-dis: load as the Load command does, resolve
// the range, walk it on the calling thread into the console view, report the
// outcome.
#pragma once

#include "Options.h"
#include "Range.h"

#include <string>

// Gives the exit status: 0 done, 1 nothing could be listed (ROM, format
// files, refused range, failed output).
int RunListing(const DisOptions& options);

// The range the options ask for: start, range mode and end as typed, in the
// options' notation, up to the image's end when no range option was given.
// Points into `options`, which must outlive it.
RangeRequest RangeRequestFor(const DisOptions& options);

// The message that the four format files are not in `programDir` (the
// program's directory).
std::string FormatFilesMissing(const std::string& programDir);

// Loads the ROM and the four format files as the Load command does (header
// skip included). False, with the reason said on standard error, when the
// format files are missing or the ROM cannot be read (exit status 1).
bool LoadRomForCommand(const DisOptions& options);
