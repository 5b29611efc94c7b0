// Names of the files a correction writes: the name of the file it corrects,
// less its last 4 bytes, followed by the correction's suffix.
#pragma once

#include <string>

namespace orvandel {

inline constexpr char DuplicateVideoSuffix[] = "_DupRem.qvt";
inline constexpr char DuplicateEventSuffix[] = "_DupEV.qev";
inline constexpr char FieldsVideoSuffix[] = "_PrcFields.qvt";
inline constexpr char OrderVideoSuffix[] = "_OrdCor.qvt";
inline constexpr char OrderOriginalEventSuffix[] = "_OrdCorEvOg.qev";
inline constexpr char OrderModifiedEventSuffix[] = "_OrdCorEvMod.qev";
inline constexpr char SmoothedVideoSuffix[] = "_Smoothed.qvt";
inline constexpr char SmoothedNoBinsVideoSuffix[] = "_SmoothedNoBins.qvt";

// The input name less its last 4 bytes (an empty base for a shorter name),
// followed by `suffix`.
std::string MakeOutputName(const std::string& inputName, const char* suffix);

} // namespace orvandel
