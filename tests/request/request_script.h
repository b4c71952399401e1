// Scripts for whole request sessions on the in-memory PC: the intro key, the menu
// keys to a category, and the answers of a form.
#pragma once

#include <string>
#include <vector>

#include "app/driver.h"
#include "console/console.h"
#include "pc/memory_machine.h"
#include "request/category_flows.h"
#include "request/details_form.h"
#include "request/request_file.h"
#include "support/session.h"

namespace request_testing {

enum class Choice { kAnsi = 0, kVga = 1, kMod = 2, kDemo = 3 };  // Down presses from the top entry

inline const char* ChoiceName(Choice choice) {
  constexpr const char* kNames[] = {"Ansi", "VGA", "Mod", "Demo"};
  return kNames[static_cast<int>(choice)];
}

// A key at the intro's prompt, then Down to the entry and the space bar.
inline void ChooseCategory(pc::MemoryMachine& machine, Choice choice) {
  machine.Type(" ");
  for (int i = 0; i < static_cast<int>(choice); ++i) machine.Press(testing_support::kDown);
  machine.Press(testing_support::kSpace);
}

// The answers of the file-name prompt and the details form, each typed and
// ended with Enter. Fewer than seven info lines are followed by an empty one.
struct FormAnswers {
  std::string name = "EXAMPLE";
  std::string board = "Example Board";
  std::vector<std::string> info = {"Node 1 and Node 2, open all night", "Member of the Example group"};
  std::string handle = "Sample";
  std::string real_name = "Pat Example";
  std::string phone = "5550100199";
};

// The lines the default answers write, up to the phone number.
inline const std::string kDefaultAnswerLines =
    "Request\r\n"
    "Board or Group Name : Example Board\r\n"
    "1: Node 1 and Node 2, open all night\r\n"
    "2: Member of the Example group\r\n"
    "Requested by: Sample\r\n"
    "Real Name: Pat Example\r\n"
    "Voice: 5550100199\r\n";
// EXAMPLE.REQ: a VGA request with the default answers and RIP picked.
inline const std::string kExampleVgaRequest = kDefaultAnswerLines + "Type of VGA: RIP\r\n";

inline FormAnswers EmptyAnswers() {
  FormAnswers answers;
  answers.board = answers.handle = answers.real_name = answers.phone = "";
  answers.info.clear();
  return answers;
}

inline void TypeForm(pc::MemoryMachine& machine, const FormAnswers& answers) {
  machine.Type(answers.name + "\r");
  machine.Type(answers.board + "\r");
  for (const std::string& line : answers.info) machine.Type(line + "\r");
  if (answers.info.size() < 7) machine.Type("\r");
  machine.Type(answers.handle + "\r");
  machine.Type(answers.real_name + "\r");
  machine.Type(answers.phone + "\r");
}

// A request up to its category question.
inline void StartRequest(pc::MemoryMachine& machine, Choice choice, const FormAnswers& answers = {}) {
  ChooseCategory(machine, choice);
  TypeForm(machine, answers);
}

// The request file's contents, or "<none>".
inline std::string FileText(pc::MemoryMachine& machine, const std::string& host_name = "EXAMPLE.REQ") {
  return machine.MemoryFiles().Contents(host_name).value_or("<none>");
}

// Runs a piece of the program on a machine of its own, from zero-filled program
// state, without the intro and the menu.
class ProgramRig {
 public:
  static constexpr int kReturned = -2;

  ProgramRig() {
    testing_support::StartFromZero(machine);
  }

  template <typename F>
  int Run(F piece) {
    try {
      piece();
    } catch (const pc::ProcessEnd& end) {
      return end.exit_code;
    }
    return kReturned;
  }

  pc::MemoryMachine machine;
};

}  // namespace request_testing
