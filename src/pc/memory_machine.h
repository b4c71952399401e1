// A PC that lives in memory, for tests: keys come from a script, time is virtual
// (a wait advances the clock and nothing sleeps), and everything the program did
// to the screen, the DAC, the clock and the files can be inspected afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/memory_file_system.h"

namespace pc {

// The machine's own files, in a base of their own: a base is built before the
// next one, so the Machine base can be handed files that already exist. (A
// member would not be built yet, and referring to it then is undefined.)
struct MemoryMachineFiles {
  MemoryFileSystem own_files_;
};

class MemoryMachine final : private MemoryMachineFiles, public Machine {
 public:
  // The exit code of a session that asked for a key after the script ran out.
  static constexpr int kOutOfKeys = -1;

  MemoryMachine();
  // A machine whose files are elsewhere (the host's real file system, say).
  explicit MemoryMachine(FileSystem& files);

  // --- Script. Untimed keys are pressed when the program waits for a key and
  // none is there; timed ones arrive once the clock reaches their time, whatever
  // the program is doing. Events are taken in the order given.
  MemoryMachine& Press(Key key);
  MemoryMachine& Press(std::uint8_t character, std::uint8_t scan);
  MemoryMachine& Type(std::string_view characters);  // printable keys, Enter as '\r'
  MemoryMachine& PressAt(std::uint64_t time_ms, Key key);
  MemoryMachine& PressBreak();  // Ctrl-Break while the program waits for a key
  MemoryMachine& BreakAt(std::uint64_t time_ms);
  bool ScriptFinished() const { return next_event_ == script_.size(); }

  // --- What happened.
  std::uint64_t NowMs() const { return now_ms_; }
  const std::vector<unsigned>& Waits() const { return waits_; }
  const std::vector<DacTable>& DacWrites() const { return dac_writes_; }
  // How often the program looked for a key without waiting for one.
  int KeyTests() const { return key_tests_; }
  // Called at the start of every wait, to look at the screen as it stands then.
  void OnWait(std::function<void(const MemoryMachine&)> observer) { wait_observer_ = std::move(observer); }
  int BeepCount() const { return beeps_; }
  const std::string& StandardOutput() const { return stdout_; }
  MemoryFileSystem& MemoryFiles() { return own_files_; }

  // --- Screen poking and reading for tests: characters as code page 437 bytes.
  pc::TextMemory& Text() { return WritableText(); }
  const pc::TextMemory& Text() const { return Machine::Text(); }
  std::uint8_t CharAt(int column, int row) const { return Text()[CellOffset(column, row)]; }
  std::uint8_t AttributeAt(int column, int row) const { return Text()[CellOffset(column, row) + 1]; }
  std::string RowText(int row) const;  // all 80 characters
  std::string TextAt(int column, int row, int length) const;

  void WaitMs(unsigned ms) override;
  void Beep() override { ++beeps_; }
  void WriteStandardOutput(std::string_view bytes) override;

 protected:
  void PumpInput(bool block) override;
  void DacWritten(std::uint16_t changed_text_colours) override;

 private:
  struct Event {
    std::optional<std::uint64_t> at_ms;  // none: when the program waits for a key
    bool is_break = false;
    Key key;
  };
  void ReserveRecords();
  bool Deliver(const Event& event);
  // Delivers the timed events the clock has reached; false if the BIOS buffer filled.
  bool DeliverDueEvents();

  std::vector<Event> script_;
  std::size_t next_event_ = 0;
  std::uint64_t now_ms_ = 0;
  std::vector<unsigned> waits_;
  std::vector<DacTable> dac_writes_;
  int key_tests_ = 0;
  std::function<void(const MemoryMachine&)> wait_observer_;
  int beeps_ = 0;
  std::string stdout_;
};

}  // namespace pc
