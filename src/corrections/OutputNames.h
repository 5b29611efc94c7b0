// Names of the files a correction writes: the name of the file it corrects,
// less its last 4 bytes, followed by the correction's suffix (see Steps.h).
#pragma once

#include <string>

namespace orvandel {

// The input name less its last 4 bytes (an empty base for a shorter name),
// followed by `suffix`.
std::string MakeOutputName(const std::string& inputName, const char* suffix);

} // namespace orvandel
