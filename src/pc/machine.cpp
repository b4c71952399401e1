#include "pc/machine.h"

#include <algorithm>

#include "pc/default_dac.h"

namespace pc {

// A machine starts as DOS leaves a colour PC at its prompt: a blank screen in
// light grey on black, the cursor at the top left and the mode-3 DAC.
Machine::Machine(FileSystem& files) : dac_(kBootDac), files_(&files) {
  for (std::size_t i = 0; i < text_.size(); i += 2) {
    text_[i] = ' ';
    text_[i + 1] = 0x07;
  }
}

void Machine::SetCursor(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  cursor_column_ = column;
  cursor_row_ = row;
}

void Machine::PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  const std::size_t offset = CellOffset(column, row);
  text_[offset] = character;
  text_[offset + 1] = attribute;
  MarkChanged(row, column, column);
}

void Machine::FillText(std::uint8_t character, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text_.size(); i += 2) {
    text_[i] = character;
    text_[i + 1] = attribute;
  }
  MarkAllChanged();
}

void Machine::CopyToText(std::span<const std::uint8_t> bytes) {
  const std::size_t count = std::min(bytes.size(), text_.size());
  std::copy_n(bytes.begin(), count, text_.begin());
  const std::size_t cells = (count + 1) / 2;
  for (std::size_t row = 0; row * kColumns < cells; ++row) {
    const std::size_t in_row = std::min<std::size_t>(kColumns, cells - row * kColumns);
    MarkChanged(static_cast<int>(row + 1), 1, static_cast<int>(in_row));
  }
}

ChangedRows Machine::TakeChangedRows() {
  const ChangedRows changed = changed_;
  changed_ = {};
  return changed;
}

void Machine::MarkAllChanged() {
  for (RowChange& row : changed_) row = {1, kColumns};
}

void Machine::WriteDac(const DacTable& table) {
  std::uint16_t changed = 0;
  for (std::size_t colour = 0; colour < kTextColourRegister.size(); ++colour) {
    const std::size_t at = kTextColourRegister[colour] * 3;
    // The DAC latches only the low six bits of each gun.
    for (std::size_t gun = at; gun < at + 3; ++gun) {
      if ((table[gun] & 0x3F) != dac_[gun]) changed = static_cast<std::uint16_t>(changed | (1u << colour));
    }
  }
  // Latched in a copy of its own, which aliases nothing, so that the masking
  // runs a vector at a time: a fade writes the whole table every pass.
  DacTable latched = table;
  for (std::uint8_t& gun : latched) gun &= 0x3F;
  dac_ = latched;
  DacWritten(changed);
}

void Machine::ScrollUp(std::uint8_t blank_attribute) {
  std::copy(text_.begin() + kRowBytes, text_.end(), text_.begin());
  for (std::size_t i = kTextBytes - kRowBytes; i < kTextBytes; i += 2) {
    text_[i] = ' ';
    text_[i + 1] = blank_attribute;
  }
  MarkAllChanged();
}

bool Machine::KeyAvailable() {
  PumpInput(false);
  return !keys_.Empty();
}

bool Machine::KeyAvailableBeforePalettePass(unsigned pass_ms) {
  PumpInputBeforePalettePass(pass_ms);
  return !keys_.Empty();
}

void Machine::AwaitKeyOrBreak() {
  while (keys_.Empty() && !break_pending_) PumpInput(true);
}

void Machine::RaiseBreak() {
  // Ctrl-Break empties the type-ahead buffer at once, as the keyboard BIOS does.
  keys_.Clear();
  break_pending_ = true;
}

void Machine::Teletype(std::uint8_t byte, std::optional<std::uint8_t> attribute) {
  using namespace teletype;
  switch (byte) {
    case kBell:
      Beep();
      return;
    case kBackspace:
      if (cursor_column_ > 1) --cursor_column_;
      return;
    case kCarriageReturn:
      cursor_column_ = 1;
      return;
    case kLineFeed:
      break;
    default: {
      const std::size_t offset = CellOffset(cursor_column_, cursor_row_);
      text_[offset] = byte;
      if (attribute) text_[offset + 1] = *attribute;
      MarkChanged(cursor_row_, cursor_column_, cursor_column_);
      if (++cursor_column_ <= kColumns) return;
      cursor_column_ = 1;
      break;
    }
  }
  // A line feed, or a wrap past column 80.
  if (cursor_row_ < kRows) {
    ++cursor_row_;
  } else {
    ScrollUp(attribute.value_or(text_[CellOffset(kColumns, kRows) + 1]));
  }
}

void Machine::WriteStandardOutput(std::string_view bytes) {
  // DOS standard output is the screen's teletype in the attribute each cell has.
  for (const char c : bytes) Teletype(static_cast<std::uint8_t>(c));
}

void Machine::Exit(int code) { throw ProcessEnd{code}; }

void Machine::ExitOnCarrierLoss(int code) { throw ProcessEnd{code, true}; }

}  // namespace pc
