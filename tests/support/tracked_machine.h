// A bare emulated PC for tests of what it reports to a view: no keys, no
// time, and every DacWritten noted with the text colours it names.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/memory_file_system.h"

namespace testing_support {

class TrackedMachine : public pc::Machine {
 public:
  TrackedMachine() : Machine(files_) {}
  void WaitMs(unsigned) override {}
  // A backend writing text memory as it likes.
  void WriteTextDirectly() { WritableText()[0] = 'X'; }
  // Every DacWritten since the last call: the changed text colours of each.
  std::vector<std::uint16_t> TakeDacReports() { return std::exchange(dac_reports_, {}); }

 protected:
  void PumpInput(bool) override {}
  void DacWritten(std::uint16_t changed_text_colours) override { dac_reports_.push_back(changed_text_colours); }

 private:
  pc::MemoryFileSystem files_;
  std::vector<std::uint16_t> dac_reports_;
};

}  // namespace testing_support
