// Names of the files a correction writes: the name of the file it corrects,
// less its last 4 bytes, followed by the correction's suffix (see Steps.h).
#pragma once

#include <string>

namespace orvandel {

// The input name less its last 4 bytes (an empty base for a shorter name),
// followed by `suffix`.
std::string MakeOutputName(const std::string& inputName, const char* suffix);

// The last component of a path: what follows its last folder separator.
std::string LastPathComponent(const std::string& path);

// Whether the last 4 bytes of `inputName`, which give way to a suffix, lie
// inside its last component, so that output names stay in its folder
// ("data/qvt" and "ab" leave no room; an empty name is the design's own
// case and passes).
bool LeavesRoomForSuffix(const std::string& inputName);

// The name the output names of a run are made from: the input's name, or,
// with an output folder, its last component inside that folder.
std::string OutputNameBase(const std::string& inputName, const std::string& outputFolder);

} // namespace orvandel
