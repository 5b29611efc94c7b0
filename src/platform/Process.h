// What a program of the system does first thing at its start.
#pragma once

namespace orvandel {

// Opens standard input, output and error (descriptors 0, 1 and 2) on the
// null device when they are closed, so that no file the program opens later
// takes one of their numbers (a report would otherwise get the messages
// meant for stderr). Call it first in main, before any thread starts.
// 0, or the OS error code of the first one that could not be opened.
int OpenMissingStandardDescriptors();

} // namespace orvandel
