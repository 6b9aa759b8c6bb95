// Fuzz target: the dBASE III data and index reader. The input is a .DBF file,
// then (after the separator line "\n--8<--\n") its .NDX file. Both are
// opened, every record read, the index walked both ways and checked, a key
// looked up, one record put through the index and the index rebuilt.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "statements/data/dbase_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ResetAll();
    dbOptions.lockWaitMs = 50;
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t cut = all.find("\n--8<--\n");
    std::string dbf = all.substr(0, cut), ndx = cut == std::string::npos ? "" : all.substr(cut + 8);
    fuzz::WriteScratchFile("FUZZ.DBF", reinterpret_cast<const uint8_t*>(dbf.data()), dbf.size());
    if (cut != std::string::npos)
        fuzz::WriteScratchFile("FUZZ.NDX", reinterpret_cast<const uint8_t*>(ndx.data()), ndx.size());
    fuzz::RunGuarded([&] {
        int16_t d = DbOpenData("FUZZ");
        if (d < 0) return;
        int32_t count = DbRecordCount(d);
        for (int32_t r = 1; r <= count && r <= 2000; r++) DbReadRecord(d, r);
        int16_t x = cut == std::string::npos ? -1 : DbOpenIndex("FUZZ", d);
        if (x >= 0) {
            char key[kDbKeyMax + 2] = {};
            int steps = 0;
            for (int32_t r = DbFirst(x, key); r >= 0 && steps < 2000; r = DbNext(x, key)) steps++;
            steps = 0;
            for (int32_t r = DbLast(x, key); r >= 0 && steps < 2000; r = DbPrev(x, key)) steps++;
            DbCheckIndex(x);
            std::memset(key, 0, sizeof key);
            std::strcpy(key, "M");
            DbSeek(x, key);
            DbFetch(x, DbStep::AtOrAfter, key);
            std::strcpy(key, "FUZZ");
            DbPut(x, key);
            DbRemove(x, key);
            DbReindex(x);
            DbCheckIndex(x);
            DbCloseIndex(x);
        }
        DbCloseData(d);
    });
    return 0;
}
