// What a call checks of its paths before it writes anything: no file it
// writes may be one of its inputs, two of its files may not be the same
// file, and none may replace something that is neither a regular file nor
// a symbolic link (a folder, a device, a FIFO). Paths are compared by what
// they name: the device and inode of an existing file, the resolved path of
// one that does not exist yet (see InspectPath).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvandel {

// A file a call would write, and what it is to the user ("the report",
// "an output of a.qvt").
struct PlannedWrite {
    std::string path;
    std::string what;
};

// The first reason the call must not write, as one line naming the paths
// concerned; none when every file may be written.
std::optional<std::string> FindWriteClash(const std::vector<std::string>& inputs,
                                          const std::vector<PlannedWrite>& writes);

// The reason `folder` cannot be an output folder because something else is
// there (a file, a device); none when it is a folder or nothing is there.
std::optional<std::string> FindFolderClash(const std::string& folder);

} // namespace orvandel
