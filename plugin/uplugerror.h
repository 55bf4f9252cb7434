// The plug-in's errors are krv::Error: content dispatch catches any of them and shows the
// receiving error followed by its text.
#pragma once

#include "krverror.h"
#include "umessages.h"

// The user's text of an error. A catalogue text that is a fragment without placeholders (the
// unknown content's "Bilinmeyen içerik: ") takes its values after it, as the message reads.
QString PluginErrorText(const krv::Error& error);
