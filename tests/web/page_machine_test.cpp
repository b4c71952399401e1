#include "web/page_machine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/allocation_counter.h"
#include "app/driver.h"
#include "request/request_script.h"
#include "support/session.h"
#include "web/page_file_system.h"

namespace {

using web::kCtrlHeld;

// A page with a clock of its own: sleeps pass at once (each `late_ms` late, as
// a browser's timers fire), and the caller's events come when the program
// waits for a key or, when timed, once the clock has reached them.
class FakePage final : public web::PageHost, public web::RequestReceiver {
 public:
  struct Event {
    std::optional<double> at_ms;  // none: when the program waits for a key
    bool is_text = false;
    std::string_view key;  // a key event's key, or pasted text
    std::uint8_t held = 0;
  };
  // A session that waits for a key after the last event.
  static constexpr int kOutOfEvents = -1;

  FakePage() {
    events_.reserve(256);
    sleeps_.reserve(4096);
    handed_name_.reserve(64);
    handed_bytes_.reserve(4096);
  }
  void Attach(web::PageMachine& machine) { machine_ = &machine; }

  FakePage& Key(std::string_view key, std::uint8_t held = 0) {
    events_.push_back({std::nullopt, false, key, held});
    return *this;
  }
  FakePage& Keys(std::string_view characters) {
    for (std::size_t i = 0; i < characters.size(); ++i) Key(characters.substr(i, 1));
    return *this;
  }
  FakePage& Enter() { return Key("Enter"); }
  FakePage& Paste(std::string_view text) {
    events_.push_back({std::nullopt, true, text, 0});
    return *this;
  }
  FakePage& KeyAt(double at_ms, std::string_view key, std::uint8_t held = 0) {
    events_.push_back({at_ms, false, key, held});
    return *this;
  }

  double NowMs() override { return now_ms_; }
  void Sleep(double ms, unsigned /*wait_ms*/) override {
    sleeps_.push_back(ms);
    now_ms_ += ms + late_ms_;
    while (next_ < events_.size() && events_[next_].at_ms && *events_[next_].at_ms <= now_ms_) Deliver();
  }
  void AwaitInput() override {
    if (next_ == events_.size()) throw pc::ProcessEnd{kOutOfEvents};
    if (events_[next_].at_ms) now_ms_ = std::max(now_ms_, *events_[next_].at_ms);
    Deliver();
  }
  void Beep() override { ++beeps_; }
  void RequestClosed(std::string_view host_name, std::span<const std::uint8_t> bytes) override {
    handed_name_ = host_name;
    handed_bytes_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  void SetLateMs(double late_ms) { late_ms_ = late_ms; }
  void Advance(double ms) { now_ms_ += ms; }
  const std::vector<double>& Sleeps() const { return sleeps_; }
  std::size_t SleepsWhenEventCame(std::size_t event) const { return sleeps_at_event_[event]; }
  int Beeps() const { return beeps_; }
  const std::string& HandedName() const { return handed_name_; }
  const std::string& HandedBytes() const { return handed_bytes_; }
  std::size_t TypedAheadAfterLastPaste() const { return typed_ahead_after_paste_; }

 private:
  void Deliver() {
    const Event& event = events_[next_];
    sleeps_at_event_[next_] = sleeps_.size();
    ++next_;
    if (event.is_text) {
      machine_->TypeText(event.key);
      typed_ahead_after_paste_ = machine_->KeysTypedAhead();
    } else {
      machine_->PressKey(event.key, event.held);
    }
  }

  web::PageMachine* machine_ = nullptr;
  std::vector<Event> events_;
  std::size_t next_ = 0;
  std::array<std::size_t, 256> sleeps_at_event_{};
  std::vector<double> sleeps_;
  double now_ms_ = 1000;
  double late_ms_ = 0;
  int beeps_ = 0;
  std::string handed_name_;
  std::string handed_bytes_;
  std::size_t typed_ahead_after_paste_ = 0;
};

// The page, its disk and its machine, for one session.
struct PageRig {
  PageRig() : files(page), machine(page, files) { page.Attach(machine); }
  int Run() { return app::RunSession(machine); }
  // The screen's text, row after row, as code page 437 bytes.
  std::string Screen() const {
    std::string text;
    for (std::size_t at = 0; at < pc::kTextBytes; at += 2) text += static_cast<char>(machine.Text()[at]);
    return text;
  }
  FakePage page;
  web::PageFileSystem files;
  web::PageMachine machine;
};

// The menu's VGA entry, the default answers of request_testing as key events,
// and RIP from the type selector.
void TypeVgaRequest(FakePage& page) {
  page.Key(" ").Key("ArrowDown").Key(" ");
  page.Keys("EXAMPLE").Enter().Keys("Example Board").Enter();
  page.Keys("Node 1 and Node 2, open all night").Enter().Keys("Member of the Example group").Enter().Enter();
  page.Keys("Sample").Enter().Keys("Pat Example").Enter().Keys("5550100199").Enter();
  page.Key("ArrowDown").Key(" ");
}

TEST(PageMachineTest, AWholeRequestTypedAsKeyEventsWritesTheTerminalsFile) {
  PageRig rig;
  TypeVgaRequest(rig.page);
  int code = 0;
  int allocations = 0;
  {
    testing_support::AllocationCounter counter;
    code = rig.Run();
    allocations = counter.Count();
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(allocations, 0) << "the session allocated on the heap";
  EXPECT_EQ(rig.page.HandedName(), "EXAMPLE.REQ");
  EXPECT_EQ(rig.page.HandedBytes(), request_testing::kExampleVgaRequest);
}

TEST(PageMachineTest, APasteLongerThanTheKeyBufferLosesNothing) {
  PageRig rig;
  rig.page.Key(" ").Key("ArrowDown").Key(" ");
  rig.page.Paste(
      "EXAMPLE\r\nExample Board\r\nNode 1 and Node 2, open all night\r\nMember of the Example group\r\n\r\n"
      "Sample\r\nPat Example\r\n5550100199\r\n");
  rig.page.Key("ArrowDown").Key(" ");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_GT(rig.page.TypedAheadAfterLastPaste(), pc::KeyBuffer::kCapacity)
      << "the paste should have waited beyond the BIOS buffer";
  EXPECT_EQ(rig.page.HandedBytes(), request_testing::kExampleVgaRequest);
}

TEST(PageMachineTest, CtrlCInAFormEndsTheRunAsCtrlBreak) {
  PageRig rig;
  rig.page.Key(" ").Key(" ").Keys("EXAMPLE").Enter().Keys("Exam").Key("c", kCtrlHeld);
  EXPECT_EQ(rig.Run(), 255);
  EXPECT_NE(rig.Screen().find("^C"), std::string::npos);
  EXPECT_TRUE(rig.page.HandedBytes().empty()) << "an unfinished request is never handed over";
}

TEST(PageMachineTest, CtrlCDuringAFadeActsOnceTheFadeHasRun) {
  PageRig rig;
  // The intro fades the title in before it asks for a key; the break comes
  // in the middle of that fade.
  rig.page.KeyAt(1100, "c", kCtrlHeld);
  EXPECT_EQ(rig.Run(), 255);
  EXPECT_NE(rig.Screen().find("^C"), std::string::npos);
  EXPECT_GT(rig.page.Sleeps().size(), rig.page.SleepsWhenEventCame(0)) << "the fade should have gone on to its end";
}

TEST(PageMachineTest, EscInTheMenuEndsWithNoRequest) {
  PageRig rig;
  rig.page.Key(" ").Key("Escape");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_NE(rig.Screen().find("no request was made"), std::string::npos);
  EXPECT_TRUE(rig.page.HandedName().empty());
}

TEST(PageMachineTest, OnlyPcKeysAreTakenFromThePage) {
  PageRig rig;
  EXPECT_TRUE(rig.machine.PressKey("ArrowDown", 0));
  EXPECT_TRUE(rig.machine.PressKey("c", kCtrlHeld));
  EXPECT_FALSE(rig.machine.PressKey("Shift", web::kShiftHeld));
  EXPECT_FALSE(rig.machine.PressKey("v", web::kMetaHeld));
}

TEST(PageMachineTest, BelThroughTheTeletypeIsThePagesBeep) {
  PageRig rig;
  rig.machine.WriteStandardOutput("a\ab");
  EXPECT_EQ(rig.page.Beeps(), 1);
  EXPECT_EQ(rig.machine.Text()[0], 'a');
  EXPECT_EQ(rig.machine.Text()[2], 'b');
}

TEST(PageMachineTest, TimedWaitsKeepToTheProgramsClock) {
  PageRig rig;
  rig.page.SetLateMs(3);
  const double start = rig.page.NowMs();
  for (int pass = 0; pass < 63; ++pass) rig.machine.WaitMs(10);
  // The program's 630 ms, and the last timer's lateness; not 63 latenesses.
  EXPECT_NEAR(rig.page.NowMs() - start, 633, 1e-9);
  EXPECT_DOUBLE_EQ(rig.page.Sleeps().front(), 10);
  EXPECT_DOUBLE_EQ(rig.page.Sleeps().back(), 7);
  // A timer 25 ms late: the next two passes do not sleep at all, the third
  // sleeps what is left of its time.
  rig.page.SetLateMs(25);
  rig.machine.WaitMs(10);
  rig.page.SetLateMs(0);
  for (const double slept : {0.0, 0.0, 5.0}) {
    rig.machine.WaitMs(10);
    EXPECT_DOUBLE_EQ(rig.page.Sleeps().back(), slept);
  }
  // The program's work between two timed waits is on its clock too: 4 ms of
  // it come off the next wait.
  rig.page.Advance(4);
  rig.machine.WaitMs(10);
  EXPECT_DOUBLE_EQ(rig.page.Sleeps().back(), 6);
  // After a wait for a key, the next wait is the whole of its time again.
  rig.page.Key("a");
  rig.page.Advance(1000);
  rig.machine.AwaitKeyOrBreak();
  rig.machine.WaitMs(10);
  EXPECT_DOUBLE_EQ(rig.page.Sleeps().back(), 10);
}

}  // namespace
