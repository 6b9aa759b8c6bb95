// Script engine: SWITCH, the loops, GOTO, GOSUB and RETURN.
// Every block is found again by scanning (engine/block_search.h); only the
// GOSUB stack keeps state between lines.
#pragma once
#include <cstdint>

constexpr int kGosubEntries = 17;   // 16 slots accept 17 pushes

struct ControlFlow {
    uint32_t gosubOwner[kGosubEntries + 1];   // serial of the script each GOSUB entry was made in
};

extern ControlFlow controlFlow;

// Puts the cursor on the label line that GOTO name would find, so that the
// line after it runs next; "'%s' Label not found." when there is none.
void GotoLabel(const char* name);
void ResetControlFlow();
