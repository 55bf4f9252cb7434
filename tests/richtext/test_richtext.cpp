// The news box's RTF reader: documents and their formats, code pages, plain messages, bad input.
#include "richtext.h"

#include <QTextDocument>
#include <gtest/gtest.h>

TEST(RichText, RtfDocumentIsRecognised) {
    EXPECT_TRUE(krv::IsRtfDocument("{\\rtf1 x}"));
}
