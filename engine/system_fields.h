// Script engine: the 44 system @-fields.
// Fixed names that read the state of the call, the caller's user record and
// the engine; 16 of them can be set.
#pragma once
#include <cstdint>

constexpr int kSystemFieldCount = 44;

// ORDER: a name's position is its number; the value and set switches rely on it.
extern const char* const kSystemFieldNames[kSystemFieldCount];

bool InitSystemFields();                 // builds the name dictionary; false without memory
// Number of the system field of that name (upper-cased, 80 characters), -1.
int SystemFieldIndex(const char* name);
// Appends the value of field n to dest (destSize bytes in all).
void SystemFieldValue(int n, char* dest, int destSize);
// Sets field n from text; a field that is not settable is left unchanged.
void SetSystemField(int n, const char* text);
void ResetSystemFields();
