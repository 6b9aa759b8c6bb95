// The word splitter: the script engine's descriptor, cut words, NextWord.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/tokens.h"

namespace {

struct Tok {
    std::string text;
    int16_t kind;
    bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << '{' << '"' << t.text << "\" " << t.kind << '}';
}

// Splits line with the script descriptor until the empty token, which is
// included once; a second empty call must give the same.
std::vector<Tok> Split(const char* line, int max = 255) {
    ResetTokens();
    SetTokenSource(line, &kScriptDelims);
    std::vector<Tok> out;
    char buf[300];
    for (int guard = 0; guard < 50; ++guard) {
        int n = NextToken(buf, max);
        EXPECT_EQ(size_t(n), std::string(buf).size());
        out.push_back({buf, TokenKind()});
        if (TokenKind() == kTokenNone) break;
    }
    return out;
}

constexpr int16_t P = kTokenPlain, Q = kTokenQuoted, N = kTokenNone;

TEST(WordSplitter, ScriptDescriptor) {
    struct Case { const char* line; std::vector<Tok> want; };
    const Case cases[] = {
        {"  \"a b\" c;d", {{"a b", Q}, {"c;d", P}, {"", N}}},
        {"x ; y", {{"x", P}, {"", N}}},
        {"", {{"", N}}},
        {" \t ", {{"", N}}},
        {";all comment", {{"", N}}},
        {"PROMPT \"Name?\" NAME", {{"PROMPT", P}, {"Name?", Q}, {"NAME", P}, {"", N}}},
        // a plain word swallows the quote that follows it
        {"AB\"CD\"", {{"AB", P}, {"CD", P}, {"", N}}},
        {"AB\"CD\" EF", {{"AB", P}, {"CD", P}, {"EF", P}, {"", N}}},
        {"'it\"s' x", {{"it\"s", Q}, {"x", P}, {"", N}}},   // the other quote is text
        {"\"open to the end", {{"open to the end", Q}, {"", N}}},
        {"\"\" x", {{"", Q}, {"x", P}, {"", N}}},            // empty quoted token is still a token
        {"a\tb c", {{"a\tb", P}, {"c", P}, {"", N}}},         // tab inside a word
        {"\ta", {{"a", P}, {"", N}}},                          // tab skipped before a word
        {"\"semi;colon\" ;x", {{"semi;colon", Q}, {"", N}}},
        {"a  b", {{"a", P}, {"b", P}, {"", N}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.want) << '"' << c.line << '"';
}

TEST(WordSplitter, EmptyResultRepeatsAtTheEndCharacter) {
    const char* line = "x ; y";
    ResetTokens();
    SetTokenSource(line, &kScriptDelims);
    char buf[16];
    NextToken(buf, 15);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(NextToken(buf, 15), 0);
        EXPECT_EQ(TokenKind(), kTokenNone);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(tokenSource.pos, line + 2);   // stays on the ";"
    }
}

TEST(WordSplitter, WordsCutAtMax) {
    struct Case { const char* line; int max; std::vector<Tok> want; };
    const Case cases[] = {
        {"abcdef", 3, {{"abc", P}, {"def", P}, {"", N}}},
        {"abcdefg", 3, {{"abc", P}, {"def", P}, {"g", P}, {"", N}}},
        {"abc def", 3, {{"abc", P}, {"def", P}, {"", N}}},
        // a quoted token that exactly fills max still ends at its quote
        {"\"abc\" d", 3, {{"abc", Q}, {"d", P}, {"", N}}},
        {"abc\"de\"", 3, {{"abc", P}, {"de", P}, {"", N}}},
        // a longer quoted text is cut; the rest is read as a plain word
        {"\"abcde\"", 3, {{"abc", Q}, {"de", P}, {"", N}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.line, c.max), c.want) << c.line << " max " << c.max;

    std::string longWord(300, 'w');
    std::vector<Tok> got = Split(longWord.c_str());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (Tok{std::string(255, 'w'), P}));
    EXPECT_EQ(got[1], (Tok{std::string(45, 'w'), P}));
}

TEST(WordSplitter, NullArgumentsKeepTheCurrentSource) {
    static const TokenDelims kCommas = {",", " ", '#'};
    ResetTokens();
    char buf[32];
    EXPECT_EQ(NextToken(buf, 31), 0);   // no line yet
    EXPECT_EQ(TokenKind(), kTokenNone);

    SetTokenSource("a,b c, # d", &kCommas);
    NextToken(buf, 31);
    EXPECT_STREQ(buf, "a");
    SetTokenSource(nullptr, nullptr);   // keeps position and descriptor
    NextToken(buf, 31);
    EXPECT_STREQ(buf, "b c");           // space is skipped before, not a stop
    EXPECT_EQ(NextToken(buf, 31), 0);   // '#' where a token would start ends it
    EXPECT_EQ(tokenSource.pos, strchr(tokenSource.pos, '#'));

    SetTokenSource("x,y", nullptr);     // new line, same descriptor
    NextToken(buf, 31);
    EXPECT_STREQ(buf, "x");
    SetTokenSource(nullptr, &kScriptDelims);   // same line, new descriptor
    NextToken(buf, 31);
    EXPECT_STREQ(buf, "y");
}

TEST(WordSplitter, NextWordTakesEndCharacterThenStopSet) {
    const char* delims = "; \t\"'";   // as the document printer uses it
    char buf[40];
    struct Step { const char* line; const char* want; int16_t kind; };
    const Step steps[] = {
        {"{pagesize} 66 ;comment", "{pagesize}", P},
        {nullptr, "66", P},
        {nullptr, "", N},
        {"  'quoted ; text'", "quoted ; text", Q},
        {nullptr, "", N},
        {"a\tb", "a", P},   // tab is a stop character here
        {nullptr, "b", P},
    };
    ResetTokens();
    for (const Step& s : steps) {
        int n = NextWord(s.line, buf, delims, 32);
        EXPECT_STREQ(buf, s.want);
        EXPECT_EQ(n, int(std::string(s.want).size()));
        EXPECT_EQ(TokenKind(), s.kind) << s.want;
    }
    // another end character: '#' starts the comment, ';' is text
    EXPECT_EQ(NextWord("x;y #z", buf, "# ", 32), 3);
    EXPECT_STREQ(buf, "x;y");
    EXPECT_EQ(NextWord(nullptr, buf, "# ", 32), 0);
    EXPECT_EQ(TokenKind(), kTokenNone);
}

}  // namespace
