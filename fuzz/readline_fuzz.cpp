// ReadLine, NextLine, NextLines, NextMarkedLine and AtEnd over arbitrary bytes, against a plain
// model of the line rules: CR or CR LF ends a line, a lone LF stays in the line and takes a CR
// right behind it along, byte 0 is dropped, character 26 ends the data for good, and a line over
// the text limit is the failure "Out of string space". The first input byte can put the rest behind
// a prefix that reaches to the edge of the channel's read buffer, or that is a line close to the
// text limit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support.h"
#include "toolkit/channel/channels.h"
#include "toolkit/kernel/kernel.h"

namespace {

using namespace toolkit;

struct Model {
  std::vector<std::string> lines;
  bool tooLong = false;     // the line after `lines` is over the text limit
  bool endsCleanly = true;  // the data ends at the end of the file right after a CR LF, or is empty
};

Model Lines(const std::string& bytes) {
  Model m;
  const size_t stop = std::min(bytes.find('\x1a'), bytes.size());
  m.endsCleanly = stop == bytes.size();
  size_t i = 0;
  bool lastCrLf = true;
  while (i < stop) {
    std::string line;
    lastCrLf = false;
    while (i < stop) {
      const char c = bytes[i++];
      if (c == '\r') {
        if (i < stop && bytes[i] == '\n') {
          ++i;
          lastCrLf = true;
        }
        break;
      }
      if (c == '\n') {
        line += c;
        if (i < stop && bytes[i] == '\r') line += bytes[i++];
      } else if (c != '\0') {
        line += c;
      }
    }
    if (line.size() > static_cast<size_t>(kTextLimit)) {
      m.tooLong = true;
      return m;
    }
    m.lines.push_back(line);
  }
  m.endsCleanly = m.endsCleanly && lastCrLf;
  return m;
}

// The read buffer of an input channel, as the toolkit uses it.
constexpr size_t kBuffer = 1 << 16;

std::string Prefix(uint8_t choice) {
  switch (choice % 3) {
    case 1: {  // short lines up to a few bytes before the buffer's edge
      std::string p;
      const size_t length = kBuffer - (choice >> 2);
      while (p.size() < length) p += "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
      p.resize(length);
      return p;
    }
    case 2:  // a line within a few bytes of the text limit, continued by the input
      return std::string(static_cast<size_t>(kTextLimit) - (choice >> 2) % 8, 'y');
    default:
      return {};
  }
}

// What a reader of marked lines learns: each run of lines that may be passed over as their count
// and the last one's head, each other line whole. `lines` are marked lines, or such summaries.
std::string PassedText(long long count, std::string_view lastHead) {
  return "\x01" + std::to_string(count) + " passed, the last " + std::string(lastHead);
}

std::vector<std::string> Summary(const MarkedLines& marks, const std::vector<std::string>& lines,
                                 std::vector<std::string> summary) {
  long long count = 0;
  std::string head;
  for (const std::string& line : lines) {
    if (line.starts_with("\x01")) {  // a run passed over: its count, then the head
      const size_t space = line.find(' ');
      count += std::stoll(line.substr(1, space - 1));
      head = line.substr(line.find("the last ") + 9);
    } else if (line.size() >= marks.Head && line.find_first_of("\r\n") >= marks.Head &&
               IsKnownKey(marks, LineKey(marks, line.data()))) {
      ++count;
      head = line.substr(0, marks.Head);
    } else {
      if (count > 0) summary.push_back(PassedText(count, head));
      count = 0;
      summary.push_back(line);
    }
  }
  if (count > 0) summary.push_back(PassedText(count, head));
  return summary;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes =
      Prefix(data[0]) + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzzing::WriteAll("lines.txt", bytes);
  const Model model = Lines(bytes);

  const std::string expected_failure =
      model.tooLong ? "Out of string space" : "Input past end of file";
  // Each kernel finds the line ends its own way: every one of them reads the same lines.
  for (const std::string& kernel : KernelsHere()) {
    UseKernel(kernel);
    size_t read = 0;
    const auto failure = fuzzing::RunProgram([&] {
      OpenText(1, "lines.txt", Mode::Input);
      OpenText(2, "lines.txt", Mode::Input);
      Text line;
      for (;;) {
        const bool end = AtEnd(1);
        if (AtEnd(1) != end) fuzzing::Finding("AtEnd changed its answer without a read");
        if (AtEnd(2) != end) fuzzing::Finding("two channels on one file disagree about the end");
        if (end) break;
        // The same line three ways: a new text, a reused text, and a view.
        const Text whole = ReadLine(1);
        std::string_view view;
        if (!NextLine(2, view) || whole != view)
          fuzzing::Finding("NextLine differs from ReadLine at line " + std::to_string(read));
        if (read >= model.lines.size() || whole != model.lines[read]) {
          fuzzing::Finding("line " + std::to_string(read) + " differs from the line rules");
        }
        ++read;
        if (read % 2 == 0 && !AtEnd(2)) {
          ReadLine(2, line);
          ReadLine(1);
          if (read >= model.lines.size() || line != model.lines[read]) {
            fuzzing::Finding("line " + std::to_string(read) + " read into a reused text differs");
          }
          ++read;
        }
      }
      if (model.tooLong) fuzzing::Finding("a line over the text limit was read without failing");
      if (read != model.lines.size()) fuzzing::Finding("the data ended early");
      if (EndsCleanly(1) != model.endsCleanly) fuzzing::Finding("EndsCleanly is wrong");
      ReadLine(1);  // past the end: the failure report
    });
    if (!failure) fuzzing::Finding("a read past the end did not fail");
    if (*failure != expected_failure)
      fuzzing::Finding("failed with \"" + *failure + "\", not \"" + expected_failure + "\"");
    if (model.tooLong && read != model.lines.size())
      fuzzing::Finding("the over-long line came at the wrong place");

    // The file read at once where its lines are plain, else line by line: the same lines, the same
    // end and the same failure either way.
    std::vector<std::string> atOnce;
    const auto whole = fuzzing::RunProgram([&] {
      OpenText(4, "lines.txt", Mode::Input);
      toolkit::WholeFile data;
      std::vector<std::uint32_t> ends;
      if (ReadPlainLines(4, data, ends)) {
        std::size_t start = 0;
        for (const std::uint32_t end : ends) {
          atOnce.emplace_back(BytesOf(data) + start, end - start);
          start = end + 2;  // behind its CR LF
        }
      }
      std::string_view line;
      while (NextLine(4, line)) atOnce.emplace_back(line);
      if (EndsCleanly(4) != model.endsCleanly)
        fuzzing::Finding("EndsCleanly is wrong after reading at once");
      ReadLine(4);
    });
    if (!whole || *whole != expected_failure) fuzzing::Finding("reading at once ended differently");
    if (!model.tooLong && atOnce != model.lines)
      fuzzing::Finding("reading at once gave other lines");

    // In batches of the lines that stand whole in the buffer: the same lines, end and failure.
    std::vector<std::string> batched;
    const auto inBatches = fuzzing::RunProgram([&] {
      OpenText(5, "lines.txt", Mode::Input);
      std::vector<std::string_view> batch;
      while (NextLines(5, batch)) batched.insert(batched.end(), batch.begin(), batch.end());
      if (EndsCleanly(5) != model.endsCleanly)
        fuzzing::Finding("EndsCleanly is wrong after reading in batches");
      ReadLine(5);
    });
    if (!inBatches || *inBatches != expected_failure)
      fuzzing::Finding("reading in batches ended differently");
    if (!model.tooLong && batched != model.lines)
      fuzzing::Finding("reading in batches gave other lines");
  }

  // Passing over lines: the lines that begin with "-", every other one's key known so that it
  // may be passed over, by each kernel through a view of the file and through the read buffer;
  // then the same end or the same failure.
  MarkedLines marks;
  marks.Mark = "-";
  marks.KeyAt = {1, 1, 1, 1, 1, 1, 1, 1, 2, 3};
  marks.Head = 4;
  std::vector<std::string> marked;
  for (const std::string& l : model.lines) {
    if (!l.starts_with("-")) continue;
    if (marked.size() % 2 == 0 && l.size() >= marks.Head)
      AddKnownKey(marks, LineKey(marks, l.data()));
    marked.push_back(l);
  }
  const std::vector<std::string> expected = Summary(marks, marked, {});
  for (const std::string& kernel : KernelsHere()) {
    UseKernel(kernel);
    for (bool map : {true, false}) {
      MapInputFiles(map);
      std::vector<std::string> seen;
      const auto skipped = fuzzing::RunProgram([&] {
        OpenText(3, "lines.txt", Mode::Input);
        std::string_view line;
        PassedLines passed;
        for (;;) {
          const MarkedResult found = NextMarkedLine(3, marks, passed, line);
          if (passed.Count > 0) seen.push_back(PassedText(passed.Count, passed.LastHead));
          if (found == MarkedResult::End) break;
          if (found == MarkedResult::Line) seen.emplace_back(line);
        }
        if (EndsCleanly(3) != model.endsCleanly)
          fuzzing::Finding("EndsCleanly is wrong after skipping");
        ReadLine(3);
      });
      if (!skipped || *skipped != expected_failure)
        fuzzing::Finding(std::string("skipping lines ended differently with ") + kernel);
      if (Summary(marks, seen, {}) != expected && !model.tooLong)
        fuzzing::Finding(std::string("NextMarkedLine passed or gave other lines with ") + kernel +
                         (map ? ", mapped" : ", read"));
    }
  }
  MapInputFiles(true);
  return 0;
}
