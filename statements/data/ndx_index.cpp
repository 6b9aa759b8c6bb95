// Data and file statements: dBASE III index files (.NDX), a B-tree of
// 512-byte pages. Page 0 is the header; a node page holds a key count and
// entries of (left child, record number, key). Leaves have left child 0;
// an interior page has n keys, each the largest key of its left subtree,
// and one more entry holding only the rightmost child. Keys are compared
// bytewise over the key length, blank-filled.
//
// Deleting never merges pages: a page left empty is taken out of its parent
// and stays unused in the file (pages may lie in any order); DbReindex, and
// the rebuild after a crash, write the tree compact again.
#include <algorithm>
#include <cstring>

#include "statements/data/dbase_internal.h"
#include "util/numbers.h"

namespace {

constexpr int kMaxDepth = 32;
constexpr int kScratchBytes = 1024;   // a page holding one entry too many while it splits

// ---- page bytes ------------------------------------------------------------

uint32_t Count(const uint8_t* p) { return GetLe32(p); }
uint8_t* Entry(const DbIndexFile& x, uint8_t* p, uint32_t i) { return p + 4 + size_t(i) * x.entrySize; }
const uint8_t* Entry(const DbIndexFile& x, const uint8_t* p, uint32_t i) { return p + 4 + size_t(i) * x.entrySize; }
uint32_t Left(const DbIndexFile& x, const uint8_t* p, uint32_t i) { return GetLe32(Entry(x, p, i)); }
uint32_t Recno(const DbIndexFile& x, const uint8_t* p, uint32_t i) { return GetLe32(Entry(x, p, i) + 4); }
const uint8_t* Key(const DbIndexFile& x, const uint8_t* p, uint32_t i) { return Entry(x, p, i) + 8; }
bool IsLeaf(const DbIndexFile& x, const uint8_t* p) { return Left(x, p, 0) == 0; }
int Compare(const DbIndexFile& x, const uint8_t* a, const uint8_t* b) { return memcmp(a, b, x.keyLength); }

void SetEntry(const DbIndexFile& x, uint8_t* p, uint32_t i, uint32_t left, uint32_t recno, const uint8_t* key) {
    uint8_t* e = Entry(x, p, i);
    memset(e, 0, x.entrySize);
    PutLe32(e, left);
    PutLe32(e + 4, recno);
    if (key) memcpy(e + 8, key, x.keyLength);
}

// Zeroes everything after the entries in use (and the pointer slot of an interior page).
void CleanTail(const DbIndexFile& x, uint8_t* p, bool interior) {
    size_t used = 4 + size_t(Count(p)) * x.entrySize + (interior ? 4 : 0);
    if (interior) memset(Entry(x, p, Count(p)) + 4, 0, x.entrySize - 4);
    if (used < size_t(kDbPageBytes)) memset(p + used, 0, kDbPageBytes - used);
}

void MakeKey(const DbIndexFile& x, const char* text, uint8_t* key) {
    size_t n = strnlen(text, x.keyLength);
    memset(key, ' ', x.keyLength);
    memcpy(key, text, n);
}

// ---- header and page cache -----------------------------------------------

int Damaged(DbIndexFile& x, const char* what) { return DbDamaged(x.damageLogged, x.host, what); }

// The cache covers the pages the file holds: a header that claims more (a
// damaged or cut file) costs no memory for them, and reading one of them is
// a short page as it would be from the file.
void ClearCache(DbIndexFile& x) {
    int64_t size = HostSize(x.fd);
    uint64_t held = size > 0 ? uint64_t(size) / kDbPageBytes : 0;
    x.cached.assign(x.pages, 0);
    x.cache.resize(size_t(std::min<uint64_t>(x.pages, held)) * kDbPageBytes);
}

// Root, page count and update counter, read again under a lock.
bool ReadHeader(DbIndexFile& x) {
    uint8_t h[12];
    if (!ReadAt(x.fd, 0, h, 12)) return Damaged(x, "short header") == 0;
    uint32_t root = GetLe32(h), pages = GetLe32(h + 4), counter = GetLe32(h + 8);
    if (pages < 2 || pages > 0x7FFFFF || root == 0 || root >= pages) return Damaged(x, "root or page count") == 0;
    if (root != x.root || pages != x.pages || counter != x.counter || x.cached.size() != pages) {
        x.root = root;
        x.pages = pages;
        x.counter = counter;
        ClearCache(x);
    }
    return true;
}

// Page n (1..pages-1) from the cache or the file; null when damaged.
const uint8_t* GetPage(DbIndexFile& x, uint32_t n) {
    if (n == 0 || n >= x.pages) {
        Damaged(x, "page number out of range");
        return nullptr;
    }
    if ((size_t(n) + 1) * kDbPageBytes > x.cache.size()) {
        Damaged(x, "short page");
        return nullptr;
    }
    uint8_t* p = &x.cache[size_t(n) * kDbPageBytes];
    if (!x.cached[n]) {
        if (!ReadAt(x.fd, uint64_t(n) * kDbPageBytes, p, kDbPageBytes)) {
            Damaged(x, "short page");
            return nullptr;
        }
        if (Count(p) > x.keysPerPage) {
            Damaged(x, "key count out of range");
            return nullptr;
        }
        // Keys are text: a NUL in one would end it early for every caller.
        for (uint32_t i = 0; i < Count(p); ++i)
            if (memchr(Key(x, p, i), 0, x.keyLength)) {
                Damaged(x, "key with a NUL byte");
                return nullptr;
            }
        x.cached[n] = 1;
    }
    return p;
}

bool PutPage(DbIndexFile& x, uint32_t n, const uint8_t* data) {
    if (n >= x.pages) {
        x.pages = n + 1;
        x.cached.resize(x.pages, 0);
    }
    if (x.cache.size() < (size_t(n) + 1) * kDbPageBytes) x.cache.resize((size_t(n) + 1) * kDbPageBytes);
    if (!WriteAt(x.fd, uint64_t(n) * kDbPageBytes, data, kDbPageBytes)) return false;
    memcpy(&x.cache[size_t(n) * kDbPageBytes], data, kDbPageBytes);
    x.cached[n] = 1;
    return true;
}

// An odd counter marks an update under way; the header with the new root and
// page count goes last, with the counter even again.
bool BeginUpdate(DbIndexFile& x) {
    if (x.readOnly) return DbFail(kDbIoError, "read-only index") == 0;
    x.counter += (x.counter & 1) ? 2 : 1;
    uint8_t c[4];
    PutLe32(c, x.counter);
    return WriteAt(x.fd, 8, c, 4);
}

bool EndUpdate(DbIndexFile& x) {
    x.counter += 1;
    uint8_t h[12];
    PutLe32(h, x.root);
    PutLe32(h + 4, x.pages);
    PutLe32(h + 8, x.counter);
    return WriteAt(x.fd, 0, h, 12);
}

// ---- searches ------------------------------------------------------------

struct Found {
    uint32_t recno;
    const uint8_t* key;
};

struct Walk {
    DbIndexFile& x;
    int visits;      // pages left to look at before the tree is taken for a loop
    bool bad;
};

bool Budget(Walk& w, int depth) {
    if (depth > kMaxDepth || --w.visits < 0) {
        Damaged(w.x, "loop of pages");
        w.bad = true;
        return false;
    }
    return true;
}

// The first entry above key (strict) or at or above it; key null: the first entry.
bool FirstFrom(Walk& w, uint32_t page, const uint8_t* key, bool strict, int depth, Found& out) {
    if (!Budget(w, depth)) return false;
    const uint8_t* p = GetPage(w.x, page);
    if (!p) return !(w.bad = true);
    uint32_t n = Count(p);
    auto passes = [&](uint32_t i) {
        if (!key) return true;
        int c = Compare(w.x, Key(w.x, p, i), key);
        return strict ? c > 0 : c >= 0;
    };
    uint32_t i = 0;
    while (i < n && !passes(i)) ++i;
    if (IsLeaf(w.x, p)) {
        if (i == n) return false;
        out = {Recno(w.x, p, i), Key(w.x, p, i)};
        return true;
    }
    for (; i <= n; ++i) {
        uint32_t child = Left(w.x, p, i);
        if (FirstFrom(w, child, key, strict, depth + 1, out)) return true;
        if (w.bad) return false;
        p = GetPage(w.x, page);   // the cache may have grown meanwhile
        if (!p) return !(w.bad = true);
    }
    return false;
}

// The last entry below key; key null: the last entry.
bool LastBefore(Walk& w, uint32_t page, const uint8_t* key, int depth, Found& out) {
    if (!Budget(w, depth)) return false;
    const uint8_t* p = GetPage(w.x, page);
    if (!p) return !(w.bad = true);
    uint32_t n = Count(p);
    uint32_t i = 0;
    if (!key) i = n;
    else
        while (i < n && Compare(w.x, Key(w.x, p, i), key) < 0) ++i;
    if (IsLeaf(w.x, p)) {
        if (i == 0) return false;
        out = {Recno(w.x, p, i - 1), Key(w.x, p, i - 1)};
        return true;
    }
    for (int64_t c = i; c >= 0; --c) {
        uint32_t child = Left(w.x, p, uint32_t(c));
        if (LastBefore(w, child, key, depth + 1, out)) return true;
        if (w.bad) return false;
        p = GetPage(w.x, page);
        if (!p) return !(w.bad = true);
    }
    return false;
}

Walk NewWalk(DbIndexFile& x) { return Walk{x, int(std::min<uint32_t>(x.pages, 0x7FFFFF)) + 64, false}; }

// -1 damaged, 0 none, 1 found (copied out).
int Find(DbIndexFile& x, DbStep step, const uint8_t* key, uint32_t& recno, uint8_t* keyOut) {
    Walk w = NewWalk(x);
    Found f{};
    bool got;
    switch (step) {
    case DbStep::First: got = FirstFrom(w, x.root, nullptr, false, 0, f); break;
    case DbStep::Last: got = LastBefore(w, x.root, nullptr, 0, f); break;
    case DbStep::AtOrAfter: got = FirstFrom(w, x.root, key, false, 0, f); break;
    case DbStep::After: got = FirstFrom(w, x.root, key, true, 0, f); break;
    default: got = LastBefore(w, x.root, key, 0, f); break;
    }
    if (w.bad) return -1;
    if (!got) return 0;
    recno = f.recno;
    memcpy(keyOut, f.key, x.keyLength);
    return 1;
}

// ---- changes -------------------------------------------------------------

struct Step {
    uint32_t page;
    uint32_t index;   // child taken
};

// Path from the root to the leaf where key belongs; false when damaged.
bool Descend(DbIndexFile& x, const uint8_t* key, std::vector<Step>& path, uint32_t& leaf) {
    path.clear();
    uint32_t page = x.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return Damaged(x, "loop of pages") == 0;
        const uint8_t* p = GetPage(x, page);
        if (!p) return false;
        if (IsLeaf(x, p)) break;
        uint32_t n = Count(p), i = 0;
        while (i < n && Compare(x, Key(x, p, i), key) < 0) ++i;
        path.push_back({page, i});
        page = Left(x, p, i);
        for (const Step& s : path)
            if (s.page == page) return Damaged(x, "loop of pages") == 0;
    }
    leaf = page;
    return true;
}

// Inserts an entry at i into a scratch copy of a page (n + 1 entry slots move).
void InsertAt(const DbIndexFile& x, uint8_t* big, uint32_t i, uint32_t left, uint32_t recno, const uint8_t* key) {
    uint32_t n = Count(big);
    memmove(Entry(x, big, i + 1), Entry(x, big, i), size_t(n + 1 - i) * x.entrySize);
    SetEntry(x, big, i, left, recno, key);
    PutLe32(big, n + 1);
}

bool Insert(DbIndexFile& x, const uint8_t* key, uint32_t recno) {
    std::vector<Step> path;
    uint32_t page;
    if (!Descend(x, key, path, page)) return false;
    uint8_t big[kScratchBytes] = {};
    memcpy(big, GetPage(x, page), kDbPageBytes);
    uint32_t n = Count(big), pos = 0;
    while (pos < n && Compare(x, Key(x, big, pos), key) < 0) ++pos;
    if (pos < n && Compare(x, Key(x, big, pos), key) == 0) return DbFail(kDbDuplicate, "key exists") == 0;
    InsertAt(x, big, pos, 0, recno, key);
    bool interior = false;
    for (size_t level = path.size();; --level) {
        n = Count(big);
        if (n <= x.keysPerPage) {
            CleanTail(x, big, interior);
            return PutPage(x, page, big);
        }
        // Split: the low half stays on this page, the high half goes to a new one.
        uint8_t left[kDbPageBytes] = {}, right[kDbPageBytes] = {};
        uint32_t h = n / 2;
        uint8_t sep[kDbKeyMax];
        uint32_t newPage = x.pages;
        if (!interior) {
            memcpy(left + 4, big + 4, size_t(h) * x.entrySize);
            PutLe32(left, h);
            memcpy(right + 4, Entry(x, big, h), size_t(n - h) * x.entrySize);
            PutLe32(right, n - h);
            memcpy(sep, Key(x, big, h - 1), x.keyLength);
        } else {
            // Keys 0..h-1 with children 0..h stay; key h goes up; the rest moves.
            memcpy(left + 4, big + 4, size_t(h + 1) * x.entrySize);
            PutLe32(left, h);
            memcpy(sep, Key(x, big, h), x.keyLength);
            memcpy(right + 4, Entry(x, big, h + 1), size_t(n - h) * x.entrySize);
            PutLe32(right, n - h - 1);
        }
        CleanTail(x, left, interior);
        CleanTail(x, right, interior);
        if (!PutPage(x, newPage, right) || !PutPage(x, page, left)) return false;
        if (level == 0) {
            uint8_t root[kDbPageBytes] = {};
            PutLe32(root, 1);
            SetEntry(x, root, 0, page, 0, sep);
            PutLe32(Entry(x, root, 1), newPage);
            uint32_t rootPage = x.pages;
            if (!PutPage(x, rootPage, root)) return false;
            x.root = rootPage;
            return true;
        }
        const Step& up = path[level - 1];
        page = up.page;
        memset(big, 0, sizeof big);
        memcpy(big, GetPage(x, page), kDbPageBytes);
        InsertAt(x, big, up.index, Left(x, big, up.index), 0, sep);
        PutLe32(Entry(x, big, up.index + 1), newPage);
        interior = true;
    }
}

// The largest key under path[level]'s child changed: fix the separators above.
bool FixMax(DbIndexFile& x, const std::vector<Step>& path, int level, const uint8_t* newMax) {
    for (int l = level; l >= 0; --l) {
        const Step& step = path[size_t(l)];
        uint8_t p[kDbPageBytes];
        const uint8_t* cur = GetPage(x, step.page);
        if (!cur) return false;
        memcpy(p, cur, kDbPageBytes);
        if (step.index < Count(p)) {
            memcpy(Entry(x, p, step.index) + 8, newMax, x.keyLength);
            return PutPage(x, step.page, p);
        }
    }
    return true;
}

// Takes the child at path[level] out of its page (the child has become empty).
bool RemoveChild(DbIndexFile& x, const std::vector<Step>& path, int level) {
    const Step& step = path[size_t(level)];
    uint8_t p[kDbPageBytes];
    const uint8_t* cur = GetPage(x, step.page);
    if (!cur) return false;
    memcpy(p, cur, kDbPageBytes);
    uint32_t n = Count(p), i = step.index;
    if (n == 0 || i > n) return Damaged(x, "interior page without keys") == 0;
    if (i < n) {
        memmove(Entry(x, p, i), Entry(x, p, i + 1), size_t(n - i) * x.entrySize);
        PutLe32(p, n - 1);
        CleanTail(x, p, true);
        if (!PutPage(x, step.page, p)) return false;
    } else {
        uint8_t newMax[kDbKeyMax];
        memcpy(newMax, Key(x, p, n - 1), x.keyLength);
        SetEntry(x, p, n - 1, Left(x, p, n - 1), 0, nullptr);
        PutLe32(p, n - 1);
        CleanTail(x, p, true);
        if (!PutPage(x, step.page, p)) return false;
        if (!FixMax(x, path, level - 1, newMax)) return false;
    }
    if (n - 1 > 0) return true;
    // One child left: it takes this page's place.
    uint32_t only = Left(x, p, 0);
    if (level == 0) {
        x.root = only;
        return true;
    }
    const Step& up = path[size_t(level) - 1];
    uint8_t gp[kDbPageBytes];
    const uint8_t* g = GetPage(x, up.page);
    if (!g) return false;
    memcpy(gp, g, kDbPageBytes);
    PutLe32(Entry(x, gp, up.index), only);
    return PutPage(x, up.page, gp);
}

// Removes the entry with key (and recno when it is not 0).
bool Remove(DbIndexFile& x, const uint8_t* key, uint32_t recno) {
    std::vector<Step> path;
    uint32_t page;
    if (!Descend(x, key, path, page)) return false;
    uint8_t p[kDbPageBytes];
    memcpy(p, GetPage(x, page), kDbPageBytes);
    uint32_t n = Count(p), pos = 0;
    while (pos < n && Compare(x, Key(x, p, pos), key) < 0) ++pos;
    if (pos == n || Compare(x, Key(x, p, pos), key) != 0 || (recno && Recno(x, p, pos) != recno))
        return DbFail(kDbNoEntry, "no such key") == 0;
    memmove(Entry(x, p, pos), Entry(x, p, pos + 1), size_t(n - 1 - pos) * x.entrySize);
    PutLe32(p, n - 1);
    CleanTail(x, p, false);
    if (n - 1 == 0 && !path.empty()) return RemoveChild(x, path, int(path.size()) - 1);
    if (!PutPage(x, page, p)) return false;
    if (pos == n - 1 && n - 1 > 0) return FixMax(x, path, int(path.size()) - 1, Key(x, p, n - 2));
    return true;
}

// ---- rebuilding from the data file ---------------------------------------

struct Term {
    int field;       // index in the data file's field list
    bool upper;
};

// The key expression as field references: NAME, UPPER(NAME), STR(NAME),
// UPPER(STR(NAME)), joined by "+". False when it names other things or its
// pieces do not add up to the key length.
bool ParseExpression(const DbIndexFile& x, const DbTableFile& t, std::vector<Term>& terms) {
    std::string e;
    for (const char* c = x.expression; *c; ++c)
        if (*c != ' ') e += char(toupper(static_cast<unsigned char>(*c)));
    size_t at = 0;
    int total = 0;
    while (at <= e.size()) {
        size_t plus = e.find('+', at);
        std::string term = e.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        Term tm{-1, false};
        auto strip = [&](const char* fn) {
            size_t len = strlen(fn);
            if (term.size() > len + 1 && term.compare(0, len, fn) == 0 && term[len] == '(' && term.back() == ')') {
                term = term.substr(len + 1, term.size() - len - 2);
                return true;
            }
            return false;
        };
        if (strip("UPPER")) tm.upper = true;
        strip("STR");
        for (int i = 0; i < t.fieldCount; ++i)
            if (term == t.fields[i].name) tm.field = i;
        if (tm.field < 0) return false;
        total += t.fields[tm.field].width;
        terms.push_back(tm);
        if (plus == std::string::npos) break;
        at = plus + 1;
    }
    return total == x.keyLength;
}

struct Pending {
    std::string key;
    uint32_t recno;
};

// Writes a compact tree of the sorted entries from page 1 on.
bool WriteTree(DbIndexFile& x, const std::vector<Pending>& entries) {
    x.pages = 1;
    x.cached.assign(1, 0);
    x.cache.assign(kDbPageBytes, 0);
    struct Child {
        uint32_t page;
        std::string max;
    };
    std::vector<Child> level;
    uint8_t p[kDbPageBytes];
    size_t at = 0;
    do {
        memset(p, 0, sizeof p);
        uint32_t n = 0;
        while (n < x.keysPerPage && at < entries.size()) {
            const Pending& e = entries[at++];
            SetEntry(x, p, n++, 0, e.recno, reinterpret_cast<const uint8_t*>(e.key.data()));
        }
        PutLe32(p, n);
        uint32_t page = x.pages;
        if (!PutPage(x, page, p)) return false;
        level.push_back({page, n ? entries[at - 1].key : std::string()});
    } while (at < entries.size());
    while (level.size() > 1) {
        std::vector<Child> up;
        size_t per = size_t(x.keysPerPage) + 1;
        for (size_t i = 0; i < level.size();) {
            size_t take = std::min(per, level.size() - i);
            // Never leave a page with a single child at the end.
            if (level.size() - i - take == 1) take -= 1;
            memset(p, 0, sizeof p);
            for (size_t j = 0; j + 1 < take; ++j)
                SetEntry(x, p, uint32_t(j), level[i + j].page, 0,
                         reinterpret_cast<const uint8_t*>(level[i + j].max.data()));
            PutLe32(Entry(x, p, uint32_t(take - 1)), level[i + take - 1].page);
            PutLe32(p, uint32_t(take - 1));
            uint32_t page = x.pages;
            if (!PutPage(x, page, p)) return false;
            up.push_back({page, level[i + take - 1].max});
            i += take;
        }
        level.swap(up);
    }
    x.root = level[0].page;
    return true;
}

// Under both exclusive locks.
bool Rebuild(DbIndexFile& x, DbTableFile& t) {
    std::vector<Term> terms;
    if (!ParseExpression(x, t, terms)) return DbFail(kDbDamaged, "key expression %.40s", x.expression) == 0;
    if (x.readOnly) return DbFail(kDbIoError, "read-only index") == 0;
    if (!RefreshTable(t)) return false;
    if (!BeginUpdate(x)) return false;
    std::vector<Pending> entries;
    const uint32_t chunk = std::max<uint32_t>(1, 65536u / t.recordLength);
    std::vector<uint8_t> buf(size_t(chunk) * t.recordLength);
    for (uint32_t first = 1; first <= t.count; first += chunk) {
        uint32_t n = std::min(chunk, t.count - first + 1);
        if (!ReadAt(t.fd, t.headerLength + uint64_t(first - 1) * t.recordLength, buf.data(),
                    size_t(n) * t.recordLength))
            return Damaged(x, "data file short") == 0;
        for (uint32_t r = 0; r < n; ++r) {
            const uint8_t* rec = &buf[size_t(r) * t.recordLength];
            if (rec[0] == '*') continue;
            std::string key;
            for (const Term& tm : terms) {
                const DbField& f = t.fields[tm.field];
                std::string piece(reinterpret_cast<const char*>(rec + f.offset), f.width);
                // A NUL ends a field's text as a script reads it: blanks follow.
                size_t nul = piece.find('\0');
                if (nul != std::string::npos) piece.replace(nul, std::string::npos, piece.size() - nul, ' ');
                if (tm.upper) DbUpperKey(piece.data(), int(piece.size()));
                key += piece;
            }
            entries.push_back({key, first + r});
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Pending& a, const Pending& b) { return a.key < b.key; });
    // One entry a key, the first record written with it (a unique index).
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Pending& a, const Pending& b) { return a.key == b.key; }),
                  entries.end());
    if (!WriteTree(x, entries) || !HostTruncate(x.fd, uint64_t(x.pages) * kDbPageBytes)) return false;
    return EndUpdate(x);
}

// ---- locks ---------------------------------------------------------------

void Unlock(DbIndexFile& x, DbTableFile* t) {
    UnlockByte(x.fd, 0);
    if (t) UnlockByte(t->fd, 0);
}

void LogRebuilt(DbIndexFile& x, const char* why) {
    DbNotice("%s %s, rebuilt", x.host.substr(x.host.rfind('/') + 1).c_str(), why);
}

// Both exclusive locks (DBF, then NDX), with the headers fresh; an update
// that a crashed node left half done is repaired first.
bool LockForChange(DbIndexFile& x, DbTableFile& t) {
    if (x.readOnly || t.readOnly) return DbFail(kDbIoError, "read-only file") == 0;
    if (!LockByte(t.fd, 0, true, t.host)) return false;
    if (!RefreshTable(t) || !LockByte(x.fd, 0, true, x.host)) {
        UnlockByte(t.fd, 0);
        return false;
    }
    if (!ReadHeader(x)) {
        Unlock(x, &t);
        return false;
    }
    if (x.counter & 1) {
        if (!Rebuild(x, t)) {
            Unlock(x, &t);
            return false;
        }
        LogRebuilt(x, "left unfinished");
    }
    return true;
}

// The shared index lock for a search, the header fresh.
bool LockForRead(DbIndexFile& x, DbTableFile& t) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!LockByte(x.fd, 0, false, x.host)) return false;
        if (!ReadHeader(x)) {
            UnlockByte(x.fd, 0);
            return false;
        }
        if (!(x.counter & 1)) return true;
        UnlockByte(x.fd, 0);
        if (x.readOnly || t.readOnly) return Damaged(x, "update left unfinished") == 0;
        if (!LockForChange(x, t)) return false;   // rebuilds it
        Unlock(x, &t);
    }
    return DbFail(kDbBusy, "index keeps changing") == 0;
}

// Checks a subtree; the largest key is left in maxOut (null for an empty leaf).
struct Check {
    DbIndexFile& x;
    uint32_t count;                    // records in the data file
    std::vector<uint8_t> seen;
    int leafDepth = -1;
    int32_t entries = 0;
    std::vector<uint8_t> last;         // the last key in order so far
    bool haveLast = false;
};

bool CheckFail(Check& c, const char* what, uint32_t page) {
    DbFail(kDbDamaged, "page %u: %s", page, what);
    (void)c;
    return false;
}

bool CheckPage(Check& c, uint32_t page, int depth, const uint8_t*& maxOut, bool isRoot) {
    DbIndexFile& x = c.x;
    if (depth > kMaxDepth) return CheckFail(c, "too deep", page);
    if (page == 0 || page >= x.pages) return CheckFail(c, "page number out of range", page);
    if (c.seen[page]) return CheckFail(c, "page reached twice", page);
    c.seen[page] = 1;
    const uint8_t* p = GetPage(x, page);
    if (!p) return false;
    uint32_t n = Count(p);
    if (IsLeaf(x, p)) {
        if (c.leafDepth < 0) c.leafDepth = depth;
        if (c.leafDepth != depth) return CheckFail(c, "leaves at different depths", page);
        if (n == 0 && !isRoot) return CheckFail(c, "empty leaf", page);
        maxOut = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            if (Left(x, p, i) != 0) return CheckFail(c, "child pointer in a leaf", page);
            uint32_t r = Recno(x, p, i);
            if (r == 0 || r > c.count) return CheckFail(c, "record number out of range", page);
            if (c.haveLast && memcmp(c.last.data(), Key(x, p, i), x.keyLength) >= 0)
                return CheckFail(c, "keys out of order", page);
            memcpy(c.last.data(), Key(x, p, i), x.keyLength);
            c.haveLast = true;
            maxOut = Key(x, p, i);
            ++c.entries;
        }
        return true;
    }
    if (n == 0) return CheckFail(c, "interior page without keys", page);
    for (uint32_t i = 0; i <= n; ++i) {
        const uint8_t* childMax = nullptr;
        uint32_t child = Left(x, p, i);
        if (child == 0) return CheckFail(c, "missing child", page);
        if (!CheckPage(c, child, depth + 1, childMax, false)) return false;
        p = GetPage(x, page);
        if (!p) return false;
        if (!childMax) return CheckFail(c, "empty subtree", page);
        if (i < n && (Recno(x, p, i) != 0 || memcmp(childMax, Key(x, p, i), x.keyLength) != 0))
            return CheckFail(c, "separator is not the largest key on its left", page);
        maxOut = childMax;
    }
    return true;
}

int32_t CheckLocked(DbIndexFile& x, DbTableFile& t) {
    Check c{x, t.count, std::vector<uint8_t>(x.pages, 0), -1, 0, {}, false};
    c.last.assign(x.keyLength, 0);
    const uint8_t* max = nullptr;
    if (!CheckPage(c, x.root, 0, max, true)) return -1;
    return c.entries;
}

uint16_t EntrySizeFor(int keyLength) { return uint16_t((keyLength + 8 + 3) / 4 * 4); }

// The key itself, looked for under a lock already held: 1 with its record
// number when it is there, 0 when it is not, -1 when the tree is damaged.
int FindExact(DbIndexFile& x, const uint8_t* key, uint32_t& recno) {
    uint8_t got[kDbKeyMax];
    int r = Find(x, DbStep::AtOrAfter, key, recno, got);
    if (r <= 0) return r;
    return memcmp(got, key, x.keyLength) == 0 ? 1 : 0;
}

}  // namespace

// ---- the interface ---------------------------------------------------------

int DbCreateIndex(const char* name, int keyLength, char keyType, int flag, const char* expression) {
    if (keyLength < 1 || keyLength > kDbKeyMax || keyType != 'C')
        return DbFail(kDbBadArgument, "key length %d", keyLength);
    size_t exprLen = strlen(expression);
    if (exprLen == 0 || exprLen > size_t(kDbExpressionMax)) return DbFail(kDbBadArgument, "key expression");
    uint16_t entry = EntrySizeFor(keyLength);
    uint8_t file[2 * kDbPageBytes] = {};
    PutLe32(file, 1);                       // root: the empty leaf on page 1
    PutLe32(file + 4, 2);
    PutLe16(file + 12, uint16_t(keyLength));
    PutLe16(file + 14, uint16_t(504 / entry));
    PutLe16(file + 16, 0);
    PutLe32(file + 18, entry);
    file[23] = flag == 0 ? 1 : 0;
    memcpy(file + 24, expression, exprLen);
    std::string host;
    bool readOnly;
    int fd = HostOpen(name, ".NDX", true, host, readOnly);
    if (fd < 0) return -1;
    bool ok = LockByte(fd, 0, true, host);
    if (ok) {
        ok = HostTruncate(fd, 0) && WriteAt(fd, 0, file, sizeof file);
        UnlockByte(fd, 0);
        if (!ok && dbError.code != kDbIoError) DbFail(kDbIoError, "cannot write %s", name);
    }
    HostClose(fd);
    return ok ? 0 : -1;
}

int16_t DbOpenIndex(const char* name, int16_t data) {
    DbTableFile* t = TableOf(data);
    if (!t) return int16_t(DbFail(kDbBadArgument, "data file not open"));
    int16_t h = 0;
    while (h < kDbIndexHandles && dbIndexes[h].open) ++h;
    if (h == kDbIndexHandles) return int16_t(DbFail(kDbNoFile, "too many index files"));
    DbIndexFile& x = dbIndexes[h];
    x = DbIndexFile{};
    x.fd = HostOpen(name, ".NDX", false, x.host, x.readOnly);
    if (x.fd < 0) return -1;
    x.data = data;
    auto fail = [&x]() -> int16_t {
        HostClose(x.fd);
        x = DbIndexFile{};
        return -1;
    };
    uint8_t h0[kDbPageBytes];
    if (!ReadAt(x.fd, 0, h0, kDbPageBytes)) return Damaged(x, "short header"), fail();
    x.keyLength = GetLe16(h0 + 12);
    x.keysPerPage = GetLe16(h0 + 14);
    uint32_t entry = GetLe32(h0 + 18);
    x.unique = h0[23];
    if (x.keyLength < 1 || x.keyLength > kDbKeyMax) return Damaged(x, "key length out of range"), fail();
    if (GetLe16(h0 + 16) != 0) return Damaged(x, "numeric keys"), fail();
    if (entry < uint32_t(x.keyLength) + 8 || entry > 256 || x.keysPerPage < 2 ||
        4 + uint32_t(x.keysPerPage) * entry + 4 > uint32_t(kDbPageBytes))
        return Damaged(x, "entry size or keys per page"), fail();
    x.entrySize = uint16_t(entry);
    size_t e = 0;
    while (e < size_t(kDbExpressionMax) && h0[24 + e]) {
        x.expression[e] = char(h0[24 + e]);
        ++e;
    }
    x.expression[e] = 0;
    x.open = true;
    if (!LockForRead(x, *t)) return fail();
    int64_t size = HostSize(x.fd);
    bool sound = size >= int64_t(x.pages) * kDbPageBytes;
    if (sound) {
        // One log line in the end: rebuilt, or why it cannot be used.
        x.damageLogged = true;
        RefreshTable(*t);
        sound = CheckLocked(x, *t) >= 0;
        x.damageLogged = false;
    }
    UnlockByte(x.fd, 0);
    if (!sound) {
        char why[96];
        snprintf(why, sizeof why, "%s", size < int64_t(x.pages) * kDbPageBytes ? "index shorter than its pages"
                                                                                  : dbError.text);
        if (!LockForChange(x, *t)) return fail();
        bool ok = Rebuild(x, *t);
        Unlock(x, t);
        if (!ok) {
            Damaged(x, why);
            return fail();
        }
        LogRebuilt(x, "inconsistent");
    }
    return h;
}

void DbCloseIndex(int16_t index) {
    DbIndexFile* x = IndexOf(index);
    if (!x) return;
    HostClose(x->fd);
    *x = DbIndexFile{};
}

int DbKeyLength(int16_t index) {
    DbIndexFile* x = IndexOf(index);
    return x ? x->keyLength : -1;
}

namespace {

// An open index and the table it indexes; null, the error set, when the
// index is not open.
DbTableFile* IndexedTable(int16_t index, DbIndexFile*& x) {
    x = IndexOf(index);
    DbTableFile* t = x ? TableOf(x->data) : nullptr;
    if (!t) DbFail(kDbBadArgument, "index not open");
    return t;
}

// The start of a change by key: the index and its table, key made into k,
// both locked for the change; null, the error set, when one of them fails.
DbTableFile* BeginKeyChange(int16_t index, const char* key, DbIndexFile*& x, uint8_t* k) {
    DbTableFile* t = IndexedTable(index, x);
    if (!t) return nullptr;
    MakeKey(*x, key, k);
    return LockForChange(*x, *t) ? t : nullptr;
}

// A search under the shared index lock, with the record read or without it.
int32_t Search(int16_t index, DbStep step, char* key, bool withRecord) {
    DbIndexFile* x = nullptr;
    DbTableFile* t = IndexedTable(index, x);
    if (!t) return -1;
    uint8_t want[kDbKeyMax], got[kDbKeyMax];
    MakeKey(*x, key, want);
    if (!LockForRead(*x, *t)) return -1;
    uint32_t recno = 0;
    int r = Find(*x, step, want, recno, got);
    bool ok = r > 0;
    if (ok && withRecord) ok = ReadRecordLocked(*t, int32_t(recno));
    else if (ok && (recno == 0 || recno > 0x7FFFFFFF)) ok = Damaged(*x, "record number out of range") == 0;
    UnlockByte(x->fd, 0);
    if (r == 0) return DbFail(kDbNoEntry, "no entry");
    if (!ok) return -1;
    memcpy(key, got, x->keyLength);
    key[x->keyLength] = 0;
    dbError.code = kDbOk;
    if (step == DbStep::AtOrAfter && memcmp(want, got, x->keyLength) != 0) dbError.code = kDbInexact;
    return int32_t(recno);
}

}  // namespace

int32_t DbSeek(int16_t index, char* key) { return Search(index, DbStep::AtOrAfter, key, false); }
int32_t DbFirst(int16_t index, char* key) { return Search(index, DbStep::First, key, false); }
int32_t DbLast(int16_t index, char* key) { return Search(index, DbStep::Last, key, false); }
int32_t DbNext(int16_t index, char* key) { return Search(index, DbStep::After, key, false); }
int32_t DbPrev(int16_t index, char* key) { return Search(index, DbStep::Before, key, false); }
int32_t DbFetch(int16_t index, DbStep step, char* key) { return Search(index, step, key, true); }

int DbAddKey(int16_t index, const char* key, int32_t recno) {
    if (recno < 1) return DbFail(kDbBadArgument, "index not open");
    DbIndexFile* x = nullptr;
    uint8_t k[kDbKeyMax];
    DbTableFile* t = BeginKeyChange(index, key, x, k);
    if (!t) return -1;
    bool ok = BeginUpdate(*x) && Insert(*x, k, uint32_t(recno));
    // A duplicate changed nothing; any other failure leaves the counter odd for a rebuild.
    if (ok || dbError.code == kDbDuplicate) EndUpdate(*x);
    Unlock(*x, t);
    return ok ? 0 : -1;
}

int DbDeleteKey(int16_t index, const char* key, int32_t recno) {
    DbIndexFile* x = nullptr;
    uint8_t k[kDbKeyMax];
    DbTableFile* t = BeginKeyChange(index, key, x, k);
    if (!t) return -1;
    bool ok = BeginUpdate(*x) && Remove(*x, k, uint32_t(recno > 0 ? recno : 0));
    if (ok || dbError.code == kDbNoEntry) EndUpdate(*x);
    Unlock(*x, t);
    return ok ? 0 : -1;
}

int32_t DbPut(int16_t index, const char* key) {
    DbIndexFile* x = nullptr;
    uint8_t k[kDbKeyMax];
    DbTableFile* t = BeginKeyChange(index, key, x, k);
    if (!t) return -1;
    uint32_t recno = 0;
    int found = FindExact(*x, k, recno);
    int32_t result = -1;
    t->record[0] = ' ';
    if (found == 1) {
        if (WriteRecordLocked(*t, int32_t(recno))) result = int32_t(recno);
    } else if (found == 0 && BeginUpdate(*x)) {
        // The record first, then its count, then its key.
        int32_t added = AppendLocked(*t);
        if (added > 0 && Insert(*x, k, uint32_t(added)) && EndUpdate(*x)) result = added;
    }
    Unlock(*x, t);
    return result;
}

int DbRemove(int16_t index, const char* key) {
    DbIndexFile* x = nullptr;
    uint8_t k[kDbKeyMax];
    DbTableFile* t = BeginKeyChange(index, key, x, k);
    if (!t) return -1;
    uint32_t recno = 0;
    int found = FindExact(*x, k, recno);
    int result = -1;
    if (found == 0) {
        DbFail(kDbNoEntry, "no such key");
    } else if (found == 1 && BeginUpdate(*x)) {
        // The key goes first: a crash between leaves a live record that the rebuild indexes again.
        if (Remove(*x, k, recno) && MarkDeletedLocked(*t, int32_t(recno)) && EndUpdate(*x)) result = 0;
    }
    Unlock(*x, t);
    return result;
}

int DbReindex(int16_t index) {
    DbIndexFile* x = nullptr;
    DbTableFile* t = IndexedTable(index, x);
    if (!t) return -1;
    if (!LockForChange(*x, *t)) return -1;
    bool ok = Rebuild(*x, *t);
    Unlock(*x, t);
    return ok ? 0 : -1;
}

int32_t DbCheckIndex(int16_t index) {
    DbIndexFile* x = nullptr;
    DbTableFile* t = IndexedTable(index, x);
    if (!t) return -1;
    if (!LockForRead(*x, *t)) return -1;
    int32_t n = RefreshTable(*t) ? CheckLocked(*x, *t) : -1;
    UnlockByte(x->fd, 0);
    return n;
}

void ResetDbase() {
    for (int16_t i = 0; i < kDbIndexHandles; ++i) DbCloseIndex(i);
    for (int16_t i = 0; i < kDbDataHandles; ++i) DbCloseData(i);
    dbError = {};
    dbOptions = {3000, true};
}
