// The dBASE library on 100,000 records with a 28-byte key, as the LUN
// statements use it: WRITE of new keys in random order (append with the
// index), READ by random key, and a READN walk in key order. Each runs with
// the node locks on and again with them off, so the cost of the locks shows
// on its own. Files in a scratch directory under /tmp.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "statements/data/dbase_files.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kKey = 28;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Figures {
    double appends, lookups, walk;   // records per second
    double openMs;                   // OPEN of the full pair, its tree walked
};

Figures Run(const std::string& dir, bool locks, const std::vector<std::string>& keys) {
    ResetDbase();
    dbOptions.locking = locks;
    std::string base = dir + "/BENCH";
    DbFieldDef fields[3] = {{"KEY", 'C', kKey, 0}, {"NAME", 'C', 30, 0}, {"SCORE", 'N', 8, 0}};
    if (DbCreateData(base.c_str(), 3, fields) != 0 || DbCreateIndex(base.c_str(), kKey, 'C', 0, "UPPER(KEY)") != 0) {
        std::fprintf(stderr, "create: %s\n", dbError.text);
        std::exit(1);
    }
    int16_t data = DbOpenData(base.c_str());
    int16_t ix = DbOpenIndex(base.c_str(), data);
    const DbTableInfo* t = DbTable(data);
    Figures f{};

    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i) {
        memset(t->record, ' ', t->recordLength);
        memcpy(t->record + 1, keys[size_t(i)].data(), kKey);
        std::snprintf(reinterpret_cast<char*>(t->record + 1 + kKey), 31, "name of record %-15d", i);
        t->record[1 + kKey + 30] = ' ';
        if (DbPut(ix, keys[size_t(i)].c_str()) <= 0) {
            std::fprintf(stderr, "write: %s\n", dbError.text);
            std::exit(1);
        }
    }
    f.appends = kRecords / Seconds(start);

    std::mt19937 rng(7);
    char key[kKey + 1];
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRecords; ++i) {
        memcpy(key, keys[rng() % kRecords].c_str(), kKey + 1);
        if (DbFetch(ix, DbStep::AtOrAfter, key) <= 0 || dbError.code != kDbOk) std::exit(1);
    }
    f.lookups = kRecords / Seconds(start);

    // READN: the entry after the last key read, from the first.
    start = std::chrono::steady_clock::now();
    int n = 0;
    for (int32_t r = DbFetch(ix, DbStep::First, key); r > 0; r = DbFetch(ix, DbStep::After, key)) ++n;
    f.walk = n / Seconds(start);
    if (n != kRecords || DbCheckIndex(ix) != kRecords) {
        std::fprintf(stderr, "walk saw %d records: %s\n", n, dbError.text);
        std::exit(1);
    }
    DbCloseIndex(ix);
    DbCloseData(data);
    start = std::chrono::steady_clock::now();
    data = DbOpenData(base.c_str());
    if (DbOpenIndex(base.c_str(), data) < 0) std::exit(1);
    f.openMs = Seconds(start) * 1000;
    ResetDbase();
    return f;
}

}  // namespace

int main() {
    pc::ResetMachine();
    char tmpl[] = "/tmp/tv_bench_dbaseXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string dir = tmpl;
    std::vector<int> order(kRecords);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    std::vector<std::string> keys;
    for (int v : order) {
        char k[kKey + 1];
        std::snprintf(k, sizeof k, "CUSTOMER %019d", v * 7 + 3);
        keys.push_back(k);
    }
    Figures on = Run(dir, true, keys);
    Figures off = Run(dir, false, keys);
    auto us = [](double perSecond) { return 1e6 / perSecond; };
    std::printf("dbase_files: %d records, %d-byte key, node locks on\n", kRecords, kKey);
    std::printf("  appends (WRITE, new keys in random order): %9.0f /s   without locks %9.0f /s   locks %.2f us each\n",
                on.appends, off.appends, us(on.appends) - us(off.appends));
    std::printf("  lookups (READ by random key):              %9.0f /s   without locks %9.0f /s   locks %.2f us each\n",
                on.lookups, off.lookups, us(on.lookups) - us(off.lookups));
    std::printf("  ordered reads (READN walk):                %9.0f /s   without locks %9.0f /s   locks %.2f us each\n",
                on.walk, off.walk, us(on.walk) - us(off.walk));
    std::printf("  OPEN of the full pair (its tree walked):   %9.1f ms\n", on.openMs);
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
