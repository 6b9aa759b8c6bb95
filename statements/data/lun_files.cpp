// Data and file statements: LUNs on dBASE files.
// File trouble is never a script error: it shows in @TV_STAT@ ("*ERR*",
// "*EOF*", "*KNF*"), and the library writes a caller-log line for damaged
// files, locks held too long and rebuilt indexes.
//
// Choices: a format whose fields do not match the file's pairs them by
// position (extra fields on either side are passed over); field names longer
// than 10 characters are cut for CREATE, and formats of more than 128 fields
// or fields wider than 254 characters make CREATE fail. Keys may be as long
// as the index allows (100 characters); records as long as 1024.
#include "statements/data/lun_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/statements.h"
#include "platform/cpu.h"
#include "statements/data/dbase_files.h"
#include "statements/data/formats.h"
#include "util/strings.h"

LunState lunState = {{}, {}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, false};

namespace {

enum class LunUse : uint8_t { Open, MustBeOpen, Close };

// The LUN check: "*OK*" first (not for CLOSE), then the LUN number.
int16_t ReadLun(LunUse use) {
    if (use != LunUse::Close) SetStatusWord(kStatOk);
    int16_t lun = ReadNumber();
    if (lun < 0 || lun >= kLunCount) ScriptError("Invalid LUN.");
    if (use == LunUse::MustBeOpen && lunState.lun[lun] < 0) ScriptError("LUN not open.");
    return lun;
}

const Format& ReadFormat() {
    ReadValue();
    const Format* f = FindFormat(args.value);
    if (!f) ScriptError("'%s' Format not defined.", args.value);
    return *f;
}

ReadingPosition& PositionOf(int16_t lun) { return lunState.positions[lunState.lun[lun]]; }
LunOpenFile& FileOf(int16_t lun) { return lunState.files[PositionOf(lun).file]; }

// The key of a format: each key field's value blank-filled or cut to its
// length, joined, upper case.
std::string FormatKey(const Format& f) {
    std::string key;
    for (const std::string& name : f.keyFields) {
        Field* field = FormatField(name);
        if (!field) continue;
        std::string piece(field->value, strnlen(field->value, size_t(field->length)));
        piece.resize(size_t(field->length), ' ');
        key += piece;
    }
    DbUpperKey(key.data(), int(key.size()));
    return key;
}

bool IsBlank(const std::string& key) { return key.find_first_not_of(' ') == std::string::npos; }

// The key as the index holds it: blank-filled or cut to its length.
std::string IndexKey(const LunOpenFile& file, const std::string& key) {
    std::string k = key.substr(0, file.keyLength);
    k.resize(file.keyLength, ' ');
    return k;
}

void RecordToFormat(const LunOpenFile& file, const Format& f) {
    const DbTableInfo* t = DbTable(file.data);
    for (size_t i = 0; i < f.fields.size() && int(i) < t->fieldCount; ++i) {
        Field* field = FormatField(f.fields[i]);
        if (!field) continue;
        int from = t->fields[i].offset;
        int n = std::min<int>(field->length, t->recordLength - from);
        memcpy(field->value, t->record + from, size_t(n));
        field->value[n] = 0;
    }
}

void FormatToRecord(const LunOpenFile& file, const Format& f) {
    const DbTableInfo* t = DbTable(file.data);
    memset(t->record, ' ', t->recordLength);
    for (size_t i = 0; i < f.fields.size() && int(i) < t->fieldCount; ++i) {
        Field* field = FormatField(f.fields[i]);
        if (!field) continue;
        size_t n = std::min<size_t>(strlen(field->value), t->fields[i].width);
        memcpy(t->record + t->fields[i].offset, field->value, n);
    }
}

// OPEN's steps on a name; "*ERR*" and the LUN unchanged (not open) on failure.
void OpenOnLun(int16_t lun, const std::string& name) {
    if (!lunState.closeAtExit) {
        pc::AtExit(CloseAllLuns);
        lunState.closeAtExit = true;
    }
    int16_t slot = -1;
    for (int16_t i = 0; i < kOpenFilesMax; ++i)
        if (lunState.files[i].used && lunState.files[i].name == name) slot = i;
    int16_t pos = 0;
    while (pos < kReadingPositionsMax && lunState.positions[pos].used) ++pos;
    auto fail = [lun] {
        lunState.lun[lun] = -1;
        SetStatusWord(kStatErr);
    };
    if (pos == kReadingPositionsMax) return fail();
    if (slot < 0) {
        slot = 0;
        while (slot < kOpenFilesMax && lunState.files[slot].used) ++slot;
        if (slot == kOpenFilesMax || name.size() > size_t(kLunNameMax)) return fail();
        int16_t data = DbOpenData(name.c_str());
        if (data < 0) return fail();
        const DbTableInfo* t = DbTable(data);
        int16_t index = t->recordLength - 1 <= kLunRecordMax ? DbOpenIndex(name.c_str(), data) : -1;
        if (index < 0) {
            DbCloseData(data);
            return fail();
        }
        lunState.files[slot] = {true, name, data, index, 0, uint16_t(t->recordLength - 1),
                                uint16_t(DbKeyLength(index))};
    }
    lunState.files[slot].openCount++;
    lunState.positions[pos] = {true, slot, std::string()};
    // A LUN that was open is replaced; its earlier reading position stays taken.
    lunState.lun[lun] = pos;
}

void DropPosition(int16_t lun) {
    ReadingPosition& p = PositionOf(lun);
    LunOpenFile& file = lunState.files[p.file];
    if (--file.openCount <= 0) {
        DbCloseIndex(file.index);
        DbCloseData(file.data);
        file = LunOpenFile{};
    }
    p = ReadingPosition{};
    lunState.lun[lun] = -1;
}

enum class ReadKind : uint8_t { ByKey, First, Last, Next, Prev };

int16_t ReadRecord(ReadKind kind) {
    int16_t lun = ReadLun(LunUse::MustBeOpen);
    const Format& f = ReadFormat();
    ReadingPosition& p = PositionOf(lun);
    LunOpenFile& file = FileOf(lun);
    std::vector<char> key(size_t(file.keyLength) + 1, 0);
    auto load = [&](const std::string& k) { memcpy(key.data(), k.data(), std::min(k.size(), key.size() - 1)); };
    int32_t recno = -1;
    const char* none = kStatEof;
    if (kind == ReadKind::ByKey) {
        std::string k = FormatKey(f);
        if (!IsBlank(k)) {
            p.lastKey = IndexKey(file, k);
            load(p.lastKey);
            recno = DbFetch(file.index, DbStep::AtOrAfter, key.data());
            if (recno > 0 && dbError.code == kDbInexact) recno = -1;
            none = kStatKnf;
        } else {
            kind = ReadKind::Next;
        }
    }
    if (kind == ReadKind::First || kind == ReadKind::Last) {
        recno = DbFetch(file.index, kind == ReadKind::First ? DbStep::First : DbStep::Last, key.data());
    } else if (kind == ReadKind::Next || kind == ReadKind::Prev) {
        // The entry after (before) the last key when it is still there,
        // otherwise the one at or after it; a fresh LUN starts at the first.
        // For READN both cases are the first entry above the last key.
        if (p.lastKey.empty()) {
            recno = DbFetch(file.index, DbStep::First, key.data());
        } else if (kind == ReadKind::Next) {
            load(p.lastKey);
            recno = DbFetch(file.index, DbStep::After, key.data());
        } else {
            load(p.lastKey);
            recno = DbFetch(file.index, DbStep::AtOrAfter, key.data());
            if (recno > 0 && dbError.code != kDbInexact) {
                load(p.lastKey);
                recno = DbFetch(file.index, DbStep::Before, key.data());
            }
        }
    }
    if (recno <= 0) {
        // No entry there, or a file that cannot be read: nothing read.
        SetStatusWord(none);
        return 1;
    }
    RecordToFormat(file, f);
    p.lastKey.assign(key.data(), file.keyLength);
    return 1;
}

}  // namespace

int16_t OpenStatement(int16_t) {
    int16_t lun = ReadLun(LunUse::Open);
    ReadLineText();
    OpenOnLun(lun, args.lineText);
    return 1;
}

int16_t CreateStatement(int16_t) {
    int16_t lun = ReadLun(LunUse::Open);
    const Format& f = ReadFormat();
    ReadLineText();
    std::string name = args.lineText;
    std::vector<DbFieldDef> fieldDefs;
    bool ok = !f.fields.empty() && f.fields.size() <= size_t(kDbFieldsMax);
    for (const std::string& n : f.fields) {
        Field* field = FormatField(n);
        if (!field || field->length < 1 || field->length > 254) {
            ok = false;
            break;
        }
        DbFieldDef s{};
        CopyBounded(s.name, field->name, kDbFieldNameMax + 1);
        UpperCase(s.name);
        s.type = field->type == 'N' ? 'N' : 'C';
        s.width = uint8_t(field->length);
        s.decimals = uint8_t(field->type == 'N' ? field->precision : 0);
        fieldDefs.push_back(s);
    }
    int keyLength = 0;
    std::string expression;
    for (const std::string& n : f.keyFields) {
        Field* field = FormatField(n);
        if (!field) continue;
        keyLength += field->length;
        if (!expression.empty()) expression += "+";
        expression += field->type == 'N' ? "UPPER(STR(" + n + "))" : "UPPER(" + n + ")";
    }
    UpperCase(expression.data());
    if (!ok || DbCreateData(name.c_str(), int(fieldDefs.size()), fieldDefs.data()) != 0 ||
        DbCreateIndex(name.c_str(), keyLength, 'C', 0, expression.c_str()) != 0) {
        SetStatusWord(kStatErr);
        return 1;
    }
    OpenOnLun(lun, name);
    return 1;
}

int16_t CloseStatement(int16_t) {
    int16_t lun = ReadLun(LunUse::Close);
    if (lunState.lun[lun] >= 0) DropPosition(lun);
    return 1;
}

int16_t ReadStatement(int16_t) { return ReadRecord(ReadKind::ByKey); }
int16_t ReadfStatement(int16_t) { return ReadRecord(ReadKind::First); }
int16_t ReadlStatement(int16_t) { return ReadRecord(ReadKind::Last); }
int16_t ReadnStatement(int16_t) { return ReadRecord(ReadKind::Next); }
int16_t ReadpStatement(int16_t) { return ReadRecord(ReadKind::Prev); }

int16_t WriteStatement(int16_t) {
    int16_t lun = ReadLun(LunUse::MustBeOpen);
    const Format& f = ReadFormat();
    ReadingPosition& p = PositionOf(lun);
    LunOpenFile& file = FileOf(lun);
    std::string k = FormatKey(f);
    if (IsBlank(k)) return 1;
    k = IndexKey(file, k);
    FormatToRecord(file, f);
    if (DbPut(file.index, k.c_str()) <= 0) {
        SetStatusWord(kStatErr);
        return 1;
    }
    p.lastKey = k;
    return 1;
}

int16_t DeleteStatement(int16_t) {
    int16_t lun = ReadLun(LunUse::MustBeOpen);
    ReadValue();
    std::string text = args.value;
    if (text.empty()) return 1;
    ReadingPosition& p = PositionOf(lun);
    LunOpenFile& file = FileOf(lun);
    // Exactly as stored: a key of another length is no key of this index.
    if (text.size() != file.keyLength || DbRemove(file.index, text.c_str()) != 0) {
        SetStatusWord(kStatKnf);
        return 1;
    }
    p.lastKey = text;
    return 1;
}

void CloseAllLuns() {
    for (LunOpenFile& f : lunState.files) {
        if (!f.used) continue;
        DbCloseIndex(f.index);
        DbCloseData(f.data);
        f = LunOpenFile{};
    }
    for (ReadingPosition& p : lunState.positions) p = ReadingPosition{};
    for (int16_t& l : lunState.lun) l = -1;
}

void ResetLuns() {
    CloseAllLuns();
    lunState.closeAtExit = false;
    ResetDbase();
}
