// quarn-id convert and inspect: identities read from the command line and
// from standard input, and what each verb prints for them.

#ifndef QUARN_TOOLS_IDREAD_H_
#define QUARN_TOOLS_IDREAD_H_

#include "tools/IdOutput.h"
#include "tools/IdText.h"

namespace quarn_id {

// What is done with each identity read.
struct ReadRequest {
  bool inspect = false;     // inspect; otherwise convert
  Form form = Form::kAll;   // convert: the forms to print
  bool json = false;        // inspect: JSON Lines
  bool strict = false;      // only the canonical texts
  From from = From::kEither;
  // The time now, for the readings of From::kEither.
  std::chrono::system_clock::time_point now;
};

// Reads every one of `texts[0 .. count-1]`, "-" meaning each line of the
// input descriptor `input`, in order, with ReadText. Inspect shows the form
// each was read in; convert, reading hyphenated texts by their bits
// (From::kEither), names on `messages` the first text it read as the RFC
// text and every text it read both ways. Returns kSuccess, or kRejected when
// a text was rejected (each is named on `messages`, and the others are
// still read) or reading or writing failed.
int ReadTexts(char* const* texts, int count, const ReadRequest& request, int input,
              const Messages& messages, Output& out);

}  // namespace quarn_id

#endif  // QUARN_TOOLS_IDREAD_H_
