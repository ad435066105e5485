// quarn-id convert and inspect.
//
// Lines are read with read(2) into a large buffer and results collect in
// Output, so that converting a stream costs little more than the library's
// conversions.

#include "tools/IdRead.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tools/IdReport.h"

namespace quarn_id {
namespace {

// True when the `length` characters at `text` are all white space (or none).
bool Blank(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case ' ':
      case '\t':
      case '\r':
      case '\v':
      case '\f':
        break;
      default:
        return false;
    }
  }
  return true;
}

// Reads texts and prints what the request asks for each.
class Reader {
 public:
  Reader(const ReadRequest& request, const Messages& messages, Output& out)
      : request_(request), messages_(messages), out_(out) {}

  // One text, of a line of standard input (line > 0) or an argument (0).
  // False when it was rejected.
  bool Text(const char* text, std::size_t length, long line) {
    const Readings readings = ReadText(text, length, request_.strict, request_.from, request_.now);
    if (readings.count == 0) {
      messages_.Rejected(text, length, line);
      return false;
    }
    if (!request_.inspect) Note(text, length, line, readings);
    for (int i = 0; i < readings.count; ++i) Print(readings.keys[i], readings.forms[i]);
    return true;
  }

  bool StandardInput(int input);

 private:
  void Print(const unsigned char* key, ReadForm form) {
    if (!request_.inspect) {
      out_.Commit(WriteForms(key, request_.form, out_.Space()));
      return;
    }
    const Quarn::Identity id(key);
    out_.Commit(request_.json ? WriteInspectJson(id, form, out_.Space())
                              : WriteInspectBlock(id, form, first_, out_.Space()));
    first_ = false;
  }

  // What convert says of the form it chose for a hyphenated text.
  void Note(const char* text, std::size_t length, long line, const Readings& readings) {
    if (request_.from != From::kEither) return;
    const char* said = nullptr;
    if (readings.count == 2) {
      said = " reads both ways: printed as the library's form, then as the RFC text";
    } else if (readings.forms[0] == ReadForm::kRfc && !saidRfc_) {
      said = " read as the RFC text, as later texts will be where their bits say so";
      saidRfc_ = true;
    }
    if (said == nullptr) return;
    const std::string where = line > 0 ? "line " + std::to_string(line) + ": " : std::string();
    messages_.Say("note: " + where + '"' + Escaped(text, length) + '"' + said +
                  " (--from chooses one)");
  }

  const ReadRequest& request_;
  const Messages& messages_;
  Output& out_;
  bool first_ = true;
  bool saidRfc_ = false;
};

// Reads every line of `input` as it arrives. A line ends at a newline, or at
// the end of the input; a carriage return before the newline is not part of
// it. A blank line (none but white space, of any length) holds no identity
// and is skipped. Returns false when a line was rejected or reading failed.
bool Reader::StandardInput(int input) {
  constexpr std::size_t kCapacity = 1 << 20;
  // The longest text and a carriage return: of a longer line only the
  // beginning is kept, to name it when it is rejected.
  constexpr std::size_t kKept = kMaxTextLength + 1;
  std::vector<char> buffer(kCapacity);
  char* const data = buffer.data();
  std::size_t begin = 0, end = 0;  // the unhandled part of the buffer
  char kept[kKept];                // the beginning of an overlong line
  bool overlong = false;           // the current line is longer than kKept
  bool overlongBlank = false;      // and all of it so far is white space
  bool ok = true;
  long line = 0;

  auto handle = [&](const char* text, std::size_t length) {
    ++line;
    if (length > 0 && text[length - 1] == '\r') --length;
    if (Blank(text, length)) return;
    ok = Text(text, length, line) && ok;
  };
  auto handleOverlong = [&]() {
    ++line;
    if (!overlongBlank) {
      messages_.Rejected(kept, kKept, line);  // longer than shown: named as cut short
      ok = false;
    }
    overlong = false;
  };

  for (;;) {
    // Everything read so far is handled: show it before waiting for more.
    out_.Flush();
    if (out_.Failed()) return false;
    std::memmove(data, data + begin, end - begin);
    end -= begin;
    begin = 0;
    const auto n = ::read(input, data + end, static_cast<IoCount>(kCapacity - end));
    if (n < 0) {
      if (errno == EINTR) continue;
      messages_.Say(std::string("read error: ") + std::strerror(errno));
      return false;
    }
    if (n == 0) break;
    end += static_cast<std::size_t>(n);
    while (begin < end) {
      const char* const start = data + begin;
      const char* const newline =
          static_cast<const char*>(std::memchr(start, '\n', end - begin));
      if (newline == nullptr) {
        if (overlong) {
          overlongBlank = overlongBlank && Blank(start, end - begin);
          begin = end;  // still inside the overlong line
        } else if (end - begin > kKept) {
          std::memcpy(kept, start, kKept);
          overlong = true;
          overlongBlank = Blank(start, end - begin);
          begin = end;
        }
        break;
      }
      const std::size_t length = static_cast<std::size_t>(newline - start);
      if (overlong) {
        overlongBlank = overlongBlank && Blank(start, length);
        handleOverlong();
      } else if (length > kKept) {
        std::memcpy(kept, start, kKept);
        overlongBlank = Blank(start, length);
        handleOverlong();
      } else {
        handle(start, length);
      }
      begin += length + 1;
    }
  }
  // The last line may lack its newline.
  if (overlong) {
    handleOverlong();
  } else if (begin < end) {
    handle(data + begin, end - begin);
  }
  return ok && !out_.Failed();
}

}  // namespace

int ReadTexts(char* const* texts, int count, const ReadRequest& request, int input,
              const Messages& messages, Output& out) {
  Reader reader(request, messages, out);
  bool ok = true;
  for (int i = 0; i < count && !out.Failed(); ++i) {
    if (std::strcmp(texts[i], "-") == 0) {
      ok = reader.StandardInput(input) && ok;
    } else {
      ok = reader.Text(texts[i], std::strlen(texts[i]), 0) && ok;
    }
  }
  out.Flush();
  return ok && !out.Failed() ? kSuccess : kRejected;
}

}  // namespace quarn_id
