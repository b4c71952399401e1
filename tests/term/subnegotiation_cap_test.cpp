/*
 * Checks a filter that shortens overlong telnet subnegotiations and passes the other bytes through
 * unchanged. Each run feeds one raw stream to a fresh filter in chunks and joins what comes out,
 * so the same text must result for each chunk size tried. The filter therefore has to remember
 * between calls where in a command or subnegotiation the last chunk stopped.
 */
#include "term/link/subnegotiation_cap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using term::SubnegotiationCap;

constexpr int IAC = 255, WILL = 251, DO = 253, SB = 250, SE = 240, NOP = 241;

// Takes ints because values such as 255 would not fit a signed char in a braced list; zero bytes
// are kept too.
std::string Raw(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Everything the cap passes on, fed `chunk` bytes at a time; each cut
// subnegotiation's end is marked with "|" after it.
std::string Filtered(const std::string& stream, std::size_t chunk) {
  SubnegotiationCap cap;
  std::string out;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t size = std::min(chunk, stream.size() - at);
    std::vector<std::uint8_t> in(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                 stream.begin() + static_cast<std::ptrdiff_t>(at + size));
    // One byte of spare room: a call may put out more than it was given, as when an IAC ending the
    // last chunk goes out together with the SE that follows it.
    std::vector<std::uint8_t> kept(in.size() + 1);
    const SubnegotiationCap::Result result = cap.Filter(in, kept);
    EXPECT_LE(result.kept, kept.size());
    // The loop advances only by this count, so zero would feed the same bytes again.
    EXPECT_GT(result.consumed, 0u);
    out.append(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(result.kept));
    // The mark lands before "k" even when the whole stream is one chunk, so Filter has to stop
    // consuming at the cut one's end.
    if (result.ends_cut) out += "|";
    at += result.consumed;
  }
  return out;
}

// The limit leaves out the option byte: 99 plus this many bytes still passes whole.
const std::string kLongest(SubnegotiationCap::kLongestKept, 'x');

TEST(SubnegotiationCap, CutsOnlyWhatIsTooLongAndKeepsItsEndWhereverTheStreamIsCut) {
  struct Case {
    const char* what;
    std::string stream;
    // Empty means the stream comes out unchanged, with no cut marked.
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"data and commands pass", "ab" + Raw({IAC, IAC, IAC, NOP, IAC, WILL, SB, 'c'}), ""},
      {"a short one passes", Raw({IAC, SB, 31, 0, 80, IAC, IAC, 25, IAC, SE}) + "k", ""},
      {"as long as kept passes", Raw({IAC, SB, 99}) + kLongest + Raw({IAC, SE}) + "k", ""},
      {"one byte more is cut", Raw({IAC, SB, 99}) + kLongest + "y" + Raw({IAC, SE}) + "k",
       Raw({IAC, SB, 99}) + kLongest + Raw({IAC, SE}) + "|k"},
      {"a doubled FFh at the limit is cut whole", Raw({IAC, SB, 99}) + kLongest + Raw({IAC, IAC, IAC, SE}) + "k",
       Raw({IAC, SB, 99}) + kLongest + Raw({IAC, SE}) + "|k"},
      {"a doubled FFh just inside is kept whole",
       Raw({IAC, SB, 99}) + kLongest.substr(1) + Raw({IAC, IAC}) + "y" + Raw({IAC, SE}),
       Raw({IAC, SB, 99}) + kLongest.substr(1) + Raw({IAC, IAC, IAC, SE}) + "|"},
      {"IAC and a command end a cut one too", Raw({IAC, SB, 99}) + kLongest + "yy" + Raw({IAC, NOP}) + "k",
       Raw({IAC, SB, 99}) + kLongest + Raw({IAC, NOP}) + "|k"},
      {"IAC SB ends a cut one and begins the next",
       Raw({IAC, SB, 99}) + kLongest + "y" + Raw({IAC, SB, 31, 0, 80, 0, 25, IAC, SE}),
       Raw({IAC, SB, 99}) + kLongest + Raw({IAC, SB}) + "|" + Raw({31, 0, 80, 0, 25, IAC, SE})},
      {"an option byte is not a command", Raw({IAC, DO, SB, 'a'}), ""},
  };
  for (const Case& c : cases) {
    const std::string expected = c.expected.empty() ? c.stream : c.expected;
    // One byte at a time splits every IAC from the byte after it.
    for (const std::size_t chunk : {c.stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      EXPECT_EQ(Filtered(c.stream, chunk), expected) << c.what << ", fed " << chunk << " at a time";
    }
  }
}

TEST(SubnegotiationCap, A64KiBOneKeepsNoMoreThanTheLongestAndWhatFollows) {
  const std::string stream = Raw({IAC, SB, 99}) + std::string(65536, 'z') + Raw({IAC, SE}) + "after";
  EXPECT_EQ(Filtered(stream, 1024), Raw({IAC, SB, 99}) + std::string(kLongest.size(), 'z') + Raw({IAC, SE}) + "|after");
}

}  // namespace
