#pragma once

// Keys as the seam names them (X keysyms) and the text they type.

#include <cstdint>
#include <string>

namespace iplug::igraphics {

// The character a keysym types, 0 for none: Latin-1 keysyms are their own
// code points, Unicode keysyms carry theirs above 0x01000000, the keypad's
// digits and signs type what the main keys type.
uint32_t characterOfKeysym(uint32_t keysym);
// The keysym of a typed character.
uint32_t keysymOfCharacter(uint32_t character);
std::string utf8Of(uint32_t character);

} // namespace iplug::igraphics
