// What a program of the system does first thing at its start.
#pragma once

#include <string>
#include <vector>

namespace orvandel {

// Opens standard input, output and error (descriptors 0, 1 and 2) on the
// null device when they are closed, so that no file the program opens later
// takes one of their numbers (a report would otherwise get the messages
// meant for stderr). Call it first in main, before any thread starts.
// 0, or the OS error code of the first one that could not be opened.
// On Windows it also puts the three in binary mode (text goes out with LF
// line ends, as on Linux), and a console shows UTF-8 and terminal control
// sequences.
int OpenMissingStandardDescriptors();

// The program's arguments in UTF-8, the program's name first: `argv` as it
// is where arguments are bytes; on Windows, from the wide command line, so
// that every name survives whatever the console's code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The number of processors this process may run on, at least 1 (as nproc
// counts them).
int ProcessorCount();

} // namespace orvandel
