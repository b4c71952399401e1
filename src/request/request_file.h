// The request file: the file-name prompt that creates it, the lines appended to
// it, and its close. Written through one 128-byte buffer. A failed create, write
// or close ends the program with the runtime error report and the DOS error.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/fixed_string.h"
#include "request/source_location.h"

namespace request {

// Asks for the name at column 24 of row 4 until one is given, creates NAME.REQ
// and writes its first line. A name with a "/" is refused like an empty one: the
// file goes in the current directory and nowhere else.
void CreateRequestFile();

// Appending: each line is one statement, followed by the input/output test at
// the caller's place.
// A whole line: label, answer and CR LF, then one test.
void WriteRequestLine(std::string_view label, std::string_view answer = {},
                      SourceLocation place = SourceLocation::current());
// "N: entry" and CR LF, one statement.
void WriteNumberedRequestLine(unsigned number, std::string_view entry,
                              SourceLocation place = SourceLocation::current());
// Hands the buffered rest to the system and releases the file, then the test.
void CloseRequestFile(SourceLocation place = SourceLocation::current());

// The last answer is in: from here on the request is whole, whatever comes.
void MarkRequestComplete();
// A run cut short by the caller's line (a hang-up, a board's limit) after
// the last answer still closes the file, so a board files it: the caller
// finished it. Does nothing before that, or once the file is closed. Nobody
// is left to read an error, so none is reported.
void CloseCompleteRequest();

// True once CreateRequestFile has created the file in this run.
bool RequestFileCreated();
// The name it was created under, NAME.REQ; empty until then.
std::string_view RequestFileName();

void ResetState();

}  // namespace request

namespace request::state {
// The name as typed at the prompt, its first 12 characters: set once a name
// is given, before the file is created.
const console::FixedString<12>& RequestName();
}  // namespace request::state
