/*
 * Builds three key scripts at compile time, each joining its own opening, the shared form details
 * and its own ending. A take stands just before the key whose wait it should catch, so a form is
 * shot filled in but not yet sent.
 */
#include "export/scripts.h"

#include <algorithm>

#include "pc/keys.h"

namespace pictures {

namespace {

constexpr pc::Key kSpace = pc::keys::kSpace.plain.key;
constexpr pc::Key kEnter = pc::keys::kEnter.plain.key;
constexpr pc::Key kDown = pc::keys::kDown.plain.key;

// The comma fold copies the pieces left to right, with at as the running offset: kAnsiRequest's 7,
// 7 and 3 parts land at 0, 7 and 14 of 17.
template <std::size_t... Sizes>
constexpr std::array<Part, (Sizes + ...)> Join(const std::array<Part, Sizes>&... pieces) {
  std::array<Part, (Sizes + ...)> script{};
  std::size_t at = 0;
  ((std::copy(pieces.begin(), pieces.end(), script.begin() + static_cast<std::ptrdiff_t>(at)), at += Sizes), ...);
  return script;
}

// The details every form asks for, each answer ended with Enter; the empty line
// ends the info lines. The phone number's Enter is left to each request, which
// takes its form just before it.
constexpr std::array<Part, 7> kExampleDetails = {
    Type("Example Board\r"), Type("Node 1 and Node 2, open all night\r"), Type("Member of the Example group\r"),
    Type("\r"),             Type("Sample\r"),                            Type("Pat Example\r"),
    Type("5550100199"),
};

// The first two takes can be armed together because their moments differ. The last has no key
// after it: it waits for a full palette, and the next key read ends the run.
constexpr auto kAnsiRequest = Join(std::to_array<Part>({
    RecordFadeIn(),
    Take(Screen::kLoading, Moment::kFadeOutStart),
    Take(Screen::kTitle, Moment::kKeyRead),
    Type(" "),
    Take(Screen::kMenu, Moment::kKeyRead),
    Press(kSpace),
    Type("EXAMPLE\r"),
}), kExampleDetails, std::to_array<Part>({
    Take(Screen::kAnsiForm, Moment::kKeyRead),
    Press(kEnter),
    Take(Screen::kClosing, Moment::kFadeInEnd),
}));

constexpr auto kVgaRequest = Join(std::to_array<Part>({
    Type(" "),
    Press(kDown),
    Press(kSpace),
    Type("PICTURE\r"),
}), kExampleDetails, std::to_array<Part>({
    Take(Screen::kVgaForm, Moment::kKeyRead),
    Press(kEnter),
    Press(kDown),
    Take(Screen::kVgaType, Moment::kKeyRead),
    Press(kSpace),
}));

// The leading "\r" ends the phone number, since this form has one more field to fill before its
// take.
constexpr auto kModRequest = Join(std::to_array<Part>({
    Type(" "),
    Press(kDown),
    Press(kDown),
    Press(kSpace),
    Type("TUNE\r"),
}), kExampleDetails, std::to_array<Part>({
    Type("\r"),
    Type("Techno"),
    Take(Screen::kModForm, Moment::kKeyRead),
    Press(kEnter),
}));

constexpr std::array<std::span<const Part>, 3> kScripts = {kAnsiRequest, kVgaRequest, kModRequest};

}  // namespace

std::span<const std::span<const Part>> ExportScripts() { return kScripts; }

}  // namespace pictures
