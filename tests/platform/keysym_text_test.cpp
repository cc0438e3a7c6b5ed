/*
 * Checks that keysyms turn into the UTF-8 text they type, and that characters survive a trip
 * through a keysym and back.
 */
#include "platform/graphics/keysym_text.h"

#include <gtest/gtest.h>

namespace {

using namespace iplug::igraphics;

TEST(KeysymText, WhatEachKeyTypes)
{
    struct Case {
        uint32_t keysym;
        const char* text;
    };
    // Keysyms of the form 0x01xxxxxx carry a Unicode code point in their lower digits: 0x010020AC
    // is U+20AC, three bytes in UTF-8.
    const Case cases[] = {
        {'a', "a"},           {'Z', "Z"},         {0xE9, "\xC3\xA9"},       {0x010020AC, "\xE2\x82\xAC"},
        {0x0101F600, "\xF0\x9F\x98\x80"},         {0xFFB7, "7"},            {0xFFAB, "+"},
        {0xFF0D, ""} /* return */,                {0xFF51, ""} /* left */, {0x1F, ""},
    };
    for (const Case& c : cases) {
        const uint32_t ch = characterOfKeysym(c.keysym);
        EXPECT_EQ(ch ? utf8Of(ch) : std::string(), c.text) << std::hex << c.keysym;
    }
}

TEST(KeysymText, CharactersAndKeysymsGoBothWays)
{
    for (uint32_t c : {uint32_t('a'), 0xE9u, 0x20ACu, 0x3042u})
        EXPECT_EQ(characterOfKeysym(keysymOfCharacter(c)), c) << std::hex << c;
}

} // namespace
