// Fields: VAR, SET, ESET, RELEASE, the store rule and the system @-fields.
#include <ctime>
#include <cstdlib>
#include <cstring>

#include "door/door_context.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "engine/fields.h"
#include "engine/startup.h"
#include "engine/system_fields.h"
#include "platform/environment.h"
#include "tests/engine/engine_fixture.h"
#include "util/tracked_memory.h"

namespace {

class FieldsTest : public EngineTest {};

// The arguments after the name are type, length, precision, least entry, mask and value. A numeric
// field is stored two wider than declared, so N 5 2 holds 7 characters: 12.5 becomes "12.50"
// padded on the left to 7, and 123456.789 is cut to "123456.". A character field keeps its length
// and has precision 0 whatever was given. A short mask is filled up with its last character (AB
// over 4 gives ABBB), while a longer one is kept whole.
TEST_F(FieldsTest, VarDeclaresFieldsWithTheirFormat) {
    struct VarCase {
        const char* line;
        const char* name;
        char type;
        int length, precision, minEntry;
        const char* mask;
        const char* value;
    };
    const VarCase cases[] = {
        {"VAR AMT N 5 2 0 9 12.5", "AMT", 'N', 7, 2, 0, "9999999", "  12.50"},
        {"VAR X N 5 2 0 9 3.5", "X", 'N', 7, 2, 0, "9999999", "   3.50"},
        {"VAR X N 5 2 0 9 123456.789", "X", 'N', 7, 2, 0, "9999999", "123456."},
        {"VAR X N 3 0 0 9 -4", "X", 'N', 5, 0, 0, "99999", "   -4"},
        {"VAR X N 4 1 0 9 abc", "X", 'N', 6, 1, 0, "999999", "   0.0"},
        {"VAR X N 4 1 0 9", "X", 'N', 6, 1, 0, "999999", "   0.0"},
        {"VAR X N 4 1 0 9 -0", "X", 'N', 6, 1, 0, "999999", "   0.0"},
        {"VAR NAME C 20 0 3", "NAME", 'C', 20, 0, 3, "********************", ""},
        {"VAR NAME C 20", "NAME", 'C', 20, 0, 0, "********************", ""},
        {"VAR NAME CHAR 4 7 1 AB", "NAME", 'C', 4, 0, 1, "ABBB", ""},
        {"VAR NAME C 3 0 0 ABCDE", "NAME", 'C', 3, 0, 0, "ABCDE", ""},
        {"VAR name C 5 0 0 X \"Hello world\"", "NAME", 'C', 5, 0, 0, "XXXXX", "Hello"},
        {"VAR N3 N 3 5 0 9 1", "N3", 'N', 5, 5, 0, "99999", "1.000"},   // precision up to length + 2
    };
    for (const VarCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Several rows declare the same name, and a second VAR of an existing field changes
        // nothing, so without a restart they would see the first row's field.
        RestartEngine();
        Run(std::string(c.line) + "\n");
        const Field* f = FindField(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, c.name);
        EXPECT_EQ(f->type, c.type);
        EXPECT_EQ(f->length, c.length);
        EXPECT_EQ(f->precision, c.precision);
        EXPECT_EQ(f->minEntry, c.minEntry);
        EXPECT_STREQ(f->mask, c.mask);
        EXPECT_STREQ(f->value, c.value);
    }
}

// The second line differs in type, length, mask and value and spells the name in lower case, so
// this also shows that x and X are one field.
TEST_F(FieldsTest, SecondVarOfAFieldChangesNothing) {
    Run("VAR X C 5 0 0 A first\nVAR x N 9 2 1 B second\n");
    const Field* f = FindField("X");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 'C');
    EXPECT_EQ(f->length, 5);
    EXPECT_STREQ(f->value, "first");
    EXPECT_STREQ(f->mask, "AAAAA");
}

TEST_F(FieldsTest, VarErrors) {
    struct ErrorCase {
        const char* line;
        const char* message;
    };
    // These rows mark the limits: the type letter must be a capital, a length of 0 or 256 is
    // refused, and precision may reach length + 2 but not pass it, so N 3 6 fails where N 3 5 is
    // accepted.
    const ErrorCase cases[] = {
        {"VAR X c 5", "Invalid FIELD TYPE."},
        {"VAR X", "Invalid FIELD TYPE."},
        {"VAR X C 0", "Invalid LENGTH in VAR'S"},
        {"VAR X C 256", "Invalid LENGTH in VAR'S"},
        {"VAR X C 5 0 -1", "Invalid LENGTH in VAR'S"},
        {"VAR X N 3 6", "Invalid PREC in FIELDS"},
        {"VAR X N 3 -1", "Invalid PREC in FIELDS"},
        // The field being declared does not exist until it is whole: its
        // name as its own length is a word of no number.
        {"VAR X C X 0 0", "Invalid LENGTH in VAR'S"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        Child r = RunInChild(std::string(c.line) + "\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(FieldsTest, OutOfMemoryWhileDeclaring) {
    // Each tracked block costs two heap requests (block and node): the
    // record, its name, its dictionary entry, its value and its mask.
    for (int allowed : {0, 2, 4, 6, 8}) {
        SCOPED_TRACE(allowed);
        // Set after the script is loaded, so only the declaration's requests count. With two
        // requests to a block, an allowance of 4 lets two blocks through and fails at the third;
        // the five allowances so stop at each of the five blocks in turn.
        Child r = RunInChild("VAR X C 5 0 0 M v\n", true, "", [allowed] { trackedMemory.failAfter = allowed; });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError("Out of memory.", "VAR X C 5 0 0 M v"));
    }
    // Five blocks at two requests each need exactly 10, so the declaration succeeds and the script
    // runs to its end.
    Child r = RunInChild("VAR X C 5 0 0 M v\n", true, "", [] { trackedMemory.failAfter = 10; });
    EXPECT_EQ(r.exitCode, 0);
}

// Text that is no number stores as zero in a numeric field, formatted to its 7 characters; a
// character field is cut to its length. Words are joined with nothing between them, so the space
// in "12 apples" comes from inside the first quotes.
TEST_F(FieldsTest, SetStoresByTheFieldsRule) {
    Run("VAR N N 5 2\nVAR C C 4\nVAR T C 30\n"
        "SET N abc\nSET C abcdef\nSET T \"12 \" \"apples\"\n");
    EXPECT_EQ(Value("N"), "   0.00");
    EXPECT_EQ(Value("C"), "abcd");
    EXPECT_EQ(Value("T"), "12 apples");
}

TEST_F(FieldsTest, SetErrors) {
    struct ErrorCase {
        const char* line;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"SET", "A field must be specified with SET"},
        {"SET NOPE value", "'NOPE' Field not defined.."},
        {"SET @NOPE@ value", "'@NOPE@' Field not defined.."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        Child r = RunInChild(std::string(c.line) + "\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(FieldsTest, EsetPutsIntoTheEnvironment) {
    // Cleared first, so that "some value" can only have come from the script's own ESET.
    unsetenv("TV_ESET_TEST");
    Run("VAR V C 20\nVAR W C 20\nESET \"TV_ESET_TEST=some value\"\nSET V @%TV_ESET_TEST\n"
        "ESET =nothing\nESET NOEQUALS\nESET TV_ESET_TEST=\nSET W @%TV_ESET_TEST\n");
    EXPECT_EQ(Value("V"), "some value");
    EXPECT_EQ(Value("W"), "");
    // An ESET with nothing after the equals sign removes the variable rather than leaving it
    // empty. The lines with no name or no equals sign are passed over without ending the run, or
    // the final SET would not be reached.
    EXPECT_EQ(pc::EnvGet("TV_ESET_TEST"), nullptr);
    EXPECT_EQ(pc::EnvGet("NOEQUALS"), nullptr);
}

TEST_F(FieldsTest, ReleaseDeletesFieldsAndPassesOverOthers) {
    // B was never declared; RELEASE passes over it without an error, unlike SET, which ends the
    // run on an unknown field.
    Run("VAR A C 5 0 0 X one\nVAR C C 5 0 0 X keep\nRELEASE A B\nVAR A N 3 1 0 9 2\n");
    const Field* a = FindField("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, 'N');   // declared again with new attributes
    EXPECT_EQ(Value("A"), "  2.0");
    EXPECT_EQ(Value("C"), "keep");
    // The released A gave its value and mask back: the value level holds
    // only those of the two fields now declared.
    uint32_t held = 0;
    for (const char* name : {"A", "C"}) {
        const Field* f = FindField(name);
        ASSERT_NE(f, nullptr);
        // A value takes the field's length plus 2 and a mask its text plus the terminator. A is
        // now 5 wide, giving 7 + 6 = 13, and C gives the same, so 26 in all; a leftover from the
        // first A would make the total larger.
        held += uint32_t(f->length + 2) + uint32_t(strlen(f->mask) + 1);
    }
    EXPECT_EQ(FreeLevel(kFieldValueLevel), held);
}

TEST_F(FieldsTest, LongNamesUseTheirFirst80Characters) {
    std::string name(85, 'L');
    // The VAR name has 85 characters and the SET name 81, differing from the 81st on; both are cut
    // to the same 80, so SET finds the field.
    Run("VAR " + name + " C 5 0 0 X v\nSET " + name.substr(0, 80) + "Q w\n");
    EXPECT_EQ(Value(name.c_str()), "w");
    EXPECT_EQ(strlen(FindField(name.c_str())->name), 80u);
}

TEST_F(FieldsTest, SystemFieldsReadTheCallAndTheEngine) {
    strcpy(door.firstName, "Joe");
    door.conference = 7;
    door.ansiPositioning = true;
    door.limitSavedMinutes = 0;
    door.nodeNumber = 0;
    engineSettings.colourSwitch = false;
    SetStatusWord("*EOF*");
    SetProgramPath("C:\\DOOR\\TV.EXE");
    struct ReadCase {
        const char* name;
        const char* value;
    };
    // A zero does not read alike everywhere: @NODE@ is empty for node 0, while @TIMELIMIT@ gives
    // "0". @TV_PATH@ keeps the trailing backslash of the program's directory.
    const ReadCase cases[] = {
        {"@FIRST@", "Joe"}, {"@FIRSTU@", "JOE"}, {"@CONFNUM@", "7"}, {"@USEANSI@", "1"},
        {"@GRAPHICS@", "0"}, {"@NODE@", ""}, {"@TIMELIMIT@", "0"}, {"@TOTALTIME@", ""},
        {"@TV_VERSION@", "3.3"}, {"@TV_STAT@", "*EOF*"}, {"@ESC_PRESSED@", "0"},
        {"@TV_PATH@", "C:\\DOOR\\"}, {"@TV_CFIG@", "C:\\DOOR\\TV.CFG"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        int n = SystemFieldIndex(c.name);
        // A negative index means no such system field, so the case stops here before the index is
        // used to fetch a value.
        ASSERT_GE(n, 0);
        char value[128] = "";
        SystemFieldValue(n, value, int(sizeof value));
        EXPECT_STREQ(value, c.value);
    }
    EXPECT_EQ(SystemFieldIndex("@NOPE@"), -1);
    EXPECT_EQ(SystemFieldIndex("TV_VERSION"), -1);
}

TEST_F(FieldsTest, SettableSystemFields) {
    struct SetCase {
        const char* set;
        const char* name;
        const char* readBack;
    };
    // Numbers wrap to the width of their target: 70000 - 65536 = 4464 and 300 - 256 = 44. The city
    // is cut to 24 characters, the protocol keeps its first letter as a capital, and the date's
    // dashes become slashes.
    const SetCase cases[] = {
        {"SET @SECURITY@ 100", "@SECURITY@", "100"},
        {"SET @SECURITY@ 70000", "@SECURITY@", "4464"},        // low 16 bits
        {"SET @PAGELEN@ 300", "@PAGELEN@", "44"},               // low 8 bits
        {"SET @CITY@ \"A city name longer than twenty-four\"", "@CITY@", "A city name longer than "},
        {"SET @PROLTR@ zmodem", "@PROLTR@", "Z"},
        {"SET @DLBYTES@ 100001", "@DLBYTES@", "100001"},
        {"SET @DLFILES@ -3", "@DLFILES@", "-3"},
        {"SET @EXPDATE@ 12-31-99", "@EXPDATE@", "12/31/99"},
        {"SET @COMMENT1@ hello", "@COMMENT1@", "hello"},
        {"SET @USER@ Joe", "@USER@", ""},                       // accepted, not settable
        {"SET @MINLEFT@ 99", "@TIMELIMIT@", "0"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.set);
        // There is no restart between rows, so each SET acts on what the earlier rows left; a new
        // row should read back only what it sets itself.
        Run(std::string(c.set) + "\n");
        char value[128] = "";
        SystemFieldValue(SystemFieldIndex(c.name), value, int(sizeof value));
        EXPECT_STREQ(value, c.readBack);
    }
}

}  // namespace

TEST_F(FieldsTest, DeclaringManyFieldsTakesTimeInProportionToTheirNumber) {
    // Each declaration appends to the dictionary and to the tracked blocks in
    // constant time: 16,000 fields are declared in a moment, not in seconds
    // that grow with the square of their number.
    constexpr int kFields = 16000;
    std::string script;
    for (int i = 0; i < kFields; i++) script += "VAR F" + std::to_string(i) + " C 8 0 0 M v" + std::to_string(i) + "\n";
    // The thread's CPU time, not the wall clock: a loaded machine stretches the
    // wall time of a linear run past any fixed bound, never its CPU time.
    auto cpuSeconds = [] {
        // This clock counts the calling thread alone, so the measurement holds only while Run does
        // its work on this thread.
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    // Started after the script text is built, but writing and loading the script fall inside the
    // measured time along with the declarations.
    double start = cpuSeconds();
    Run(script);
    double seconds = cpuSeconds() - start;
    EXPECT_EQ(fieldTable.dict.count, kFields);
    EXPECT_EQ(Value("F0"), "v0");
    // The last field's number is kFields - 1, so this line must change along with the constant.
    EXPECT_EQ(Value("F15999"), "v15999");
    EXPECT_LT(seconds, 5.0);
}
