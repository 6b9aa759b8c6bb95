// Entry masks: SETMASK, the cells an entry is built from, and which keys a
// cell admits and how it stores them.
#include <cstring>
#include <string>

#include "engine/argument_reader.h"
#include "engine/fields.h"
#include "engine/startup.h"
#include "engine/statements.h"
#include "statements/screen/masks.h"
#include "tests/screen_output/screen_fixture.h"
#include "util/tracked_memory.h"

namespace {

class MasksTest : public ScreenTest {
protected:
    // One cell as text: an entry cell as its kind and character, a set
    // cell as <set>character, a fixed cell as =character.
    static std::string Describe(const EntryCell& c) {
        if (c.kind == kCellFixed) return std::string("=") + char(c.ch);
        if (c.kind == kCellSet) return "<" + std::string(c.set) + ">" + char(c.ch);
        return std::string(1, char(c.kind)) + char(c.ch);
    }
    static std::string DescribeAll(const EntryCells& cells) {
        std::string s;
        for (int i = 0; i < cells.count; ++i) s += (i ? " " : "") + Describe(cells.cells[i]);
        return s;
    }
};

struct CellsCase {
    int length;              // of a C field
    const char* mask;        // given with SETMASK (as a quoted word)
    const char* value;       // the field's value before the entry
    const char* storedMask;  // the mask SETMASK keeps
    const char* cells;       // the cells built
    const char* valueAfter;  // the value once the cells are built
};

const CellsCase kCellsCases[] = {
    {8, "99", "12", "99999999", "91 92 9  9  9  9  9  9 ", "12      "},
    // The lengthening repeats the closing bracket: four more fixed cells.
    {8, "(99)", "", "(99)))))", "=( 9  9  =) =) =) =) =)", "(  )))))"},
    {13, "(999)999-9999", "x12", "(999)999-9999", "=( 91 92 9  =) 9  9  9  =- 9  9  9  9 ", "(12 )   -    "},
    {3, "\\A9", "xyz", "\\A9", "=A 9y", "Ayz"},
    // Counting characters, not cells: "<YN>" and one more ">" make two cells.
    {5, "<YN>", "Y", "<YN>>", "<YN>Y =>", "Y>   "},
    {3, "<abc", "", "<abc", "<abc> ", "   "},               // a set not closed ends with the mask
    {2, "9\\", "", "9\\", "9  =\\", " \\"},                  // a backslash at the end shows itself
    {2, "9999", "123", "9999", "91 92", "12"},                // the field's length limits the cells
    {4, "a!", "ABCD", "a!!!", "aA !B !C !D", "ABCD"},         // cells keep the value as it is
    {6, "<>9", "", "<>9999", "<>  9  9  9  9 ", "      "},    // an empty set admits nothing
    {4, "P", "pw", "PPPP", "Pp Pw P  P ", "pw  "},
};

TEST_F(MasksTest, SetmaskAndCellsFromTheMask) {
    for (const CellsCase& c : kCellsCases) {
        SCOPED_TRACE(c.mask);
        ResetEngine();
        BuildDictionaries();
        Run("VAR F C " + std::to_string(c.length) + " 0 0 *\nSET F \"" + c.value + "\"\nSETMASK F \"" + c.mask + "\"\n");
        Field* f = FindField("F");
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->mask, c.storedMask);
        int16_t n = BuildEntryCells(f);
        EXPECT_EQ(n, entryCells.count);
        EXPECT_EQ(DescribeAll(entryCells), c.cells);
        EXPECT_EQ(std::string(f->value), c.valueAfter);
    }
}

TEST_F(MasksTest, SetmaskTakesAValueArgumentAndReplacesTheMask) {
    Run("VAR F C 6 0 0 !\nVAR M C 10 0 0 * 9A\nSETMASK f M\n");
    EXPECT_STREQ(FindField("F")->mask, "9AAAAA");
    Run("VAR F C 6 0 0 !\nSETMASK F HHHHHHHH\n");   // longer than the field: kept whole
    EXPECT_STREQ(FindField("F")->mask, "HHHHHHHH");
}

TEST_F(MasksTest, SetmaskErrors) {
    struct ErrorCase { const char* script; const char* message; const char* line; };
    const ErrorCase cases[] = {
        {"SETMASK NOPE 99\n", "'NOPE' Field not defined..", "SETMASK NOPE 99"},
        {"VAR F C 4 0 0 *\nSETMASK F\n", "A FIELD MASK must be included.", "SETMASK F"},
        {"VAR F C 4 0 0 *\nVAR E C 4 0 0 *\nSETMASK F E\n", "A FIELD MASK must be included.", "SETMASK F E"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        Child r = RunInChild(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(MasksTest, SetmaskOutOfMemoryIsAScriptError) {
    Child r = RunInChild("SETMASK F 99\n", true, "", [] {
        BeginLine("F C 4 0 0 *");
        VarStatement(0);
        trackedMemory.failAfter = 0;
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ConsoleError("Out of memory.", "SETMASK F 99"));
}

TEST_F(MasksTest, LongSetsKeepTheirFirst64Characters) {
    std::string chars;
    for (int i = 0; i < 70; ++i) chars += char(i < 26 ? 'A' + i : (i < 52 ? 'a' + i - 26 : '#' + i - 52));
    Run("VAR F C 3 0 0 *\nSETMASK F \"<" + chars + ">9\"\n");
    ASSERT_EQ(BuildEntryCells(FindField("F")), 2);
    EXPECT_EQ(std::string(entryCells.cells[0].set), chars.substr(0, kCellSetMax));
    EXPECT_EQ(entryCells.cells[1].kind, '9');
}

TEST_F(MasksTest, BuildingAgainThrowsAwayTheLastEntrysCells) {
    Run("VAR F C 3 0 0 <ab>\nVAR G C 2 0 0 99\n");
    ASSERT_EQ(BuildEntryCells(FindField("F")), 1);
    EXPECT_STREQ(entryCells.cells[0].set, "ab");
    ASSERT_EQ(BuildEntryCells(FindField("G")), 2);
    EXPECT_EQ(entryCells.cells[0].set[0], 0);
    FreeEntryCells();
    EXPECT_EQ(entryCells.count, 0);
}

struct KeyCase {
    uint8_t kind;        // mask character, or kCellSet with the set "xY-"
    uint8_t key;
    bool admitted;
    uint8_t stored;      // what the cell holds when admitted
};

const KeyCase kKeyCases[] = {
    {'9', '0', true, '0'},   {'9', '9', true, '9'},   {'9', 'a', false, 0},   {'9', ' ', false, 0},
    {'%', '-', true, '-'},   {'%', '.', true, '.'},   {'%', ' ', true, ' '},  {'%', '7', true, '7'},
    {'%', '+', false, 0},    {'%', ',', false, 0},
    {'!', 31, false, 0},     {'!', 32, true, 32},     {'!', 126, true, 126},  {'!', 127, false, 0},
    {'!', 200, false, 0},
    {'*', 1, true, 1},       {'*', 27, true, 27},     {'*', 255, true, 255},
    {'A', 'q', true, 'Q'},   {'A', 'Q', true, 'Q'},   {'A', '5', true, '5'},  {'A', '\t', true, '\t'},
    {'A', 13, true, 13},     {'A', 14, false, 0},     {'A', '-', false, 0},   {'A', 0x84, false, 0},
    {'a', 'Q', true, 'q'},   {'a', ' ', true, ' '},   {'a', 8, false, 0},     {'a', 0xE1, false, 0},
    {'H', 'f', true, 'F'},   {'H', 'C', true, 'C'},   {'H', 'g', false, 0},   {'H', '0', true, '0'},
    {'h', 'E', true, 'e'},   {'h', 'G', false, 0},
    {'Y', 'y', true, 'Y'},   {'Y', 'n', true, 'N'},   {'Y', 'N', true, 'N'},  {'Y', 'x', false, 0},
    {'P', 'z', true, 'z'},   {'P', 200, true, 200},
    {kCellSet, 'x', true, 'x'}, {kCellSet, 'X', false, 0}, {kCellSet, 'Y', true, 'Y'},
    {kCellSet, '-', true, '-'}, {kCellSet, 'y', false, 0}, {kCellSet, 0, false, 0},
    {kCellFixed, '(', false, 0},
};

TEST_F(MasksTest, WhatEachCellAdmitsAndStores) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " key " << int(c.key));
        EntryCell cell{};
        cell.kind = c.kind;
        cell.ch = c.kind == kCellFixed ? '(' : ' ';
        strcpy(cell.set, "xY-");
        uint8_t stored = 0;
        EXPECT_EQ(CellAdmits(cell, c.key, &stored), c.admitted);
        EXPECT_EQ(OfferKey(&cell, c.key), c.admitted);
        uint8_t expectCh = c.admitted ? c.stored : (c.kind == kCellFixed ? '(' : ' ');
        EXPECT_EQ(cell.ch, expectCh) << "a refused key leaves the cell as it was";
        if (c.admitted) {
            EXPECT_EQ(stored, c.stored);
        }
    }
}

TEST_F(MasksTest, PasswordCellsShowADot) {
    EntryCell p{'P', 'z', ""};
    EntryCell a{'A', 'Z', ""};
    EXPECT_EQ(CellShown(p), '.');
    EXPECT_EQ(CellShown(a), 'Z');
    for (const char* m = kMaskCharacters; *m; ++m) EXPECT_TRUE(IsMaskCharacter(uint8_t(*m)));
    EXPECT_FALSE(IsMaskCharacter('<'));
    EXPECT_FALSE(IsMaskCharacter(0));
}

}  // namespace
