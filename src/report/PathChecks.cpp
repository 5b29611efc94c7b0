/*
 * Finds the first conflict among the files a call reads and writes by inspecting each path once
 * and comparing the facts with SameFile. Each planned write is checked in order: first its kind,
 * then against the inputs that exist, then against the writes before it.
 */
#include "report/PathChecks.h"

#include <map>
#include <utility>

#include "platform/Paths.h"

namespace orvandel {

namespace {

// What a path names, as a key two paths share exactly when they name the
// same file.
struct Named {
    PathFacts facts;
    std::string path;
    // Empty for inputs; for writes, the description that messages show.
    std::string what;
};

std::string Article(PathKind kind) {
    const std::string name = PathKindName(kind);
    // The article follows the kind name's first letter: a vowel gives "an ".
    return (name.find_first_of("aeiouAEIOU") == 0 ? "an " : "a ") + name;
}

} // namespace

std::optional<std::string> FindWriteClash(const std::vector<std::string>& inputs,
                                          const std::vector<PlannedWrite>& writes) {
    std::vector<Named> read;
    for (const std::string& input : inputs) {
        PathFacts facts = InspectPath(input);
        // An input that does not exist is left out of the comparisons.
        if (facts.exists) read.push_back({std::move(facts), input, {}});
    }
    std::vector<Named> written;
    for (const PlannedWrite& write : writes) {
        Named named{InspectPath(write.path), write.path, write.what};
        // Renaming over a symbolic link replaces the link, whatever it leads to.
        const PathFacts& facts = named.facts;
        // A missing path or a regular file passes this test.
        if (facts.exists && !facts.isSymlink && facts.kind != PathKind::Regular)
            return "refusing to write " + write.path + " (" + write.what + "): it is " + Article(facts.kind) +
                   "; nothing was written";
        for (const Named& input : read)
            if (SameFile(input.facts, facts))
                return "refusing to write " + write.path + " (" + write.what + "): it is the input " + input.path +
                       "; nothing was written";
        // Only writes that passed are in written, so a clash names the earlier one first.
        for (const Named& other : written)
            if (SameFile(other.facts, facts))
                return "refusing to write " + other.path + " (" + other.what + ") and " + write.path + " (" +
                       write.what + "): they are the same file; nothing was written";
        written.push_back(std::move(named));
    }
    return std::nullopt;
}

std::optional<std::string> FindFolderClash(const std::string& folder) {
    const PathFacts facts = InspectPath(folder);
    if (!facts.exists || facts.kind == PathKind::Directory) return std::nullopt;
    return "refusing to use " + folder + " as the output folder: it is " + Article(facts.kind) +
           "; nothing was written";
}

} // namespace orvandel
