// The library's configuration file: parsing, key names and numbers, where it lives and
// how a file on disk is read.
#include "kv330/sourceconfig.h"
#include "tests/common/casename.h"
#include "tests/common/scratchdirectory.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <sys/stat.h>

#include <fstream>

namespace {

using kv::SourceKind;

// One row of the parse table: a row marked valid must give no problem and the expected source, and
// a row marked not valid is checked only for problemText inside the first problem, so its source
// is never read.
struct ParseCase
{
    const char *name;
    const char *text;
    // Picks which branch of the test checks the row.
    bool valid;
    SourceKind source;
    const char *problemText; // part of the first problem when not valid
};

// An empty fixture whose only job is to carry ParseCase as the parameter type for TEST_P.
class ConfigParseTest : public ::testing::TestWithParam<ParseCase>
{ };

TEST_P(ConfigParseTest, AcceptsGoodFilesAndNamesTheLineOfBadOnes)
{
    const ParseCase &c = GetParam();
    // The whole text is parsed in one call; the result holds both the list of problems and the
    // config built so far.
    const kv::ConfigResult result = kv::parseSourceConfig(c.text);
    if (c.valid) {
        // If the expectation fails, the streamed text prints the first problem, so a refused good
        // file shows its reason.
        EXPECT_TRUE(result.problems.empty())
            << (result.problems.empty() ? "" : result.problems.front());
        // Rows such as "Empty" and "OnlyComments" expect Socket, so Socket is what the config
        // holds when no source line is given.
        EXPECT_EQ(result.config.source, c.source);
    } else {
        // ASSERT rather than EXPECT, so the row stops before front() is read on an empty list.
        ASSERT_FALSE(result.problems.empty());
        // The text is found as a substring, so a row can give the full "line N: ..." form or just
        // a fragment such as "needs serial.device".
        EXPECT_NE(result.problems.front().find(c.problemText), std::string::npos)
            << result.problems.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigParseTest,
    ::testing::Values(
        ParseCase { "Empty", "", true, SourceKind::Socket, "" },
        ParseCase { "OnlyComments", "# nothing\n   # indented\n\n", true, SourceKind::Socket, "" },
        ParseCase { "Socket", "source = socket\n", true, SourceKind::Socket, "" },
        ParseCase { "SerialWithCrlfAndComment",
                    "source=serial\r\nserial.device = /dev/ttyUSB0 # the adapter\r\n", true,
                    SourceKind::Serial, "" },
        ParseCase { "InputFull",
                    "source = Input\ninput.device = /dev/input/by-id/box-event-kbd\n"
                    "input.key1 = KEY_F1\ninput.key2 = 257\ninput.grab = yes\n",
                    true, SourceKind::Input, "" },
        ParseCase { "OtherSourceSettingsMayStay",
                    "source = socket\nserial.device = /dev/ttyS0\ninput.key1 = KEY_A\n", true,
                    SourceKind::Socket, "" },
        ParseCase { "UnknownKey", "source = socket\nserial.speed = 9600\n", false,
                    SourceKind::Socket, "line 2: unknown key \"serial.speed\"" },
        ParseCase { "BadSource", "source = usb\n", false, SourceKind::Socket,
                    "line 1: bad value \"usb\" for source" },
        ParseCase { "BadInvert",
                    "source = serial\nserial.device = /dev/ttyS0\n"
                    "serial.invert = rts\n",
                    false, SourceKind::Socket, "line 3: bad value \"rts\" for serial.invert" },
        ParseCase { "BadGrab", "input.grab = maybe\n", false, SourceKind::Socket,
                    "line 1: bad value \"maybe\" for input.grab" },
        ParseCase { "BadKeyName", "input.key1 = KEY_NOPE\n", false, SourceKind::Socket,
                    "line 1: bad value \"KEY_NOPE\" for input.key1" },
        ParseCase { "KeyCodeTooLarge", "input.key2 = 70000\n", false, SourceKind::Socket,
                    "for input.key2" },
        ParseCase { "NoEquals", "\n\nsource serial\n", false, SourceKind::Socket,
                    "line 3: expected \"key = value\"" },
        ParseCase { "NoKey", " = serial\n", false, SourceKind::Socket, "missing key" },
        ParseCase { "EmptyValue", "serial.device =\n", false, SourceKind::Socket,
                    "line 1: \"serial.device\" has no value" },
        ParseCase { "Twice", "source = socket\nsource = serial\n", false, SourceKind::Socket,
                    "line 2: \"source\" is given more than once" },
        ParseCase { "KeysAreCaseSensitive", "Source = socket\n", false, SourceKind::Socket,
                    "unknown key \"Source\"" },
        ParseCase { "SerialWithoutDevice", "source = serial\n", false, SourceKind::Socket,
                    "needs serial.device" },
        ParseCase { "InputWithoutKeys", "source = input\ninput.device = /dev/input/event3\n", false,
                    SourceKind::Socket, "needs input.key1" },
        ParseCase { "InputSameKeyTwice",
                    "source = input\ninput.device = /dev/input/event3\ninput.key1 = KEY_A\n"
                    "input.key2 = 30\n",
                    false, SourceKind::Socket, "the same key" }),
    kv::test::CaseName());

TEST(ConfigParseTest, ReadsEveryValueOfAFullFile)
{
    // The '#' in "usb-x#1" follows a letter and stays in the value, while "# the adapter" in the
    // table follows a space and is dropped as a comment.
    const kv::ConfigResult serial = kv::parseSourceConfig(
        "source = serial\nserial.device = /dev/serial/by-id/usb-x#1\nserial.invert = DSR\n");
    ASSERT_TRUE(serial.problems.empty());
    EXPECT_EQ(serial.config.serialDevice, "/dev/serial/by-id/usb-x#1") << "'#' inside a word";
    // "DSR" in capitals sets only the DSR flag and leaves CTS false.
    EXPECT_FALSE(serial.config.invertCts);
    EXPECT_TRUE(serial.config.invertDsr);

    // Spaces and tabs around the key, the '=' and the value are trimmed, a lower-case "btn_0" is
    // taken as a name, and "0x101" is read as hexadecimal.
    const kv::ConfigResult input = kv::parseSourceConfig(
        "  source\t=\tinput  \ninput.device = /dev/input/event7\ninput.key1 = btn_0\n"
        "input.key2 = 0x101\ninput.grab = off\n");
    ASSERT_TRUE(input.problems.empty());
    EXPECT_EQ(input.config.inputDevice, "/dev/input/event7");
    EXPECT_EQ(input.config.inputKey1, BTN_0);
    // 0x101 is 257, which is BTN_1, because BTN_0 is 0x100 in the input header.
    EXPECT_EQ(input.config.inputKey2, BTN_1);
    // "off" reads as false, just as "yes" reads as true in the table.
    EXPECT_FALSE(input.config.inputGrab);
}

TEST(ConfigParseTest, ReportsEveryProblemNotJustTheFirst)
{
    const kv::ConfigResult result
        = kv::parseSourceConfig("colour = blue\nsource = serial\nserial.invert = all\n");
    // The count is asserted before problems[2] is indexed.
    ASSERT_EQ(result.problems.size(), 3u);
    EXPECT_NE(result.problems[0].find("line 1"), std::string::npos);
    EXPECT_NE(result.problems[1].find("line 3"), std::string::npos);
    EXPECT_NE(result.problems[2].find("needs serial.device"), std::string::npos);
}

// One serial.invert value and the two flags it should set.
struct InvertCase
{
    const char *value;
    bool cts;
    bool dsr;
};

class ConfigInvertTest : public ::testing::TestWithParam<InvertCase>
{ };

TEST_P(ConfigInvertTest, SelectsTheInvertedLines)
{
    // The file has no source line, so the source stays Socket, and serial.invert is still accepted
    // and read.
    const kv::ConfigResult result
        = kv::parseSourceConfig(std::string("serial.invert = ") + GetParam().value + "\n");
    ASSERT_TRUE(result.problems.empty());
    EXPECT_EQ(result.config.invertCts, GetParam().cts);
    EXPECT_EQ(result.config.invertDsr, GetParam().dsr);
}

// Values are matched without regard to case, as "Dsr" and "BOTH" show.
INSTANTIATE_TEST_SUITE_P(Values, ConfigInvertTest,
                         ::testing::Values(InvertCase { "none", false, false },
                                           InvertCase { "cts", true, false },
                                           InvertCase { "Dsr", false, true },
                                           InvertCase { "BOTH", true, true }));

struct KeyCase
{
    const char *text;
    int code; // -1: refused
};

class KeyCodeTest : public ::testing::TestWithParam<KeyCase>
{ };

// keyCode returns an empty optional for text it refuses, instead of a sentinel number.
TEST_P(KeyCodeTest, TakesNamesAndNumbers)
{
    const std::optional<int> code = kv::keyCode(GetParam().text);
    // gtest evaluates the streamed message only when the expectation fails, so *code is read only
    // when a value is present.
    if (GetParam().code < 0)
        EXPECT_FALSE(code.has_value()) << *code;
    else
        EXPECT_EQ(code, GetParam().code);
}

// Names ignore case ("key_q"). Numbers may be decimal or "0x" hexadecimal, up to KEY_MAX (0x2ff,
// 767), so 768 is refused. Negative numbers, trailing letters, a bare "0x", empty text and a bare
// "A" are refused. Function keys start at F1 with no leading zero, and F13 is taken while F25 is
// not. BTN_ takes a single digit only.
INSTANTIATE_TEST_SUITE_P(
    Codes, KeyCodeTest,
    ::testing::Values(KeyCase { "KEY_A", KEY_A }, KeyCase { "key_q", KEY_Q },
                      KeyCase { "KEY_Z", KEY_Z }, KeyCase { "KEY_0", KEY_0 },
                      KeyCase { "KEY_9", KEY_9 }, KeyCase { "KEY_F1", KEY_F1 },
                      KeyCase { "KEY_F10", KEY_F10 }, KeyCase { "KEY_F12", KEY_F12 },
                      KeyCase { "KEY_F13", KEY_F13 }, KeyCase { "KEY_SPACE", KEY_SPACE },
                      KeyCase { "BTN_0", BTN_0 }, KeyCase { "BTN_9", BTN_9 },
                      KeyCase { "BTN_LEFT", BTN_LEFT }, KeyCase { "BTN_SOUTH", BTN_SOUTH },
                      KeyCase { "257", 257 }, KeyCase { "0x2ff", KEY_MAX }, KeyCase { "0", 0 },
                      KeyCase { "768", -1 }, KeyCase { "-1", -1 }, KeyCase { "12abc", -1 },
                      KeyCase { "0x", -1 }, KeyCase { "", -1 }, KeyCase { "KEY_F0", -1 },
                      KeyCase { "KEY_F01", -1 }, KeyCase { "KEY_F25", -1 }, KeyCase { "KEY_", -1 },
                      KeyCase { "BTN_10", -1 }, KeyCase { "A", -1 }));

// The three inputs to path resolution are raw C strings, so each may be null as well as empty.
struct PathCase
{
    const char *override;
    const char *configHome;
    const char *home;
    const char *expected;
};

class ConfigPathTest : public ::testing::TestWithParam<PathCase>
{ };

TEST_P(ConfigPathTest, PrefersTheVariableThenTheConfigHomeThenHome)
{
    const PathCase &c = GetParam();
    // An empty expected string stands for "no usable place for the file".
    EXPECT_EQ(kv::resolveConfigPath(c.override, c.configHome, c.home), c.expected);
}

// A non-empty override wins, and an empty one counts as unset. An absolute config home gets
// "kv330/kv330.conf" with no doubled slash ("/xdg/"). A relative config home is passed over in
// favour of home plus ".config/kv330/kv330.conf". When nothing usable is given, the result is "".
INSTANTIATE_TEST_SUITE_P(
    Paths, ConfigPathTest,
    ::testing::Values(PathCase { "/etc/my.conf", "/xdg", "/home/u", "/etc/my.conf" },
                      PathCase { "", "/xdg", "/home/u", "/xdg/kv330/kv330.conf" },
                      PathCase { nullptr, "/xdg/", "/home/u", "/xdg/kv330/kv330.conf" },
                      PathCase { nullptr, "relative", "/home/u",
                                 "/home/u/.config/kv330/kv330.conf" },
                      PathCase { nullptr, nullptr, "/home/u/", "/home/u/.config/kv330/kv330.conf" },
                      PathCase { nullptr, "", "", "" }));

TEST(ConfigFileTest, MissingFileIsTheDefaultAndOtherTroubleIsAProblem)
{
    const kv::test::ScratchDirectory dir;
    // A missing file is not an error: found is false, there are no problems, and the default
    // Socket config is returned.
    const kv::LoadedConfig missing = kv::loadSourceConfig(dir.file("absent.conf"));
    EXPECT_FALSE(missing.found);
    EXPECT_TRUE(missing.result.problems.empty());
    EXPECT_EQ(missing.result.config.source, SourceKind::Socket);

    const std::string good = dir.file("good.conf");
    // The temporary ofstream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is loaded.
    std::ofstream(good) << "source = serial\nserial.device = /dev/ttyS0\n";
    const kv::LoadedConfig loaded = kv::loadSourceConfig(good);
    EXPECT_TRUE(loaded.found);
    EXPECT_TRUE(loaded.result.problems.empty());
    EXPECT_EQ(loaded.result.config.source, SourceKind::Serial);

    const std::string bad = dir.file("bad.conf");
    std::ofstream(bad) << "source = serial\nserial.devcie = /dev/ttyS0\n";
    const kv::LoadedConfig badLoaded = kv::loadSourceConfig(bad);
    ASSERT_FALSE(badLoaded.result.problems.empty());
    EXPECT_EQ(badLoaded.result.problems.front().rfind(bad + ": line 2", 0), 0u)
        << badLoaded.result.problems.front();

    const std::string directory = dir.file("sub");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const kv::LoadedConfig notAFile = kv::loadSourceConfig(directory);
    // A directory counts as found, but it gives exactly one problem instead of being parsed.
    EXPECT_TRUE(notAFile.found);
    ASSERT_EQ(notAFile.result.problems.size(), 1u);
    EXPECT_NE(notAFile.result.problems.front().find("not a regular file"), std::string::npos);

    // A FIFO must be refused, not waited on.
    const std::string fifo = dir.file("fifo");
    // Nothing ever opens the FIFO for writing, so a load that opened it for reading would block
    // and hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(kv::loadSourceConfig(fifo).result.problems.empty());

    const std::string huge = dir.file("huge.conf");
    // The content is one line of '#' characters, so as text it would parse without a problem; the
    // single problem can come only from the size limit.
    std::ofstream(huge) << std::string(kv::MaxConfigFileSize + 1, '#');
    const kv::LoadedConfig tooLarge = kv::loadSourceConfig(huge);
    ASSERT_EQ(tooLarge.result.problems.size(), 1u);
    EXPECT_NE(tooLarge.result.problems.front().find("larger than"), std::string::npos);
}

} // namespace
