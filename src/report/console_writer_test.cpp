#include "report/console_writer.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "testing/memory_standard_output.h"
#include "testing/memory_terminal.h"
#include "text/run_error.h"

namespace voltally {
namespace {

enum class Op { kText, kLine, kField };

struct Call {
  Op op;
  std::string text;
};

std::string run(const std::vector<Call>& calls) {
  platform::MemoryStandardOutput output;
  ConsoleWriter console(output, nullptr);
  for (const Call& call : calls) {
    switch (call.op) {
      case Op::kText:
        console.writeText(call.text);
        break;
      case Op::kLine:
        console.writeLine(call.text);
        break;
      case Op::kField:
        console.writeField(call.text);
        break;
    }
  }
  console.endRun();
  return output.bytes();
}

std::string x(std::size_t n) { return std::string(n, 'x'); }

TEST(ConsoleWriterTest, RedirectedFitRuleAndByteTable) {
  const std::string header =
      "DIR      Description        Bytes Used     Bytes Used   Number   # of Files";
  struct Row {
    const char* name;
    std::vector<Call> calls;
    std::string expected;
  };
  const Row kRows[] = {
      // The colour code stands alone because the header does not fit after it.
      {"colour code then header",
       {{Op::kText, "@X00@X1F"}, {Op::kLine, header}},
       "@X00@X1F\r\n" + header + "\r\n"},
      // 60 + 20 fills the line exactly; 61 + 20 does not fit.
      {"exact fit",
       {{Op::kText, x(60)}, {Op::kLine, " file was not found "}},
       x(60) + " file was not found \r\n"},
      {"one too many",
       {{Op::kText, x(61)}, {Op::kLine, " file was not found "}},
       x(61) + "\r\n file was not found \r\n"},
      {"75 at column 5", {{Op::kText, x(5)}, {Op::kText, x(75)}}, x(80)},
      {"75 at column 6", {{Op::kText, x(6)}, {Op::kText, x(75)}}, x(6) + "\r\n" + x(75)},
      // Empty texts fit while c <= W.
      {"empty text", {{Op::kText, ""}}, ""},
      {"empty line", {{Op::kLine, ""}}, "\r\n"},
      {"W bytes and a line end", {{Op::kLine, x(80)}}, x(80) + "\r\n"},
      {"longer than W, whole", {{Op::kLine, x(90)}, {Op::kLine, "y"}}, x(90) + "\r\ny\r\n"},
      // A field is never moved; the next text after it starts a new line.
      {"field past W",
       {{Op::kText, x(75)}, {Op::kField, "   12,345"}, {Op::kText, ""}},
       x(75) + "   12,345\r\n"},
      {"line after field past W",
       {{Op::kText, x(75)}, {Op::kField, "1234567"}, {Op::kLine, ")"}},
       x(75) + "1234567\r\n)\r\n"},
      // Control bytes on redirected output.
      {"CR and LF become CR LF", {{Op::kText, "a\rb\nc"}}, "a\r\nb\r\nc"},
      {"CR LF inside gives an empty line", {{Op::kText, "a\r\nb"}}, "a\r\n\r\nb"},
      {"CR resets the column",
       {{Op::kText, x(70) + "\r" + x(5)}, {Op::kText, x(75)}},
       x(70) + "\r\n" + x(80)},
      {"NUL never goes out", {{Op::kText, std::string("a\0b", 3)}}, "ab"},
      {"NUL takes no column",
       {{Op::kText, x(60) + std::string(5, '\0')}, {Op::kText, x(20)}},
       x(80)},
      {"VT and FF reset the column",
       {{Op::kText, x(70) + "\x0b"}, {Op::kText, x(79)}},
       x(70) + "\x0b" + x(79)},
      {"FF too", {{Op::kText, x(70) + "\x0c"}, {Op::kText, x(79)}}, x(70) + "\x0c" + x(79)},
      // From column 8 a tab moves to 17: 16 characters on the line.
      {"tab from column 8, 64 fit",
       {{Op::kText, x(7) + "\t"}, {Op::kText, x(64)}},
       x(7) + "\t" + x(64)},
      {"tab from column 8, 65 do not",
       {{Op::kText, x(7) + "\t"}, {Op::kText, x(65)}},
       x(7) + "\t\r\n" + x(65)},
      {"tab from column 1 moves to 9", {{Op::kText, "\t"}, {Op::kText, x(72)}}, "\t" + x(72)},
      {"bell and cursor bytes count",
       {{Op::kText, "\x07\x1c\x1d\x1e\x1f"}, {Op::kText, x(76)}},
       "\x07\x1c\x1d\x1e\x1f\r\n" + x(76)},
      {"high bytes pass", {{Op::kText, "\xC4\xFF@"}}, "\xC4\xFF@"},
      // 255 bytes take the 8-bit column round to 0: c is -1 and 81 bytes fit.
      {"column wraps at 256", {{Op::kText, x(255)}, {Op::kText, x(81)}}, x(336)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run(row.calls), row.expected);
  }
}

TEST(ConsoleWriterTest, ClearScreenWritesNothingWhenRedirected) {
  platform::MemoryStandardOutput output;
  platform::MemoryTerminal terminal(25, 80);
  terminal.putGlyph(3, 3, "Z");
  ConsoleWriter console(output, &terminal);
  console.writeLine("abc");
  console.writeText("def");
  console.clearScreen();
  EXPECT_EQ(output.bytes(), "abc\r\n");
  EXPECT_EQ(terminal.screen(), std::string(25, '\n'));
  // The output column is kept: 77 more still fit on the line.
  console.writeText(x(77));
  console.endRun();
  EXPECT_EQ(output.bytes(), "abc\r\ndef" + x(77));
}

TEST(ConsoleWriterTest, DisplayShowsTheTextWhenNotRedirected) {
  platform::MemoryStandardOutput output(/*console=*/true);
  platform::MemoryTerminal terminal(25, 80);
  ConsoleWriter console(output, &terminal);
  EXPECT_FALSE(console.redirected());
  EXPECT_EQ(console.lineWidth(), 80);
  console.clearScreen();
  console.writeText("@X00@X1F");
  console.writeLine(x(75));
  console.writeText(x(60));
  console.writeLine(" \xC4");
  EXPECT_EQ(output.bytes(), "");
  std::string expected = "@X00@X1F\n" + x(75) + "\n" + x(60) + " \u2500\n";
  expected += std::string(22, '\n');
  EXPECT_EQ(terminal.screen(), expected);
  EXPECT_EQ(terminal.cursorRow(), 4);
  EXPECT_EQ(terminal.cursorColumn(), 1);
}

TEST(ConsoleWriterTest, NarrowTerminalGivesFortyColumns) {
  platform::MemoryStandardOutput console_output(/*console=*/true);
  platform::MemoryTerminal narrow(25, 79);
  EXPECT_EQ(ConsoleWriter(console_output, &narrow).lineWidth(), 40);
  // Redirected output never depends on the window it was started from.
  platform::MemoryStandardOutput file_output;
  EXPECT_EQ(ConsoleWriter(file_output, &narrow).lineWidth(), 80);
  EXPECT_EQ(ConsoleWriter(file_output, nullptr).lineWidth(), 80);
}

// A display that cannot get the memory for its cells: beside a redirected
// report it is left out, and the report is written whole; shown on it, the
// report has no other way out.
TEST(ConsoleWriterTest, ADisplayWithoutMemoryIsLeftOutBesideARedirectedReport) {
  platform::MemoryTerminal terminal(25, 80);
  terminal.refuseStart();
  platform::MemoryStandardOutput output;
  ConsoleWriter console(output, &terminal);
  console.clearScreen();
  console.writeLine("abc");
  console.writeText(x(77));
  EXPECT_EQ(console.endRun(), 0);
  EXPECT_EQ(output.bytes(), "abc\r\n" + x(77));
  EXPECT_EQ(output.diagnostics(), "");
  EXPECT_FALSE(terminal.started());
  platform::MemoryStandardOutput shown(/*console=*/true);
  EXPECT_THROW(ConsoleWriter(shown, &terminal), std::bad_alloc);
}

// A line costs one system call: everything up to a line end goes out in one
// write, and no byte waits past the end of its line.
TEST(ConsoleWriterTest, EachLineIsHandedOverInOneWriteAtItsEnd) {
  platform::MemoryStandardOutput output;
  ConsoleWriter console(output, nullptr);
  console.writeText(x(70));
  console.writeField("");
  console.writeText(std::string(1, '\0'));
  EXPECT_EQ(output.writes(), 0u);
  // The fit rule's line end hands over the line before it; a line end inside
  // a text hands over what comes up to it.
  console.writeLine(std::string("ab\0c\nd\te", 8) + x(10));
  EXPECT_EQ(output.bytes(), x(70) + "\r\nabc\r\nd\te" + x(10) + "\r\n");
  EXPECT_EQ(output.writes(), 3u);
  // The last lines of a run go out as they are written.
  console.writeField("1,234");
  console.writeFinal("Hit any key");
  EXPECT_EQ(output.bytes(), x(70) + "\r\nabc\r\nd\te" + x(10) + "\r\n1,234Hit any key");
  EXPECT_EQ(output.writes(), 4u);
  // And the end of the run hands over what a line left pending.
  console.writeText("@XFF");
  EXPECT_EQ(output.writes(), 4u);
  EXPECT_EQ(console.endRun(), 0);
  EXPECT_TRUE(output.bytes().ends_with("Hit any key@XFF"));
  EXPECT_EQ(output.writes(), 5u);
}

TEST(ConsoleWriterTest, LostBytesEndTheRunWithStatusOne) {
  platform::MemoryStandardOutput output;
  output.failFrom(3, {platform::WriteOutcome::Kind::kLost, platform::HostError::kFailure,
                      "No space left on device"});
  ConsoleWriter console(output, nullptr);
  console.writeLine("abcdef");
  // The column moved on as if the bytes had gone out.
  console.writeText(x(80));
  EXPECT_EQ(output.bytes(), "abc");
  EXPECT_EQ(console.endRun(), 1);
  EXPECT_EQ(output.diagnostics(),
            "voltally: the report could not be written whole: No space left on device\n");
}

// As if each byte went by itself: a byte refused is lost, the column moves on
// past it, and the bytes after it still go out; a device that fails outright
// leaves the column where the failing byte stood.
TEST(ConsoleWriterTest, AFailingByteIsTakenAsIfEachByteWentByItself) {
  platform::MemoryStandardOutput refusing;
  refusing.failOnly(1, {platform::WriteOutcome::Kind::kLost, platform::HostError::kFailure,
                        "No space left on device"});
  ConsoleWriter lossy(refusing, nullptr);
  lossy.writeText("abcd");
  lossy.writeText(x(77));  // 4 + 77 is past 80
  EXPECT_EQ(lossy.endRun(), 1);
  EXPECT_EQ(refusing.bytes(), "acd\r\n" + x(77));

  platform::MemoryStandardOutput failing;
  failing.failOnly(1, {platform::WriteOutcome::Kind::kHardFailure, platform::HostError::kFailure,
                       "Input/output error"});
  ConsoleWriter console(failing, nullptr);
  EXPECT_THROW(console.writeLine("abcd"), RunError);
  console.writeText(x(80));  // after "a", 80 more do not fit
  console.endRun();
  EXPECT_EQ(failing.bytes(), "a\r\n" + x(80));

  // The same on a later line: the column counts from that line's start.
  platform::MemoryStandardOutput later;
  later.failOnly(8, {platform::WriteOutcome::Kind::kHardFailure, platform::HostError::kFailure,
                     "Input/output error"});
  ConsoleWriter second(later, nullptr);
  second.writeLine("abcd");
  EXPECT_THROW(second.writeLine("wxyz"), RunError);
  second.writeText(x(78));  // after "wx", 78 more still fit
  second.endRun();
  EXPECT_EQ(later.bytes(), "abcd\r\nwx" + x(78));
}

// Shown on the display, the report is lost with a terminal that cannot be
// written; the controlling terminal of a redirected run only shows a blank.
TEST(ConsoleWriterTest, ADisplayThatCannotBeWrittenEndsTheRunWithStatusOne) {
  for (bool redirected : {false, true}) {
    SCOPED_TRACE(redirected ? "redirected" : "on the display");
    platform::MemoryStandardOutput output(/*console=*/!redirected);
    platform::MemoryTerminal terminal(25, 80);
    ConsoleWriter console(output, &terminal);
    console.writeLine("abc");
    terminal.fail("Input/output error");
    if (redirected) {
      EXPECT_EQ(console.endRun(), 0);
      EXPECT_EQ(output.diagnostics(), "");
    } else {
      EXPECT_EQ(console.endRun(), 1);
      EXPECT_EQ(output.diagnostics(),
                "voltally: the report could not be written whole: Input/output error\n");
    }
  }
}

TEST(ConsoleWriterTest, CompleteRunEndsWithStatusZero) {
  platform::MemoryStandardOutput output;
  ConsoleWriter console(output, nullptr);
  console.writeLine("abc");
  EXPECT_EQ(console.endRun(), 0);
  EXPECT_EQ(output.diagnostics(), "");
}

TEST(ConsoleWriterTest, HardFailureRaisesButNotInTheFinalLines) {
  platform::MemoryStandardOutput output;
  output.failFrom(2, {platform::WriteOutcome::Kind::kHardFailure, platform::HostError::kFailure,
                      "Input/output error"});
  ConsoleWriter console(output, nullptr);
  try {
    console.writeLine("abcd");
    FAIL() << "no signal";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), ErrorCode::kDeviceIoError);
  }
  console.writeFinal("efgh");
  console.lineEndFinal();
  EXPECT_EQ(output.bytes(), "ab");
  EXPECT_EQ(console.endRun(), 1);
}

}  // namespace
}  // namespace voltally
