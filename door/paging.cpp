// Door kit: line breaks with paging, and the more / press-Enter prompts.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/line_input.h"
#include "door/video/local_video.h"

namespace {

constexpr int kMoreRecord = 196;    // "More?" question
constexpr int kWaitRecord = 418;    // press Enter to continue
constexpr int kMoreHelp = 1;        // help number: records 340..343

// Splits an answer into upper-cased tokens: a run of spaces counts as one
// separator, every space or ";" separates, a trailing separator is dropped.
// Never touches the script engine's word splitter, so a pause inside another
// prompt leaves that prompt's stacked answers alone.
std::vector<std::string> SplitAnswer(const char* answer) {
    std::vector<std::string> tokens(1);
    for (const char* p = answer; *p; ++p) {
        if (*p == ' ' && p > answer && p[-1] == ' ') continue;
        if (*p == ' ' || *p == ';') tokens.emplace_back();
        else tokens.back() += char(std::toupper(static_cast<unsigned char>(*p)));
    }
    if (tokens.size() > 1 && tokens.back().empty()) tokens.pop_back();
    return tokens;
}

}  // namespace

void NewLine() {
    PrintText("\r\n");
    CheckOutputKeys();
    if (door.outputAborted) return;
    if (door.pagingOn) {
        ++door.lineCount;
        if (door.lineCount > door.pageLength) MorePrompt(MoreKind::More);
    }
    StartTimer(kTimerInactivity, door.inactivityTicks);
}

void MorePrompt(MoreKind kind) {
    if (!door.outputEnabled) return;
    if (!door.stopAllowed) kind = MoreKind::Wait;
    uint8_t saved = GetAttribute();
    char answer[kMaxLine + 2] = "";
    if (kind == MoreKind::Wait) {
        PromptRecord(answer, kWaitRecord, 1, kInLowerCase | kInEraseAfter, 0, kEmptySet);
        EraseBack(LocalCursor().col);
    } else {
        uint16_t flags = kInLowerCase | kInStacked | kInEraseAfter;
        if (door.autoMore) flags |= kInAutoContinue;
        PromptRecord(answer, kMoreRecord, 3, flags, kMoreHelp, kMoreAnswerSet);
        std::vector<std::string> tokens = SplitAnswer(answer);
        auto ns = std::find(tokens.begin(), tokens.end(), "NS");
        bool nonStop = ns != tokens.end();
        if (nonStop) tokens.erase(ns);
        SetPaging(nonStop ? 1 : 0);
        if (!tokens.empty() && (tokens[0] == "N" || tokens[0] == "NO")) door.outputAborted = true;
    }
    SetColour(saved);
}
