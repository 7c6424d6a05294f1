// Fuzz harness of cutDirectoryList: any text (as one readLine can deliver
// it, at most 32,766 bytes) is cut, and the outcome must equal the plain
// cutting below: the same signal 5, or the same records, each name at most
// 30 and each description at most 35 bytes, and the same record count.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_channel.h"
#include "tally/directory_list_stage.h"
#include "tally/directory_table.h"
#include "text/run_error.h"

namespace {

using voltally::DirectoryTable;
using voltally::ErrorCode;
using voltally::RunError;

struct Cut {
  bool illegal_function_call = false;
  std::vector<std::pair<std::string, std::string>> records;
};

// The piece of `text` from 1-based `start`, `length` bytes at most; empty
// past the end.
std::string piece(std::string_view text, int start, int length) {
  if (static_cast<std::size_t>(start) > text.size()) return "";
  return std::string(text.substr(start - 1, length));
}

// The six cutting steps, one record a turn.
Cut plainCut(std::string_view list) {
  Cut cut;
  int name = 1;
  int description = 61;
  int check = 96;
  const int size = static_cast<int>(list.size());
  do {
    if (check > size) {  // the code of an empty text
      cut.illegal_function_call = true;
      return cut;
    }
    if (static_cast<unsigned char>(list[check - 1]) > 6) {
      --name;
      --description;
      --check;
    }
    if (name < 1) {  // a piece from position 0
      cut.illegal_function_call = true;
      return cut;
    }
    cut.records.emplace_back(piece(list, name, 30), piece(list, description, 35));
    name += 96;
    description += 96;
    check += 96;
  } while (size >= name);
  return cut;
}

[[noreturn]] void fail(const char* what, std::size_t record) {
  std::fprintf(stderr, "%s (record %zu)\n", what, record);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > voltally::InputChannel::kMaxReadLength) return 0;
  const std::string_view list(reinterpret_cast<const char*>(bytes), size);
  const Cut expected = plainCut(list);
  DirectoryTable table;
  std::int16_t record_count = 0;
  try {
    voltally::cutDirectoryList(list, table, record_count);
  } catch (const RunError& error) {
    if (error.code() != ErrorCode::kIllegalFunctionCall) fail("a signal other than 5", 0);
    if (!expected.illegal_function_call) fail("signal 5 where the plain cutting has none", 0);
    return 0;
  }
  if (expected.illegal_function_call) fail("no signal where the plain cutting raises 5", 0);
  if (static_cast<std::size_t>(record_count) != expected.records.size()) {
    fail("record count differs", expected.records.size());
  }
  for (std::size_t i = 0; i < expected.records.size(); ++i) {
    const voltally::DirectoryRecord& record = table.record(static_cast<int>(i) + 1);
    if (record.file_name.size() > 30) fail("name longer than 30", i + 1);
    if (record.description.size() > 35) fail("description longer than 35", i + 1);
    if (record.file_name != expected.records[i].first) fail("name differs", i + 1);
    if (record.description != expected.records[i].second) fail("description differs", i + 1);
  }
  return 0;
}
