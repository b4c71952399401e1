/*
 * Reads a phone number key by key, drawing its punctuation as the digits arrive, and appends the
 * label and digits to the request file on Enter. The digit count alone tells which mark stands
 * left of the cursor, so adding and taking back consult the same table. Enter is accepted at any
 * count, even none.
 */
#include "request/phone_field.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/fixed_string.h"
#include "console/key_codes.h"
#include "request/request_file.h"

namespace request {

namespace {

constexpr std::size_t kMaxDigits = 10;

// The pattern (###)###-####: the punctuation drawn right after a digit count is
// reached, and blanked with that digit when it is taken back.
struct Punctuation {
  std::size_t after_digits;
  std::string_view mark;
};
constexpr std::array<Punctuation, 2> kPattern = {{{3, ")"}, {6, "-"}}};

std::string_view PunctuationAfter(std::size_t digits) {
  for (const Punctuation& p : kPattern) {
    if (p.after_digits == digits) return p.mark;
  }
  return {};
}

bool IsDigit(std::uint8_t code) { return code >= '0' && code <= '9'; }

// Back, space, back: the cell left of the cursor shows the background again.
void BlankCellBehindCursor() {
  console::MoveCursor(console::CursorColumn() - 1, console::CursorRow());
  console::WriteText(" ");
  console::MoveCursor(console::CursorColumn() - 1, console::CursorRow());
}

void AddDigit(console::FixedString<kMaxDigits>& digits, std::uint8_t code) {
  const char digit = static_cast<char>(code);
  // A full field drops the digit before it is echoed, so the screen and the stored digits stay in
  // step.
  if (!digits.Append(digit)) return;
  console::WriteText(std::string_view(&digit, 1));
  const std::string_view mark = PunctuationAfter(digits.size());
  if (!mark.empty()) console::WriteText(mark);
}

void TakeBackDigit(console::FixedString<kMaxDigits>& digits) {
  if (digits.empty()) return;
  // Asked before PopBack, while the size still matches the screen: at 3 digits "(555)" loses ")"
  // and then a "5", leaving "(55".
  const bool with_mark = !PunctuationAfter(digits.size()).empty();
  digits.PopBack();
  if (with_mark) BlankCellBehindCursor();
  BlankCellBehindCursor();
}

}  // namespace

void PhoneField(std::string_view label, int column, int row) {
  console::MoveCursor(column, row);
  console::FixedString<kMaxDigits> digits;
  console::WriteText("(");
  for (;;) {
    const std::uint8_t code = console::NextKeyCode();
    if (IsDigit(code)) {
      AddDigit(digits, code);
    } else if (code == console::key::kBackspace) {
      TakeBackDigit(digits);
    } else if (code == console::key::kEnter) {
      // The punctuation is only on screen: (555)123-4567 goes out as 5551234567.
      WriteRequestLine(label, digits);
      return;
    }
  }
}

}  // namespace request
