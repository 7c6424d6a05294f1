/*
 * Builds the report's lines out of small console writes: a line is a run of writeText and
 * writeField pieces that one writeLine closes. Piece boundaries matter, because the console starts
 * a new line when a piece no longer fits. No totals are kept here; the caller owns the two running
 * sums and passes them by reference, so writing a directory line also advances them.
 */
#include "report/report_writer.h"

#include <array>
#include <string>

#include "report/console_writer.h"
#include "report/number_field.h"
#include "report/report_text.h"
#include "text/text_functions.h"

namespace voltally {
namespace {

constexpr std::string_view kTitle =
    "           PCBoard  FILE  DIRectory  Byte  and # of Files  Statistics";
// The dash is the box-drawing byte C4h of code page 437.
constexpr std::string_view kCredit = "           by Quillon \xC4 Marrowgate BBS  Version ";
constexpr std::string_view kUpdates =
    "           Latest Updates available at Copper Kettle BBS (555) 555-0142";
constexpr std::string_view kColourCode = "@X00@X1F";
constexpr std::string_view kHeader =
    "DIR      Description        Bytes Used     Bytes Used   Number   # of Files";
// 65 characters, kept apart from the 10 of kHeaderLast: on 40 columns this piece wraps into 40 and
// 25, and the last one then ends at column 35.
constexpr std::string_view kHeaderSecond =
    " ##       for  DIR           for  DIR      Sub--Total  of Files  ";
constexpr std::string_view kHeaderLast = "Sub--Total";
// 75 box-drawing bytes C4h, made at compile time.
constexpr std::size_t kReportWidth = 75;
constexpr std::array<char, kReportWidth> ruleBytes() {
  std::array<char, kReportWidth> rule{};
  rule.fill('\xC4');
  return rule;
}
// kRule only views these bytes, so the array must live as long as the program. It has no
// terminating NUL, hence the explicit length.
constexpr std::array<char, kReportWidth> kRuleBytes = ruleBytes();
constexpr std::string_view kRule(kRuleBytes.data(), kRuleBytes.size());
constexpr std::int16_t kDescriptionShown = 19;

// Adds as unsigned because signed overflow is undefined in C++: 2,147,483,647 + 1,000,000,000
// comes out as -1,147,483,649.
std::int32_t wrappingAdd(std::int32_t total, std::int32_t amount) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) +
                                   static_cast<std::uint32_t>(amount));
}

}  // namespace

void addToRunningTotals(std::int32_t byte_subtotal, std::int16_t file_subtotal,
                        std::int32_t& running_byte_total, std::int32_t& running_file_total) {
  // The 16-bit subtotal widens with its sign, so -32,768 lowers a total of 40,000 to 7,232.
  running_file_total = wrappingAdd(running_file_total, file_subtotal);
  running_byte_total = wrappingAdd(running_byte_total, byte_subtotal);
}

void ReportWriter::writeBanner(std::string_view version, std::string_view date) {
  console_.writeLine(kTitle);
  console_.writeText(kCredit);
  console_.writeText(version);
  console_.writeText("  ");
  console_.writeLine(date);
  console_.writeLine(kUpdates);
}

// The colour code gets no line end of its own. Its 8 characters and the header's 75 make 83, too
// many for 80 columns, so the console breaks the line between them.
void ReportWriter::writeColumnHeader() {
  console_.writeText(kColourCode);
  console_.writeLine(kHeader);
  console_.writeText(kHeaderSecond);
  console_.writeLine(kHeaderLast);
}

void ReportWriter::writeRuleLine() { console_.writeLine(kRule); }

void ReportWriter::writeConfigurationMissing() { console_.writeLine(kConfigurationMissingText); }

// Name and message stay two pieces: a 60-byte name and the 20-byte message fill 80 columns, while
// after 61 bytes the message moves to a new line.
void ReportWriter::writeListMissing(std::string_view list_file_name) {
  console_.writeText(list_file_name);
  console_.writeLine(kFileNotFoundText);
}

void ReportWriter::writeClosing() {
  writeRuleLine();
  console_.writeLine("@XFF");
}

void ReportWriter::writeDirectoryLine(std::int16_t printed_number, std::string_view description,
                                      std::int32_t byte_subtotal, std::int16_t file_subtotal,
                                      std::int32_t& running_byte_total,
                                      std::int32_t& running_file_total) {
  console_.writeField(formatNumberField(kDirectoryNumberPattern, printed_number));
  console_.writeText(") ");
  console_.writeText(leftText(description, kDescriptionShown));
  console_.writeText(" ");
  console_.writeField(formatNumberField(kByteFieldPattern, byte_subtotal));
  // Must stand before both running fields are formatted. After 1,234,567 bytes in 12 files, a
  // directory of 987,654 bytes in 3 files shows 2,222,221 and 15 on its own line.
  addToRunningTotals(byte_subtotal, file_subtotal, running_byte_total, running_file_total);
  console_.writeText("  (");
  console_.writeField(formatNumberField(kByteFieldPattern, running_byte_total));
  console_.writeText(") ");
  console_.writeField(formatNumberField(kFileSubtotalPattern, file_subtotal));
  console_.writeText("  (");
  console_.writeField(formatNumberField(kRunningFileTotalPattern, running_file_total));
  console_.writeLine(")");
}

}  // namespace voltally
