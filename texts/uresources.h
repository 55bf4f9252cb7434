// The built-in Turkish texts of every catalogue key, in catalogue order.
#pragma once

#include <cstddef>

struct TDefaultText {
    const char* key;
    const char* text; // UTF-8
};

// The built-in defaults; the catalogue is filled from them when the module starts.
const TDefaultText* DefaultTexts(std::size_t* count);
