// The four stored pictures, drawn as text and ink rows and turned into text
// memory bytes at compile time (see image_builder.h for the ink letters).
//
// The forms share their frame: a white half-block rule over the grey header band
// and a dark grey one under it, the same again around the prompt band on row 18.
// The dotted guides fade from white at their ends to blue in the middle; the
// fields' code puts the cursor on a guide's first dot, so the columns here are
// the ones the request forms type at.
#include "screens/images.h"

#include "screens/image_builder.h"

namespace screens {

namespace {

using art::Row;

// clang-format off

// Rows every form shares; only the version in the header differs.
constexpr Row kFrameTop[] = {
    { 1, "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄",
         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
    { 3, "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
         "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"},
    { 4, " 8 Character Acronym : ········.REQ            Handle : ······················· ",
         " W BbbBWWBbb BWWBbbB W WBBbbBBWbbbb            WBbbBW W WWWBBBBBBbbbbbbbbBBBWWW "},
    { 5, " Group or BBS Name : ························  Real Name : ···················· ",
         " WBbbB WW Bbb BWWB b WWWBBBBBBbbbbbbbbBBBBWWW  WBbb BWWB b WWWBBBBbbbbbbBBBBWWW "},
    { 6, "                                               Voice Number : (···)···-········ ",
         "                                               WBbbB WWBbbB W WWBBBBbbbbbBBBBWW "},
};
constexpr Row kHeaderV12[] = {
    { 2, "        φ  QUORX Plovendarquistrel v1.2 ßeta  φ  Coded By: Vantreel²  φ         ",
         "kkkkkkkkhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
};
constexpr Row kHeaderV11[] = {
    { 2, "        φ  QUORX Plovendarquistrel v1.1 ßeta  φ  Coded By: Vantreel²  φ         ",
         "kkkkkkkkhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
};
constexpr Row kFrameBottom[] = {
    {17, "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄",
         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"},
    {18, "                                                                                ",
         "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"},
    {19, "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
         "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"},
};
// Rows 7 to 16, each form's own.
constexpr Row kAnsiFields[] = {
    { 8, "               Specific info you would like the Ansi to say?                    ",
         "               WBbbBWWB bbBW WBb bBWWB bbBW WBb bBWW Bb bBWW                    "},
    {10, "               1] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
    {11, "               2] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
    {12, "               3] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
    {13, "               4] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
    {14, "               5] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
    {15, "               6] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
    {16, "               7] ·········································                     ",
         "               bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                     "},
};
constexpr Row kVgaFields[] = {
    { 8, " Specific info you would like the VGA to say?  What type of VGA do you want?    ",
         " WBbbBWWB bbBW WBb bBWWB bbBW WBb bBW WB bbBW  WBbb BWWB bb BWW Bb bBW WBbbB    "},
    { 9, "                                               [ ]  GiF                         ",
         "                                               BBB  WBb                         "},
    {10, " 1] ·········································  [ ]  RiP                         ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW  BBB  WBb                         "},
    {11, " 2] ·········································  [ ]  Other :···················· ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW  BBB  WBbbB WWWWBBBBbbbbbbBBBBWWW "},
    {12, " 3] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {13, " 4] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {14, " 5] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {15, " 6] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {16, " 7] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
};
constexpr Row kModFields[] = {
    { 7, " Descrip what type of Mod you would like and                                    ",
         " WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW                                    "},
    { 8, " what you would like to include?               What type of Mod would you like? ",
         " WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW               WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW "},
    { 9, " 1] ·········································  ································ ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW  WWWWBBBBBBBBbbbbbbbbbbbBBBBBWWWW "},
    {10, " 2] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {11, " 3] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {12, " 4] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {13, " 5] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {14, " 6] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
    {15, " 7] ·········································                                   ",
         " bB WWWWWBBBBBBBBBBbbbbbbbbbbbbbbBBBBBBBWWWWW                                   "},
};
// The group's name lit from above: solid light blue, light blue shaded over a
// blue background, solid blue, then a dark grey edge a cell to the right as its
// shadow; a small dark grey mark signs it beside the X. Under it the program's
// name, and the credits in a box that trails off to the right.
constexpr Row kTitleRows[] = {
    { 1, "             ▄█████▄   ███   ███   ▄█████▄   ███████▄   ███   ███               ",
         "             BBBBBBB   BBB   BBB   BBBBBBB   BBBBBBBB   BBB   BBB               "},
    { 2, "            ███   ███  ███   ███  ███   ███  ███   ███  ███   ███               ",
         "            BBB   BBB  BBB   BBB  BBB   BBB  BBB   BBB  BBB   BBB               "},
    { 3, "            ▓▓▓   ▓▓▓  ▓▓▓   ▓▓▓  ▓▓▓   ▓▓▓  ▓▓▓   ▓▓▓   ▓▓▓ ▓▓▓                ",
         "            ===   ===  ===   ===  ===   ===  ===   ===   === ===                "},
    { 4, "            ▓▓▓   ▓▓▓  ▓▓▓   ▓▓▓  ▓▓▓   ▓▓▓  ▓▓▓▓▓▓▓▓     ▓▓▓▓▓                 ",
         "            ===   ===  ===   ===  ===   ===  ========     =====                 "},
    { 5, "            ▒▒▒   ▒▒▒  ▒▒▒   ▒▒▒  ▒▒▒   ▒▒▒  ▒▒▒ ▒▒▒       ▒▒▒                  ",
         "            ===   ===  ===   ===  ===   ===  === ===       ===                  "},
    { 6, "            ░░░   ░░░  ░░░   ░░░  ░░░   ░░░  ░░░  ░░░     ░░░░░                 ",
         "            ===   ===  ===   ===  ===   ===  ===  ===     =====                 "},
    { 7, "            ░░░ ░ ░░░  ░░░   ░░░  ░░░   ░░░  ░░░   ░░░   ░░░ ░░░                ",
         "            === = ===  ===   ===  ===   ===  ===   ===   === ===                "},
    { 8, "            ███ ▀▄███  ███   ███  ███   ███  ███   ███  ███   ███               ",
         "            bbb bbbbb  bbb   bbb  bbb   bbb  bbb   bbb  bbb   bbb               "},
    { 9, "             ▀█████▀█▄  ▀█████▀    ▀█████▀   ███   ███  ███   ███▄▀             ",
         "             bbbbbbbbb  bbbbbbb    bbbbbbb   bbb   bbb  bbb   bbbdd             "},
    {10, "              ▀▀▀▀▀▀▀▀▀  ▀▀▀▀▀▀▀    ▀▀▀▀▀▀▀   ▀▀▀   ▀▀▀  ▀▀▀   ▀▀▀              ",
         "              ddddddddd  ddddddd    ddddddd   ddd   ddd  ddd   ddd              "},
    {11, "       P ∙ L ∙ O ∙ V ∙ E ∙ N ∙ D ∙ A ∙ R ∙ Q ∙ U ∙ I ∙ S ∙ T ∙ R ∙ E ∙ L        ",
         "       g d g d g d W d W d W d W d W d W d W d W d W d W d W d g d g d g        "},
    {13, "                            ┌── v1.2 ßeta ────────────── ─ ─                    ",
         "                            Wgg WWWW gggg ggggggggggdddd d d                    "},
    {14, "                            │ Coded by : Vantreel²                              ",
         "                            g ggggg gg g WWWWWWWWW                              "},
    {15, "                            └─────────────────────────── ── ─ ∙ ∙  ∙            ",
         "                            Wggggggggggggggggggggggddddd dd d d d  d            "},
};
// clang-format on

// Cells the forms leave undrawn are spaces on black, the same as the rows a
// 3080-byte copy leaves out already hold on screen when the form is shown.
constexpr std::uint8_t kFormBackdrop = 0x00;
// The title stands on blue-on-black spaces.
constexpr std::uint8_t kTitleBackdrop = 0x01;

}  // namespace

constexpr ScreenImage TitleImage = art::Build(kTitleBackdrop, {kTitleRows});
constexpr ScreenImage AnsiFormImage = art::Build(kFormBackdrop, {kFrameTop, kHeaderV12, kAnsiFields, kFrameBottom});
constexpr ScreenImage VgaFormImage = art::Build(kFormBackdrop, {kFrameTop, kHeaderV12, kVgaFields, kFrameBottom});
constexpr ScreenImage ModFormImage = art::Build(kFormBackdrop, {kFrameTop, kHeaderV11, kModFields, kFrameBottom});

}  // namespace screens
