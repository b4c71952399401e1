// A caller's keys for a whole VGA request, for any test's caller: a fake board
// or a telnet client, anything with Type, WaitFor, WaitForText and Screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace door_testing {

constexpr std::string_view kDown = "\x1b[B";

// The caller's keys up to the details form's first question.
template <typename Caller>
void OpenTheVgaForm(Caller& caller) {
  ASSERT_TRUE(caller.WaitForText("Press Spacebar to Continue")) << caller.Screen().Dump();
  caller.Type(" ");
  ASSERT_TRUE(caller.WaitForText("Select Option")) << caller.Screen().Dump();
  caller.Type(std::string(kDown) + " ");
  ASSERT_TRUE(caller.WaitForText("8 Character Acronym")) << caller.Screen().Dump();
}

// The whole form, up to the VGA type question. The caller's Enter may come
// as `enter` on one field and `other_enter` on the next, as telnet clients send
// it as CR NUL or CR LF; each must be one Enter, the info lines' ending included.
template <typename Caller>
void FillTheForm(Caller& caller, std::string_view enter = "\r", std::string_view other_enter = "\r") {
  const std::string one(enter);
  const std::string two(other_enter);
  caller.Type("EXAMPLE" + one);
  ASSERT_TRUE(caller.WaitForText("Type the name of your board or group.")) << caller.Screen().Dump();
  caller.Type("Example Board" + two);
  ASSERT_TRUE(caller.WaitForText("Groups, Megs, BBS Numbers")) << caller.Screen().Dump();
  caller.Type("Node 1 and Node 2, open all night" + one + "Member of the Example group" + one + one);
  ASSERT_TRUE(caller.WaitForText("Your Handle")) << caller.Screen().Dump();
  caller.Type("Sample" + two);
  ASSERT_TRUE(caller.WaitForText("Your Name")) << caller.Screen().Dump();
  caller.Type("Pat Example" + one);
  ASSERT_TRUE(caller.WaitForText("Your Daytime phone number")) << caller.Screen().Dump();
  caller.Type("5550100199" + two);
  ASSERT_TRUE(caller.WaitFor([&] {
    return caller.Screen().Shows("(555)010-0199") && caller.Screen().Shows("Select Option [SpaceBar]");
  })) << caller.Screen().Dump();
}

}  // namespace door_testing
