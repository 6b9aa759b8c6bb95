// Data and file statements: record layouts (FORMAT).
#include "statements/data/formats.h"

#include <cstring>

#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/interpreter.h"
#include "engine/statements.h"
#include "util/strings.h"

FormatTable formatTable;

const Format* FindFormat(const char* name) {
    for (int16_t i = 0; i < formatTable.count; ++i)
        if (formatTable.formats[i].name == name) return &formatTable.formats[i];
    return nullptr;
}

Field* FormatField(const std::string& name) { return FindField(name.c_str()); }

void ResetFormats() {
    for (Format& f : formatTable.formats) f = Format{};
    formatTable.count = 0;
}

namespace {

bool IsFormatLine() { return StrIEqual(args.word, "FORMAT"); }

std::string UpperName(const char* word) {
    std::string s(word, strnlen(word, kFieldNameLookup));
    UpperCase(s.data());
    return s;
}

}  // namespace

// The name, the key fields on the same line, then one line per field up to
// a line whose first word is FORMAT. A script that ends inside the block
// ends the run as at its end.
int16_t FormatStatement(int16_t) {
    if (formatTable.count >= kFormatMax) ScriptError("Too many FORMATS defined.");
    ReadWord();
    std::string name = args.word;
    if (FindFormat(name.c_str())) {
        // The earlier definition stays; its block is passed over.
        for (;;) {
            if (!NextStatementLine()) return 0;
            if (IsFormatLine()) return 1;
        }
    }
    Format f;
    f.name = name;
    // More than ten key fields: the ones after the tenth are checked but not kept.
    while (ReadWord() > 0) {
        if (!FindField(args.word)) FieldNotDefined(args.word);
        if (int(f.keyFields.size()) < kFormatKeyMax) f.keyFields.push_back(UpperName(args.word));
    }
    for (;;) {
        if (!NextStatementLine()) return 0;
        if (IsFormatLine()) break;
        if (!args.word[0]) ScriptError("A FIELD NAME must be included.");
        if (!FindField(args.word)) FieldNotDefined(args.word);
        f.fields.push_back(UpperName(args.word));
    }
    formatTable.formats[formatTable.count++] = std::move(f);
    return 1;
}
