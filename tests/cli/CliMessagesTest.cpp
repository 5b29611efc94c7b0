// The command line's words for the system's messages: internal names gone,
// an OS error once and in words, the file it concerns named once.
#include <gtest/gtest.h>

#include <cerrno>

#include "cli/CliMessages.h"
#include "platform/Message.h"

namespace orvandel::cli {
namespace {

// One table row: name labels the instance, text is the message as the system builds it, aboutFile
// is the file the command line is working on, and expected is what CliMessageText must give.
struct WordsCase {
    const char* name;
    std::string text;
    const char* aboutFile;
    std::string expected;
};

// Across the rows, the file is named in parentheses only when it differs from aboutFile and is not
// already in the text. Internal function names and trailers such as "Error = " go, a question in
// the introducer stays, and a plain number such as a record index is kept.
const WordsCase wordsCases[] = {
    {"OpenFailureOfTheFileItself", FormatOsError("Error opening file; microsoft error code:", ENOENT, "in.qvt"),
     "in.qvt", "Error opening file (No such file or directory)"},
    {"IntroducerWithAQuestion",
     FormatOsError("Error opening file; Is the file/path name correct? Win Err:", EACCES, "in.qvt"), "in.qvt",
     "Error opening file; Is the file/path name correct? (Permission denied)"},
    {"WriteFailureOfAnOutput",
     FormatOsError("Error Writing File in WriteRecord() in the ProcessFieldsCorrection class , Error = ", ENOSPC,
                   "in_PrcFields.qvt"),
     "in.qvt", "Error Writing File (in_PrcFields.qvt: No space left on device)"},
    {"FileNamedInTheText", FormatOsError("Error closing event file in_DupEV.qev, Error = ", EIO, "in_DupEV.qev"),
     "in.qvt", "Error closing event file in_DupEV.qev (Input/output error)"},
    {"SentenceEndingInAFunction",
     FormatOsError("Error; new video file could not be opened for writing in WriteNewVideoFile(). Error = ", EISDIR,
                   "in_DupRem.qvt"),
     "in.qvt", "Error; new video file could not be opened for writing (in_DupRem.qvt: Is a directory)"},
    {"FileNameWithDigitsAndParentheses",
     FormatOsError("Error opening file; microsoft error code:", ENOENT, "take 2 (copy).qvt"), "take 2 (copy).qvt",
     "Error opening file (No such file or directory)"},
    {"NoOsError", "Error; Event file could not be opened for writing in WriteEventFileForDuplicates().", "in.qvt",
     "Error; Event file could not be opened for writing."},
    {"ANumberThatIsNoOsError", FormatMessage("Attempting to request record past end of file; record index = ", 5),
     "in.qvt", "Attempting to request record past end of file; record index = 5"},
};

// Makes gtest print only the case name when an assertion on a row fails.
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class Words : public ::testing::TestWithParam<WordsCase> {};

TEST_P(Words, AreTheCommandLines) {
    const WordsCase& c = GetParam();
    EXPECT_EQ(CliMessageText(c.text, c.aboutFile), c.expected);
}

// The case name becomes the instance's name, so each name must be unique and usable as a test
// name.
INSTANTIATE_TEST_SUITE_P(Messages, Words, ::testing::ValuesIn(wordsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sink prefixes every line with the file name and words OS errors as CliMessageText does, so
// the file is not named twice.
TEST(NamedMessageSink, PutsTheFileFirst) {
    RecordingMessageSink lines;
    NamedMessageSink named(lines, "in.qvt");
    ScopedMessageSink installed(named);
    ReportOsError("Error opening file; microsoft error code:", ENOENT, "in.qvt");
    ShowMessage("Empty File.  NumRecs = 0.");
    EXPECT_EQ(lines.messages, (std::vector<std::string>{"in.qvt: Error opening file (No such file or directory)",
                                                        "in.qvt: Empty File.  NumRecs = 0."}));
}

} // namespace
} // namespace orvandel::cli
