// String routines: copying, trimming, padding, searching, replacing, names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/strings.h"

namespace {

// Runs the string routines over tables of inputs and expected texts, mostly inside a Buf, a fixed
// buffer whose unused bytes hold this guard value. A test builds a Buf from the input, lets the
// routine change it, then compares the returned pointer and the text, and often asks GuardFrom
// whether the bytes behind the result are still untouched. Since many routines work in place, each
// call that needs the original text gets a fresh Buf. Where a table allows a null result, null
// means that nothing matched and that the text must be unchanged.
constexpr char kGuard = '\x7E';

// A buffer pre-filled with guard bytes, so writes past the expected end show.
struct Buf {
    char b[64];
    // The guard fill comes before the copy, so everything behind the initial text's NUL is still
    // guard. The copy is not bounded: init may have at most 63 characters.
    explicit Buf(const char* init = "") {
        memset(b, kGuard, sizeof b);
        strcpy(b, init);
    }
    // Bytes from `from` on are still untouched.
    bool GuardFrom(size_t from) const {
        for (size_t i = from; i < sizeof b; ++i)
            if (b[i] != kGuard) return false;
        return true;
    }
};

TEST(CopyRoutines, CopyPaddedFillsWithNulsAndTerminatesAtN) {
    struct Case { const char* src; int n; std::string bytes; };   // dst[0..n]
    // The expected bytes are built with an explicit length, n + 1, because they contain NULs at
    // which a plain C string comparison would stop.
    const Case cases[] = {
        {"abc", 0, std::string("\0", 1)},
        {"abc", 2, std::string("ab\0", 3)},
        {"abc", 3, std::string("abc\0", 4)},
        {"ab", 5, std::string("ab\0\0\0\0", 6)},
        {"", 2, std::string("\0\0\0", 3)},
    };
    for (const Case& c : cases) {
        // Old text is left in the destination on purpose: padding that was forgotten shows up as
        // 'z' instead of NUL. The largest n in the table is 5, so dst[n+1] still falls among the
        // eight z's.
        Buf d("zzzzzzzz");
        memset(d.b + 9, kGuard, 1);
        EXPECT_EQ(CopyPadded(d.b, c.src, c.n), d.b);
        EXPECT_EQ(std::string(d.b, c.bytes.size()), c.bytes) << c.src << " n=" << c.n;
        if (c.n >= 8) EXPECT_TRUE(d.GuardFrom(c.n + 1));
        else EXPECT_EQ(d.b[c.n + 1], 'z') << "wrote past dst[n]";
    }
}

TEST(CopyRoutines, CopyBoundedAndSubCopy) {
    struct Case { const char* src; int size; const char* want; };
    // The size includes the terminator: 4 leaves room for three characters, and 1 for the NUL
    // alone.
    const Case cases[] = {
        {"abcdef", 4, "abc"}, {"ab", 4, "ab"}, {"abc", 4, "abc"}, {"abc", 1, ""},
    };
    for (const Case& c : cases) {
        Buf d;
        CopyBounded(d.b, c.src, c.size);
        EXPECT_STREQ(d.b, c.want);
        EXPECT_TRUE(d.GuardFrom(size_t(c.size)));
    }
    Buf untouched;
    // With size 0 there is no room even for the NUL. Buf has already put a NUL at byte 0, so the
    // guard check starts at 1.
    CopyBounded(untouched.b, "abc", 0);
    EXPECT_TRUE(untouched.GuardFrom(1));

    Buf d;
    // The arguments after the source are the start position and the number of characters.
    EXPECT_EQ(SubCopy(d.b, "hello world", 6, 3), d.b);
    EXPECT_STREQ(d.b, "wor");
    SubCopy(d.b, "hello", 3, 10);
    // Only "lo" is left from position 3 on; the rest of the ten characters is filled with NULs and
    // one more terminates, which makes 11 bytes. An unpadded copy would leave guard bytes here.
    EXPECT_EQ(std::string(d.b, 11), std::string("lo\0\0\0\0\0\0\0\0\0", 11));
    // A start equal to the string's length is still valid and gives the empty string.
    SubCopy(d.b, "hello", 5, 4);
    EXPECT_STREQ(d.b, "");
}

TEST(CopyRoutines, AppendBoundedCutsAtTheBufferSize) {
    struct Case { const char* have; const char* src; int size; const char* want; };
    const Case cases[] = {
        {"ab", "cd", 8, "abcd"},
        {"ab", "cdefgh", 5, "abcd"},   // cut to size-1 characters
        {"abcd", "e", 5, "abcd"},      // already full
        {"", "xyz", 3, "xy"},
        {"ab", "", 8, "ab"},
        {"ab", "cd", 0, "ab"},         // no size: untouched
    };
    for (const Case& c : cases) {
        Buf d(c.have);
        EXPECT_EQ(AppendBounded(d.b, c.src, c.size), d.b);
        EXPECT_STREQ(d.b, c.want) << c.have << "+" << c.src << " size " << c.size;
        // The untouched part starts behind the larger of the buffer size and the initial text with
        // its NUL. With size 0, "ab" itself already fills three bytes that are not guard.
        size_t end = strlen(c.have) + 1 > size_t(c.size) ? strlen(c.have) + 1 : size_t(c.size);
        EXPECT_TRUE(d.GuardFrom(end)) << c.have << "+" << c.src;
    }
    // A buffer with no NUL inside size is not read or written past size.
    char full[4] = {'w', 'x', 'y', 'z'};
    AppendBounded(full, "q", 4);
    EXPECT_EQ(std::string(full, 4), "wxyz");
}

TEST(CopyRoutines, ComparisonFoldsAsciiLettersOnly) {
    struct Case { const char* a; const char* b; int equal; int iequal; };
    const Case cases[] = {
        {"abc", "abc", 1, 1}, {"abc", "ABC", 0, 1}, {"abc", "abcd", 0, 0}, {"", "", 1, 1},
        {"a[", "A{", 0, 0},                   // [ and { differ by the case bit but are not letters
        {"\x84", "\x8E", 0, 0},               // CP437 a-umlaut / A-umlaut are not folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
        EXPECT_EQ(StrIEqual(c.a, c.b), c.iequal) << c.a << " " << c.b;
    }
}

TEST(CopyRoutines, AppendFillFind) {
    Buf d("ab");
    // The new character takes the place of the NUL at index 2 and a new NUL goes to index 3, so
    // index 4 is the first byte that must still be guard.
    AppendChar(d.b, 'c');
    EXPECT_STREQ(d.b, "abc");
    EXPECT_TRUE(d.GuardFrom(4));

    Buf f;
    EXPECT_EQ(FillChar(f.b, '-', 4), f.b);
    EXPECT_STREQ(f.b, "----");
    EXPECT_TRUE(f.GuardFrom(5));
    // The buffer holds "----" from the call before, so the empty result proves that a count of 0
    // still writes the terminator.
    FillChar(f.b, '-', 0);
    EXPECT_STREQ(f.b, "");

    char bytes[] = {'a', '\0', 'b', 'c', 'x'};   // FindChar looks past NULs
    EXPECT_EQ(FindChar(bytes, 'c', 4), bytes + 3);
    EXPECT_EQ(FindChar(bytes, 'x', 4), nullptr);   // beyond n
    EXPECT_EQ(FindChar(bytes, '\0', 4), bytes + 1);
}

TEST(TrimRoutines, TrimLeftSpacesOrControls) {
    // The second column is the result of TrimLeft, which drops spaces only; the third is that of
    // TrimLeftControls, which drops leading bytes up to 20h.
    struct Case { const char* in; const char* tolvane; const char* pagemill; };
    // In " \x01\x1F abc" TrimLeft stops at 01h after one space, while TrimLeftControls goes on to
    // the 'a'. The FFh row matters where char is signed: there the byte is negative, and a plain
    // signed comparison with 20h would trim it.
    const Case cases[] = {
        {"  abc ", "abc ", "abc "},
        {"\tabc", "\tabc", "abc"},
        {" \x01\x1F abc", "\x01\x1F abc", "abc"},
        {"\x21x", "\x21x", "\x21x"},       // 21h is not trimmed
        {"\xFF x", "\xFF x", "\xFF x"},    // high bytes are not control bytes
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        Buf t(c.in);
        // The returned pointer is compared, not the buffer, so this check leaves open whether the
        // text is moved or the pointer advanced.
        EXPECT_STREQ(TrimLeft(t.b), c.tolvane);
        Buf p(c.in);
        EXPECT_STREQ(TrimLeftControls(p.b), c.pagemill);
    }
}

TEST(TrimRoutines, TrimRightTrimAndPad) {
    struct Case { const char* in; const char* right; const char* both; };
    // Only spaces are trimmed on the right: "a\t " loses its space and keeps the tab.
    const Case cases[] = {
        {"   ", "", ""}, {" a b  ", " a b", "a b"}, {"a\t ", "a\t", "a\t"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        Buf r(c.in), b(c.in);
        EXPECT_STREQ(TrimRight(r.b), c.right);
        EXPECT_STREQ(Trim(b.b), c.both);
    }

    struct Pad { const char* in; int n; const char* want; };
    // PadTo makes the text exactly n long, so a longer one is cut: "abc" with 2 gives "ab".
    // PadWith below differs, since it only ever adds and leaves "abcdef" whole at width 3.
    const Pad pads[] = {{"abc", 5, "abc  "}, {"abc", 2, "ab"}, {"abc", 3, "abc"}, {"", 0, ""}};
    for (const Pad& p : pads) {
        Buf d(p.in);
        EXPECT_STREQ(PadTo(d.b, p.n), p.want);
    }

    struct With { const char* in; char ch; int width; const char* want; };
    const With withs[] = {
        {"ab", '.', 5, "ab..."}, {"abc", '.', 3, "abc"}, {"abcdef", '.', 3, "abcdef"}, {"", '0', 2, "00"},
    };
    for (const With& w : withs) {
        Buf d(w.in);
        PadWith(d.b, w.ch, w.width);
        EXPECT_STREQ(d.b, w.want);
    }
}

TEST(TrimRoutines, RunsOfOneCharacter) {
    struct Case { const char* in; char ch; int significant; const char* trailing; const char* leading; };
    // The significant length is what remains without the run of ch at the end. For "x a x" that is
    // 4, as only the last x goes; the x on the other side belongs to StripLeading. A text made of
    // ch alone ends up empty both ways.
    const Case cases[] = {
        {"00120", '0', 4, "0012", "120"},
        {"....", '.', 0, "", ""},
        {"", 'x', 0, "", ""},
        {"abc", 'x', 3, "abc", "abc"},
        {"x a x", 'x', 4, "x a ", " a x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignificantLength(c.in, c.ch), c.significant) << c.in;
        Buf t(c.in), l(c.in);
        EXPECT_STREQ(StripTrailing(t.b, c.ch), c.trailing);
        EXPECT_STREQ(StripLeading(l.b, c.ch), c.leading);
    }
}

TEST(TrimRoutines, RemoveCharInPlaceAndKeepDigits) {
    Buf d("a-b--c-");
    // Source and destination are the same buffer here, which the routine must allow; the result is
    // never longer than the input.
    EXPECT_EQ(RemoveChar(d.b, d.b, '-'), d.b);
    EXPECT_STREQ(d.b, "abc");
    Buf e;
    RemoveChar(e.b, "(555) 123-4567", ' ');
    EXPECT_STREQ(e.b, "(555)123-4567");

    Buf k;
    EXPECT_EQ(KeepDigits(k.b, "(555) 123-4567"), k.b);
    EXPECT_STREQ(k.b, "5551234567");
    // The digits from the call before are still in the buffer, so an input without digits must
    // write the terminator itself.
    KeepDigits(k.b, "no digits");
    EXPECT_STREQ(k.b, "");
}

TEST(SearchRoutines, CopyUntilAnyWalksADelimitedList) {
    const char* path = "C:\\DOS;C:\\BIN,,D:\\X";
    const char* p = path;
    const char* want[] = {"C:\\DOS", "C:\\BIN", "", "D:\\X"};
    for (const char* w : want) {
        Buf d;
        // The returned pointer is fed back in: it stands just behind the delimiter found, or on
        // the final NUL. The two commas in a row therefore give one empty item and do not collapse
        // into one.
        p = CopyUntilAny(d.b, p, ";,");
        EXPECT_STREQ(d.b, w);
    }
    EXPECT_EQ(p, path + strlen(path));   // stays on the terminating NUL
    Buf d;
    // At the end the text is empty, as it is for an empty item, so the pointer is what tells them
    // apart: an empty item moves it past a delimiter, the end leaves it where it was. A loop over
    // a list must test for that.
    EXPECT_EQ(CopyUntilAny(d.b, p, ";,"), p);
    EXPECT_STREQ(d.b, "");
}

TEST(SearchRoutines, FindAndDelete) {
    char text[] = "abcabc";
    EXPECT_EQ(FindSub(text, "ca"), text + 2);
    EXPECT_EQ(FindSub(text, "cab"), text + 2);
    EXPECT_EQ(FindSub(text, "abcd"), nullptr);
    EXPECT_EQ(FindSub("", "a"), nullptr);
    // An empty pattern counts as not found, not as a match at the start; the delete and replace
    // routines below treat it the same way.
    EXPECT_EQ(FindSub(text, ""), nullptr);

    struct Case { const char* pattern; const char* in; const char* want; };   // want null: no match
    const Case cases[] = {
        {"bc", "abcabc", "aabc"}, {"abc", "abc", ""}, {"x", "abc", nullptr}, {"", "abc", nullptr},
    };
    for (const Case& c : cases) {
        Buf d(c.in);
        // Only the first occurrence goes: "abcabc" without "bc" is "aabc".
        char* r = DeleteSub(d.b, c.pattern);
        if (c.want) {
            EXPECT_EQ(r, d.b);
            EXPECT_STREQ(d.b, c.want);
        } else {
            EXPECT_EQ(r, nullptr);
            EXPECT_STREQ(d.b, c.in);
        }
    }
}

TEST(SearchRoutines, InsertAt) {
    struct Case { const char* ins; const char* in; int pos; const char* want; };
    // A position behind the end is taken as the end, so 9 on "abc" appends instead of leaving a
    // gap.
    const Case cases[] = {
        {"XY", "abc", 0, "XYabc"}, {"XY", "abc", 1, "aXYbc"}, {"XY", "abc", 3, "abcXY"},
        {"XY", "abc", 9, "abcXY"}, {"", "abc", 1, "abc"},
    };
    for (const Case& c : cases) {
        Buf d(c.in);
        EXPECT_EQ(InsertAt(d.b, c.pos, c.ins, int(sizeof d.b)), d.b);
        EXPECT_STREQ(d.b, c.want);
        // The routine was allowed all 64 bytes, yet it may not write behind the terminator of its
        // result.
        EXPECT_TRUE(d.GuardFrom(strlen(c.want) + 1));
    }
}

TEST(SearchRoutines, ReplaceFirstAndAll) {
    struct Case { const char* in; const char* from; const char* to; const char* first; const char* all; };
    // Matches are taken from left to right and do not overlap: "aaaa" with "aa" to "b" gives "bb".
    // In the "aaa" row each of the three letters is doubled once, giving six; a search that went
    // over its own output would keep finding new matches.
    const Case cases[] = {
        // produced text is never searched again
        {"axbx", "x", "xx", "axxbx", "axxbxx"},
        {"aaa", "a", "aa", "aaaa", "aaaaaa"},
        {"abbb", "ab", "a", "abb", "abb"},     // "a" + "bb" would match again if re-searched
        {"{b}x{b}", "{b}", "\x1B[1m", "\x1B[1mx{b}", "\x1B[1mx\x1B[1m"},
        {"a--b--", "--", "-", "a-b--", "a-b-"},
        {"abab", "ab", "", "ab", ""},
        {"aaaa", "aa", "b", "baa", "bb"},
        {"abc", "x", "y", nullptr, nullptr},
        {"abc", "", "y", nullptr, nullptr},
        {"", "a", "b", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Buf f(c.in), a(c.in);
        char* rf = ReplaceFirst(f.b, c.from, c.to, int(sizeof f.b));
        char* ra = ReplaceAll(a.b, c.from, c.to, int(sizeof a.b));
        EXPECT_EQ(rf, c.first ? f.b : nullptr) << c.in;
        EXPECT_EQ(ra, c.all ? a.b : nullptr) << c.in;
        EXPECT_STREQ(f.b, c.first ? c.first : c.in);
        EXPECT_STREQ(a.b, c.all ? c.all : c.in);
    }
}

// A result that would outgrow the buffer is cut at its end and terminated;
// nothing past the buffer is touched.
TEST(SearchRoutines, InsertAndReplaceStayInsideTheBuffer) {
    enum Op { kInsert, kFirst, kAll };
    // The meaning of a and b depends on op: an insertion puts a at pos and ignores b, while the
    // replacements change a into b and ignore pos.
    struct Case { Op op; const char* in; const char* a; const char* b; int pos; int size; const char* want; };
    // In the first row the full result "abXYcdef" needs nine bytes with its NUL; size 8 keeps
    // seven characters, so the f is lost. In the last row eight b's are cut to five by size 6. A
    // cut result still counts as success and returns the buffer.
    const Case cases[] = {
        {kInsert, "abcdef", "XY", "", 2, 8, "abXYcde"},      // the tail is cut first
        {kInsert, "abcdef", "XYZW", "", 5, 8, "abcdeXY"},    // then the inserted text
        {kInsert, "abc", "XY", "", 1, 6, "aXYbc"},           // exactly fits
        {kInsert, "abc", "XY", "", 1, 1, ""},
        {kFirst, "a{b}c", "{b}", "LONGER", 0, 8, "aLONGER"},
        {kFirst, "a{b}cd", "{b}", "", 0, 7, "acd"},          // shrinking always fits
        {kAll, "x-x-x-x", "x", "yyy", 0, 10, "yyy-yyy-y"},   // stops at the end, no endless loop
        {kAll, "aaaa", "a", "bb", 0, 6, "bbbbb"},
    };
    for (const Case& c : cases) {
        Buf d(c.in);
        char* r = c.op == kInsert ? InsertAt(d.b, c.pos, c.a, c.size)
                  : c.op == kFirst ? ReplaceFirst(d.b, c.a, c.b, c.size)
                                   : ReplaceAll(d.b, c.a, c.b, c.size);
        EXPECT_EQ(r, d.b) << c.in;
        EXPECT_STREQ(d.b, c.want) << c.in << " size " << c.size;
        // The initial text can be longer than the size under test, as "abc" is with size 1, and
        // its own bytes are no guard. The check therefore starts behind whichever is longer.
        EXPECT_TRUE(d.GuardFrom(size_t(c.size) > strlen(c.in) + 1 ? size_t(c.size) : strlen(c.in) + 1)) << c.in;
    }
    Buf z("abc");
    // Size 0 gives null although "b" does occur in the text, so here null does not mean that there
    // was no match.
    EXPECT_EQ(ReplaceAll(z.b, "b", "x", 0), nullptr);
    EXPECT_STREQ(z.b, "abc");
}

// A case change in place: it returns its argument and writes nothing past
// the string's end.
struct CaseChange {
    const char* in;
    const char* want;
};
// Takes the routine as a pointer so that both directions of case change go through the same
// checks. The guard position is computed from the input because a case change never alters the
// length.
void ExpectCaseChanges(char* (*change)(char*), const std::vector<CaseChange>& cases) {
    for (const CaseChange& c : cases) {
        Buf b(c.in);
        EXPECT_EQ(change(b.b), b.b);
        EXPECT_STREQ(b.b, c.want) << c.in;
        EXPECT_TRUE(b.GuardFrom(strlen(c.in) + 1));
    }
}

TEST(CopyRoutines, UpperCaseTouchesAsciiLettersOnly) {
    ExpectCaseChanges(UpperCase, {
        {"abc xyz", "ABC XYZ"}, {"MiXeD1", "MIXED1"}, {"", ""},
        {"`a{z", "`A{Z"},               // the neighbours of a and z stay
        {"\x84\x81x", "\x84\x81X"},     // CP437 letters above 7Fh stay
    });
}

TEST(CopyRoutines, LowerCaseTouchesAsciiLettersOnly) {
    ExpectCaseChanges(LowerCase, {
        {"ABC XYZ", "abc xyz"}, {"MiXeD1", "mixed1"}, {"", ""},
        {"@A[Z", "@a[z"},               // the neighbours of A and Z stay
        {"\x8e\x9aX", "\x8e\x9ax"},     // CP437 letters above 7Fh stay
    });
}

TEST(SearchRoutines, ListIndex) {
    // The written \0 after BLUE ends that entry, and the NUL the compiler adds to the literal
    // forms an empty entry that closes the list. Without the written one, a search for a missing
    // key would run past the array.
    static const char kList[] = "RED\0GREEN\0BLUE\0";
    struct Case { const char* key; int want; };
    // The key must equal a whole entry, case included: neither "BLU" nor "BLUES" finds BLUE. The
    // empty key gives -1 and must not match the empty entry that closes the list.
    const Case cases[] = {
        {"RED", 0}, {"GREEN", 1}, {"BLUE", 2}, {"blue", -1}, {"BLU", -1}, {"BLUES", -1}, {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ListIndex(kList, c.key), c.want) << c.key;
    static const char kOne[] = "ON\0";
    EXPECT_EQ(ListIndex(kOne, "ON"), 0);
    EXPECT_EQ(ListIndex(kOne, "OFF"), -1);
}

TEST(Names, CapitalizeName) {
    struct Case { const char* in; const char* want; };
    // Position decides as much as spelling: "de" stays small between other words but not as the
    // first or last one, and "mcdonald" gets its inner capital only behind the first word. A
    // letter after an apostrophe, hyphen or dot starts a new part, as in "O'Brien-Smith". In the
    // CP437 row the high byte holds the word's first place, so the 'b' after it stays small; the
    // literals are split there because a hex escape would otherwise swallow the letters b and e.
    const Case cases[] = {
        {"jean de la fontaine", "Jean de La Fontaine"},
        {"john smith iii", "John Smith III"},
        {"mary mcdonald o'brien-smith", "Mary McDonald O'Brien-Smith"},
        {"JOHN SMITH", "John Smith"},
        {"ludwig von beethoven", "Ludwig von Beethoven"},
        {"henry ii", "Henry II"},
        {"henry ii smith", "Henry II Smith"},
        {"henry iiv", "Henry Iiv"},             // not a numeral
        {"jean de", "Jean De"},                  // particle needs a word after it
        {"mcdonald smith", "Mcdonald Smith"},    // the first word is left as it is
        {"de gaulle", "De Gaulle"},
        {"j.r. ewing", "J.R. Ewing"},
        {"anne  marie", "Anne  Marie"},
        {"x mc", "X Mc"},
        {"a", "A"},
        {"", ""},
        {"\x81" "ber \x84" "rger", "\x81" "ber \x84" "rger"},   // CP437 letters are not touched
    };
    for (const Case& c : cases) {
        Buf d(c.in);
        EXPECT_EQ(CapitalizeName(d.b), d.b);
        EXPECT_STREQ(d.b, c.want) << c.in;
    }
}

}  // namespace
