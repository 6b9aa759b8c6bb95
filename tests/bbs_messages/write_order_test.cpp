// The message base writer in process, with INT 21h watched: which bytes it
// writes in which order, and that the base's lock is held around all of
// them. A door stopped between any two writes leaves block 1 describing
// only whole messages, because block 1 is written last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu.h"
#include "statements/bbs/message_base.h"
#include "tests/bbs_messages/board_bytes.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "util/dos_file.h"

namespace {

struct Event {
    char what;            // 'R' read, 'W' write, 'L' lock, 'U' unlock
    std::string file;     // the name its handle was opened under
    int32_t at;
    uint32_t length;
};
std::vector<Event> events;
pc::Vector dosService = nullptr;

void Recorder(pc::Regs& r) {
    if ((r.ah() == 0x3F || r.ah() == 0x40) && r.cx > 0) {
        pc::Regs q;
        q.ax = 0x4201;   // where the write goes: the current position
        q.bx = r.bx;
        q.cx = q.dx = 0;
        dosService(q);
        events.push_back({r.ah() == 0x3F ? 'R' : 'W', HandleName(int16_t(r.bx)), int32_t((uint32_t(q.dx) << 16) | q.ax), r.cx});
    } else if (r.ah() == 0x5C) {
        events.push_back({r.al() ? 'U' : 'L', HandleName(int16_t(r.bx)), int32_t((uint32_t(r.cx) << 16) | r.dx),
                          (uint32_t(r.si) << 16) | r.di});
    }
    dosService(r);
}

class WriteOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvtest::ResetDoorBasics();
        ResetFileLayer();
        ASSERT_TRUE(dir_.Make("tv_order_", false));
        events.clear();
        dosService = pc::GetVector(0x21);
        pc::SetVector(0x21, Recorder);
    }
    void TearDown() override {
        pc::SetVector(0x21, dosService);
        dir_.Remove();
    }
    tvtest::ScratchDir dir_;
};

TEST_F(WriteOrderTest, BlockOneReadUnderTheLockAndWrittenLast) {
    std::string base = dir_.path() + "/BASE", index = base + ".NDX";
    tvtest::WriteBytes(base, bbs::Base(7, 3, 5, 10));
    tvtest::WriteBytes(index, bbs::Index(5));
    MessagePost post{};
    post.status = ' ';
    std::snprintf(post.to, sizeof post.to, "SYSOP");
    std::snprintf(post.from, sizeof post.from, "JOHN");
    std::snprintf(post.subject, sizeof post.subject, "Order");
    std::snprintf(post.date, sizeof post.date, "01-15-93");
    std::snprintf(post.time, sizeof post.time, "09:05");
    for (int i = 0; i < 3; ++i) AddMessageLine(post, std::string(78, char('a' + i)).c_str());
    AddMessageTag(post);
    PostResult result;
    ASSERT_EQ(PostMessage(base.c_str(), post, 1000, result), 0) << result.error;
    EXPECT_EQ(result.number, 8);
    EXPECT_EQ(result.headerBlock, 11);

    const std::vector<Event> want = {
        {'L', base, 16, 6},
        {'R', base, 0, 128},              // block 1, read again once the lock is held
        {'W', base, 10 * 128, 4 * 128},   // header (count 1) and its three text blocks
        {'W', index, (8 - 3) * 4, 4},     // the index entry
        {'W', base, 10 * 128 + 9, 1},     // the header's block count
        {'W', base, 0, 128},              // block 1
        {'U', base, 16, 6},
    };
    ASSERT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].what, want[i].what);
        EXPECT_EQ(events[i].file, want[i].file);
        EXPECT_EQ(events[i].at, want[i].at);
        EXPECT_EQ(events[i].length, want[i].length);
    }
    // What the writes left: the final count, the new numbers, the entry.
    bbs::Bytes after = tvtest::ReadBytes(base);
    EXPECT_EQ(uint8_t(after[10 * 128 + 9]), 4);
    EXPECT_EQ(bbs::MbfAt(after, 0), 8);
    EXPECT_EQ(bbs::MbfAt(after, 8), 6);
    EXPECT_EQ(bbs::MbfAt(tvtest::ReadBytes(index), 20), 11);
}

}  // namespace
