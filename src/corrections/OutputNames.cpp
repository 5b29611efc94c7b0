#include "corrections/OutputNames.h"

namespace orvandel {

std::string MakeOutputName(const std::string& inputName, const char* suffix) {
    // The last 4 bytes are dropped whatever they hold (normally ".qvt").
    std::string base = inputName.size() < 4 ? std::string() : inputName.substr(0, inputName.size() - 4);
    return base + suffix;
}

} // namespace orvandel
