// Reading the maker's configuration document: what is accepted, what is skipped silently and
// what rejects the whole document.
#include "client/uremoteconfig.h"
#include "tests/support/qtprint.h"

#include <gtest/gtest.h>

namespace {

// Feeds small XML byte arrays to ParseRemoteConfig and checks the optional it returns and the
// values inside. Many cases vary one firm entry that document() wraps in an otherwise good
// document, so a single attribute decides the result; cases about the root, the build or the
// encoding spell out their own bytes. A filled optional with an empty oFirmList means the entry
// was dropped, an empty optional that the document was refused. The tests share no changing state.
const char* const kFirm7 = R"(<h active="1" id="7" name="A" host="h" port="3389" pass="p"/>)";

// Arguments are pasted in unescaped, so callers pass ready XML in UTF-8, as the declaration
// states. The build is fixed at 120, and `extra` lands beside <hosts>, directly under the root,
// whose name may be anything.
QByteArray document(const QByteArray& hosts, const QByteArray& extra = {},
                    const QByteArray& root = "anything") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " build=\"120\">" + extra +
           "<hosts>" + hosts + "</hosts></" + root + ">";
}

TEST(RemoteConfig, AValidDocumentGivesItsBuildFirmsAndTexts) {
    const std::optional<TRemoteConfig> config = ParseRemoteConfig(
        document(kFirm7,
                 "<rdpurl>https://x/rdp.zip</rdpurl><updateurl><![CDATA[https://x/u.zip?a=1&b=2]]>"
                 "</updateurl><mainmessage>Haber &amp; duyuru\nikinci satır</mainmessage>"
                 "<mainmessagegr>\xce\x9d\xce\xad\xce\xb1</mainmessagegr>",
                 "kök"));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->wBuild, 120);
    EXPECT_EQ(config->rdpURL, "https://x/rdp.zip");
    // CDATA lets the address carry a bare &, which would make the XML malformed in plain text.
    EXPECT_EQ(config->updateURL, "https://x/u.zip?a=1&b=2");
    EXPECT_EQ(config->sMainMessageTR, QString::fromUtf8("Haber & duyuru\nikinci satır"));
    EXPECT_EQ(config->sMainMessageGR, QString::fromUtf8("Νέα"));
    EXPECT_EQ(config->sMainMessageEN, "");
    EXPECT_EQ(MainMessage(*config, 5), config->sMainMessageGR);
    // The text for 1 is absent here and comes back empty, without falling back to the Turkish one;
    // an unknown number such as 9 does fall back.
    EXPECT_EQ(MainMessage(*config, 1), "");
    EXPECT_EQ(MainMessage(*config, 9), config->sMainMessageTR);
    ASSERT_EQ(config->oFirmList.size(), 1u);
    const TFirmObject& firm = *config->oFirmList[0];
    EXPECT_EQ(firm.Id, 7);
    EXPECT_EQ(firm.Name, "A");
    EXPECT_EQ(firm.Host, "h");
    EXPECT_EQ(firm.Port, 3389);
    EXPECT_EQ(firm.Pass, "p");
}

// The active flag is judged before the numbers: id "x7" passes unnoticed in an inactive entry, yet
// refuses the whole document in an active one. Id 65536 leaves 0 in 16 bits, which counts as no
// id.
TEST(RemoteConfig, UnusableEntriesAreSkippedSilently) {
    const struct {
        const char* what;
        QByteArray entry;
    } cases[] = {
        {"inactive", R"(<h active="0" id="7" name="A" host="h" port="3389" pass="p"/>)"},
        {"active not exactly 1",
         R"(<h active=" 1" id="7" name="A" host="h" port="3389" pass="p"/>)"},
        {"no active", R"(<h id="7" name="A" host="h" port="3389" pass="p"/>)"},
        {"port 0", R"(<h active="1" id="7" name="A" host="h" port="0" pass="p"/>)"},
        {"no port", R"(<h active="1" id="7" name="A" host="h" pass="p"/>)"},
        {"no pass", R"(<h active="1" id="7" name="A" host="h" port="3389"/>)"},
        {"no id", R"(<h active="1" name="A" host="h" port="3389" pass="p"/>)"},
        {"id 65536 is 0 in 16 bits",
         R"(<h active="1" id="65536" name="A" host="h" port="1" pass="p"/>)"},
        {"empty name", R"(<h active="1" id="7" name="" host="h" port="3389" pass="p"/>)"},
        {"no host", R"(<h active="1" id="7" name="A" port="3389" pass="p"/>)"},
        {"inactive with a bad id",
         R"(<h active="0" id="x7" name="A" host="h" port="1" pass="p"/>)"},
    };
    for (const auto& c : cases) {
        const std::optional<TRemoteConfig> config = ParseRemoteConfig(document(c.entry));
        // Tells a skipped entry from a refused document; without it the list below would be read
        // from an empty optional.
        ASSERT_TRUE(config) << c.what;
        EXPECT_TRUE(config->oFirmList.empty()) << c.what;
    }
}

// Five entries go in and four come out, since port 65536 becomes 0 and drops the last. Element
// names, loose text and comments between entries make no difference.
TEST(RemoteConfig, EntriesKeepDocumentOrderAndDuplicates) {
    const std::optional<TRemoteConfig> config = ParseRemoteConfig(
        document(R"(<a active="1" id="9" name="N" host="h9" port="1" pass="p"/>text<!-- note -->)"
                 R"(<b active="1" id="7" name="First" host="h1" port="2" pass="p"/>)"
                 R"(<c active="1" id="7" name="Second" host="h2" port="3" pass="p"/>)"
                 R"(<d active="1" id="65543" name="Wrapped" host="h3" port="70000" pass="p"/>)"
                 R"(<e active="1" id="8" name="PortWrapsTo0" host="h3" port="65536" pass="p"/>)"));
    ASSERT_TRUE(config);
    ASSERT_EQ(config->oFirmList.size(), 4u);
    EXPECT_EQ(config->oFirmList[0]->Id, 9);
    // Three entries end up with id 7, the wrapped 65543 among them; the lookup returns the
    // earliest in the document.
    EXPECT_EQ(firmFromId(config->oFirmList, 7)->Name, "First");
    EXPECT_EQ(firmFromId(config->oFirmList, 0), nullptr);
    EXPECT_EQ(firmFromId(config->oFirmList, 5), nullptr);
    // Numbers are kept in 16 bits: 65543 is 7, port 70000 is 4464, port 65536 is 0.
    EXPECT_EQ(config->oFirmList[3]->Id, 7);
    EXPECT_EQ(config->oFirmList[3]->Port, 4464);
}

TEST(RemoteConfig, MissingPartsGiveEmptyValues) {
    // Build 0 is a valid number, unlike a missing or empty build, which refuses the document. A
    // text of blanks alone reads as empty.
    const std::optional<TRemoteConfig> config =
        ParseRemoteConfig(R"(<r build="0"><mainmessage/><mainmessageen>  </mainmessageen></r>)");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->wBuild, 0);
    EXPECT_TRUE(config->oFirmList.empty());
    EXPECT_EQ(config->sMainMessageTR, "");
    EXPECT_EQ(config->sMainMessageEN, "");
    EXPECT_EQ(config->rdpURL, "");
}

// A missing id merely skips its entry, but an empty or unreadable one lands here. Wrapping to 16
// bits applies only to numbers that fit 32 bits first: 65543 passes, 99999999999 does not. A text
// element may hold one run of text or one CDATA block, not both, nor a child or comment.
TEST(RemoteConfig, DocumentsThatAreRejectedWhole) {
    const struct {
        const char* what;
        QByteArray document;
    } cases[] = {
        {"id x7", document(R"(<h active="1" id="x7" name="A" host="h" port="3389" pass="p"/>)")},
        {"port 33x", document(R"(<h active="1" id="7" name="A" host="h" port="33x" pass="p"/>)")},
        {"empty id", document(R"(<h active="1" id="" name="A" host="h" port="3389" pass="p"/>)")},
        {"id beyond 32 bits",
         document(R"(<h active="1" id="99999999999" name="A" host="h" port="1" pass="p"/>)")},
        {"no build", R"(<r><hosts/></r>)"},
        {"build not a number", R"(<r build="12a"><hosts/></r>)"},
        {"empty build", R"(<r build=""/>)"},
        {"malformed", R"(<r build="1"><hosts></r>)"},
        {"empty", ""},
        {"no root", "<?xml version=\"1.0\"?>"},
        {"element with a child", document("", "<mainmessage><b>x</b></mainmessage>")},
        {"element with a comment", document("", "<mainmessageen>a<!-- c --></mainmessageen>")},
        {"text and CDATA", document("", "<rdpurl>a<![CDATA[b]]></rdpurl>")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ParseRemoteConfig(c.document)) << c.what;
}

TEST(RemoteConfig, ADocumentNotScrambledIsRejectedAfterUnscrambling) {
    QByteArray bytes = document(kFirm7);
    // Proves the bytes good beforehand, so the refusal below can only come from the descrambling.
    ASSERT_TRUE(ParseRemoteConfig(bytes));
    DescrambleStream(bytes, 0x5A3C);
    EXPECT_FALSE(ParseRemoteConfig(bytes));
    // DescrambleStream works in place and undoes itself when run again with the same number.
    DescrambleStream(bytes, 0x5A3C);
    EXPECT_TRUE(ParseRemoteConfig(bytes));
}

TEST(RemoteConfig, TheEncodingComesFromTheDeclarationOrTheByteOrderMark) {
    // The bytes DE and F0 are Ş and ğ in ISO-8859-9 but not valid UTF-8, so ignoring the
    // declaration could not give the expected text.
    const QByteArray latin5 = "<?xml version=\"1.0\" encoding=\"ISO-8859-9\"?>"
                              "<r build=\"1\"><mainmessage>\xde\xf0</mainmessage></r>";
    ASSERT_TRUE(ParseRemoteConfig(latin5));
    EXPECT_EQ(ParseRemoteConfig(latin5)->sMainMessageTR, QString::fromUtf8("Şğ"));
    const QString text = QStringLiteral("<r build=\"2\"><mainmessage>Ünlü</mainmessage></r>");
    // FF FE marks little-endian UTF-16; with no XML declaration, this mark alone names the
    // encoding.
    QByteArray utf16("\xff\xfe");
    // size() counts 16-bit units, hence twice as many bytes.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    ASSERT_TRUE(ParseRemoteConfig(utf16));
    EXPECT_EQ(ParseRemoteConfig(utf16)->sMainMessageTR, QString::fromUtf8("Ünlü"));
}

} // namespace
