#pragma once

namespace app {

// The loading message, the title picture faded in, and the continue prompt.
void IntroSequence();

}  // namespace app
