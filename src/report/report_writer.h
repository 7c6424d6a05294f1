// ReportWriter composes the report's lines out of ConsoleWriter calls: the
// banner, the column header, the rule lines, the two failure messages, the
// closing text and the directory lines. The run driver and its stages decide
// which are written and when; tests give it a ConsoleWriter on memory output.
#pragma once

#include <cstdint>
#include <string_view>

namespace voltally {

class ConsoleWriter;

// Takes a directory's subtotals into the running totals, as its directory
// line does: plain 32-bit sums that wrap, the file subtotal with its sign.
void addToRunningTotals(std::int32_t byte_subtotal, std::int16_t file_subtotal,
                        std::int32_t& running_byte_total, std::int32_t& running_file_total);

class ReportWriter {
 public:
  explicit ReportWriter(ConsoleWriter& console) : console_(console) {}

  void writeBanner(std::string_view version, std::string_view date);
  void writeColumnHeader();
  void writeRuleLine();
  void writeConfigurationMissing();
  // The name, then " file was not found " with its trailing blank.
  void writeListMissing(std::string_view list_file_name);
  // A rule line, then "@XFF".
  void writeClosing();

  // One directory line: number, the first 19 characters of the description,
  // byte subtotal, running byte total, file subtotal, running file total.
  // Adds the subtotals to the running totals (plain 32-bit sums that wrap)
  // between writing the byte subtotal and the rest, so the line's totals
  // include its own directory.
  void writeDirectoryLine(std::int16_t printed_number, std::string_view description,
                          std::int32_t byte_subtotal, std::int16_t file_subtotal,
                          std::int32_t& running_byte_total, std::int32_t& running_file_total);

 private:
  ConsoleWriter& console_;
};

}  // namespace voltally
