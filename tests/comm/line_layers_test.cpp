// Telnet negotiation, the UTF-8 layer and the descriptor-backed lines.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/settings.h"
#include "platform/telnet.h"
#include "tests/support/child_process.h"

namespace {

using namespace pc::telnet;

// Tests what lies between the door and a real connection: the telnet codec, the wrappers that add
// telnet or turn CP437 into UTF-8, lines over descriptors, and OpenLine, which builds a line from
// a setting. Wrappers are put on a loopback line, so a test writes above and takes the raw bytes
// below, or pushes raw bytes and reads them above. The descriptor tests hold the far end of a real
// socket, pipe or terminal; there small writes wait until Flush. Settings come from the
// environment and are loaded again after each change. Bytes builds strings that may contain NUL
// and FFh.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += char(c);
    return s;
}

TEST(Telnet, OfferAtConnect) {
    pc::TelnetCodec codec;
    // Four commands of three bytes each: the door will echo, suppress go-ahead and send binary,
    // and asks the client to send binary too.
    EXPECT_EQ(codec.Offer(), Bytes({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kWill, kBinary,
                                    kIac, kDo, kBinary}));
}

TEST(Telnet, DecodeTable) {
    struct Case { const char* what; std::string in, data, reply; };
    // Each row gives the raw input, the text left for the door and the answer owed to the client.
    // For example IAC DO 24 'x' leaves "x" and answers IAC WONT 24, since option 24 was never
    // offered.
    const Case cases[] = {
        {"plain text", "hello", "hello", ""},
        {"IAC IAC is FFh", Bytes({'a', kIac, kIac, 'b'}), Bytes({'a', 0xFF, 'b'}), ""},
        {"answers to our offer are not answered",
         Bytes({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kDo, kBinary, kIac, kWill, kBinary}), "", ""},
        {"other DO gets WONT", Bytes({kIac, kDo, 24, 'x'}), "x", Bytes({kIac, kWont, 24})},
        {"other WILL gets DONT", Bytes({kIac, kWill, 31}), "", Bytes({kIac, kDont, 31})},
        {"client WILL ECHO refused", Bytes({kIac, kWill, kEcho}), "", Bytes({kIac, kDont, kEcho})},
        {"refusal of our offer needs no answer", Bytes({kIac, kDont, kEcho}), "", ""},
        {"subnegotiation skipped", Bytes({'a', kIac, kSb, 24, 0, 'V', 'T', kIac, kSe, 'b'}), "ab", ""},
        {"IAC IAC inside SB stays inside", Bytes({kIac, kSb, 1, kIac, kIac, 2, kIac, kSe, 'c'}), "c", ""},
        {"GA and NOP skipped", Bytes({'a', kIac, 249, kIac, 241, 'b'}), "ab", ""},
        {"CR NUL is CR", Bytes({'o', 'k', '\r', 0, 'n'}), "ok\rn", ""},
        {"CR LF is CR", "yes\r\nno", "yes\rno", ""},
        {"LF alone stays", "a\nb", "a\nb", ""},
    };
    for (const Case& c : cases) {
        pc::TelnetCodec codec;
        // The codec must have made its offer first, so that DO ECHO counts as an answer to it.
        // Answering an answer could keep both sides replying to each other for ever.
        codec.Offer();
        std::string data, reply;
        codec.Decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), data, reply);
        EXPECT_EQ(data, c.data) << c.what;
        EXPECT_EQ(reply, c.reply) << c.what;
    }
}

TEST(Telnet, SequencesSplitAcrossReads) {
    pc::TelnetCodec codec;
    codec.Offer();
    // Fed one byte at a time, so every command is cut at each possible place and the codec has to
    // remember where it was. IAC IAC becomes one FFh, CR NUL one CR, and DO 24 is refused once,
    // after its third byte.
    std::string in = Bytes({'a', kIac, kDo, 24, kIac, kIac, '\r', 0, 'z'});
    std::string data, reply;
    for (char c : in) {
        uint8_t b = uint8_t(c);
        codec.Decode(&b, 1, data, reply);
    }
    EXPECT_EQ(data, Bytes({'a', 0xFF, '\r', 'z'}));
    EXPECT_EQ(reply, Bytes({kIac, kWont, 24}));
}

TEST(Telnet, EncodeDoublesFFAndPadsBareCrUntilBinary) {
    pc::TelnetCodec codec;
    codec.Offer();
    // FFh is doubled because a single one starts a command. CR LF passes unchanged, but the CR
    // before 'b' gets a NUL, as plain telnet requires of a CR without LF.
    std::string in = Bytes({'a', 0xFF, '\r', '\n', '\r', 'b'});
    std::string out;
    codec.Encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
    EXPECT_EQ(out, Bytes({'a', 0xFF, 0xFF, '\r', '\n', '\r', 0, 'b'}));
    // The client's DO BINARY ends the NUL padding. FFh is still doubled, because commands remain
    // possible in binary mode.
    std::string data, reply, ack = Bytes({kIac, kDo, kBinary});
    codec.Decode(reinterpret_cast<const uint8_t*>(ack.data()), ack.size(), data, reply);
    out.clear();
    codec.Encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
    EXPECT_EQ(out, Bytes({'a', 0xFF, 0xFF, '\r', '\n', '\r', 'b'}));
}

// The UART hands the line one byte at a time: CR and LF in separate writes
// are still CR LF, and only a CR that no LF follows gets its NUL.
TEST(Telnet, LayerPadsOnlyABareCrWhateverTheWritesAre) {
    struct Case { const char* what; std::vector<std::string> writes; std::string sent; bool binary; };
    // Whether a CR is bare is known only when the next byte comes, which may be in a later write.
    // In "bare CR twice" the second CR shows that the first needs its NUL, and the LF then
    // completes the second, giving CR NUL CR LF.
    const Case cases[] = {
        {"CR LF in two writes", {"a\r", "\nb"}, "a\r\nb", false},
        {"CR LF a byte at a time", {"a", "\r", "\n", "b"}, "a\r\nb", false},
        {"bare CR, then text", {"x\r", "y"}, Bytes({'x', '\r', 0, 'y'}), false},
        {"bare CR twice", {"\r", "\r", "\n"}, Bytes({'\r', 0, '\r', '\n'}), false},
        {"binary agreed: no NUL", {"x\r", "y\r", "\n"}, "x\ry\r\n", true},
    };
    for (const Case& c : cases) {
        auto raw = std::make_unique<pc::LoopbackLine>();
        // The wrapper takes ownership of the loopback line, so a plain pointer is kept to work the
        // caller's side.
        pc::LoopbackLine* l = raw.get();
        auto t = pc::WrapTelnet(std::move(raw));
        l->Take();   // the offer
        if (c.binary) {
            l->Push(Bytes({kIac, kDo, kBinary}).data(), 3);
            uint8_t buf[8];
            // The client's agreement takes effect only when it is read, even though the read
            // brings no text.
            t->Read(buf, sizeof buf);
        }
        for (const std::string& w : c.writes)
            EXPECT_EQ(t->Write(reinterpret_cast<const uint8_t*>(w.data()), w.size()), w.size()) << c.what;
        EXPECT_EQ(l->Take(), c.sent) << c.what;
    }
}

TEST(Telnet, LayerSendsOfferAnswersAndStrips) {
    auto raw = std::make_unique<pc::LoopbackLine>();
    pc::LoopbackLine* l = raw.get();
    auto t = pc::WrapTelnet(std::move(raw));
    EXPECT_EQ(l->Take().size(), 12u);   // the offer
    l->Push(Bytes({'h', kIac, kDo, 5, 'i'}).data(), 5);
    uint8_t buf[16];
    size_t n = t->Read(buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "hi");
    // The refusal was sent by the Read that met the request, so the door need not write anything
    // for it to go out.
    EXPECT_EQ(l->Take(), Bytes({kIac, kWont, 5}));
    // A full socket keeps the encoded bytes until it has room.
    l->writeRoom = 1;
    uint8_t ff[2] = {0xFF, 'x'};
    // Two bytes are encoded as three (FFh FFh 'x') and only one fits on the line. The result still
    // counts the door's own bytes, so it is 2 and the wrapper keeps the rest.
    EXPECT_EQ(t->Write(ff, 2), 2u);
    EXPECT_EQ(t->Write(ff, 2), 0u);     // still busy
    l->writeRoom = SIZE_MAX;
    t->Read(buf, sizeof buf);           // any call moves the rest
    // One encoded block and not two: the write that returned 0 left nothing behind, so its caller
    // has to offer those bytes again.
    EXPECT_EQ(l->Take(), Bytes({0xFF, 0xFF, 'x'}));
}

TEST(Charset, Cp437GoesOutAsUtf8AndComesBack) {
    auto raw = std::make_unique<pc::LoopbackLine>();
    pc::LoopbackLine* l = raw.get();
    auto c = pc::WrapCharset(std::move(raw));
    // Two CP437 box-drawing characters that become three bytes each in UTF-8, then ASCII and
    // control characters that must pass unchanged.
    const uint8_t out[] = {0xC9, 0xCD, 'A', '\r', '\n', 0x1B};
    EXPECT_EQ(c->Write(out, sizeof out), sizeof out);
    // The literal is split before "A" because the compiler would otherwise read \x90A as a single
    // hex escape.
    EXPECT_EQ(l->Take(), "\xE2\x95\x94\xE2\x95\x90" "A\r\n\x1B");
    // UTF-8 split anywhere; a character without a CP437 byte is "?".
    std::string in = "\xC3\xA9t\xE2\x82\xAC!";   // e-acute, t, euro sign, !
    std::string got;
    for (char ch : in) {
        // Only one byte is there per Read, so the first bytes of a sequence yield nothing and must
        // be remembered. C3h A9h gives 82h at its second byte, and the euro sign gives one "?" at
        // its third, not three.
        l->Push(&ch, 1);
        uint8_t buf[8];
        size_t n = c->Read(buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), n);
    }
    EXPECT_EQ(got, "\x82t?!");
}

class FdLines : public ::testing::Test {
protected:
    // The carrier signal is one flag for the whole process. Left set by an earlier test, it would
    // make each new line start without a carrier.
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        pc::ClearCarrierSignalForTest();
    }
    void TearDown() override {
        // A test that closes the far end itself sets it to -1, since the number may by then belong
        // to another descriptor.
        if (sv[1] >= 0) close(sv[1]);
        pc::ClearCarrierSignalForTest();
    }
    int sv[2] = {-1, -1};
};

TEST_F(FdLines, BytesBothWaysAndThePeerClosingIsLossOfCarrier) {
    pc::FdLine line(sv[0], sv[0], true);
    uint8_t buf[16];
    EXPECT_EQ(line.Read(buf, sizeof buf), 0u);   // nothing yet, never blocks
    EXPECT_TRUE(line.Carrier());
    ASSERT_EQ(write(sv[1], "ping", 4), 4);
    usleep(200);   // a line found empty is asked again after a character time
    EXPECT_EQ(line.Read(buf, sizeof buf), 4u);
    EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t*>("pong"), 4), 4u);
    line.Flush();
    char got[8] = {};
    ASSERT_EQ(read(sv[1], got, sizeof got), 4);
    ASSERT_EQ(write(sv[1], "last", 4), 4);
    // The far side hangs up with "last" still unread. Carrier must stay up until those bytes are
    // taken, or the door would lose the caller's final input.
    close(sv[1]);
    sv[1] = -1;
    EXPECT_TRUE(line.Carrier());                 // bytes before the hang-up still come
    EXPECT_EQ(line.Read(buf, sizeof buf), 4u);
    EXPECT_FALSE(line.Carrier());
    EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t*>("x"), 1), 1u);   // vanishes
}

TEST_F(FdLines, DroppingDtrHangsUpASocket) {
    pc::FdLine line(sv[0], sv[0], true);
    line.SetDtr(true);
    EXPECT_TRUE(line.Carrier());
    line.SetDtr(false);
    EXPECT_FALSE(line.Carrier());
    char c;
    // A read of 0 is end of file: the connection was really shut, not just marked as lost on this
    // side.
    EXPECT_EQ(read(sv[1], &c, 1), 0);   // the far side sees the end
}

TEST_F(FdLines, DroppingDtrLetsPipesGoSoTheFarSideSeesTheEnd) {
    // A host that runs the door on pipes (or a terminal): the door's
    // descriptors then lead nowhere, and what it sent before still arrives.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    {
        pc::FdLine line(in[0], out[1], false);
        // These bytes are still held by the line, so SetDtr has to send them before it lets go of
        // the pipe.
        line.Write(reinterpret_cast<const uint8_t*>("bye"), 3);
        line.SetDtr(false);
        EXPECT_FALSE(line.Carrier());
        EXPECT_EQ(line.PollFd(), -1);
        char got[8] = {};
        EXPECT_EQ(read(out[0], got, sizeof got), 3);
        EXPECT_STREQ(got, "bye");
        // End of file comes only when no write end is open, so the descriptor out[1] must no
        // longer lead to this pipe although its number is still in use.
        EXPECT_EQ(read(out[0], got, sizeof got), 0);   // the end of the line
        // The write can return -1 only if SIGPIPE is ignored; its default action would end the
        // test program here.
        EXPECT_EQ(write(in[1], "x", 1), -1);             // nobody reads the caller's side any more
    }
    // The numbers are still the test's to close once the line is gone.
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST_F(FdLines, WriteToAClosedPipeIsLossOfCarrier) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    pc::FdLine line(-1, p[1], true);
    line.Write(reinterpret_cast<const uint8_t*>("x"), 1);
    // Write only holds the byte, so the broken pipe is noticed when Flush hands it to the system.
    line.Flush();                                          // EPIPE, no SIGPIPE
    EXPECT_TRUE(line.Lost());
}

TEST_F(FdLines, SmallWritesGoOutTogetherAndAFullHostStopsTheWriter) {
    pc::FdLine line(sv[0], sv[0], true);
    for (const char* piece : {"one ", "two ", "three"})
        EXPECT_EQ(line.Write(reinterpret_cast<const uint8_t*>(piece), strlen(piece)), strlen(piece));
    char got[64] = {};
    EXPECT_EQ(recv(sv[1], got, sizeof got, MSG_DONTWAIT), -1);   // held until flushed
    line.Flush();
    // 4 + 4 + 5 = 13 bytes arrive in one piece. The buffer started zeroed, which gives the string
    // comparison its terminator.
    EXPECT_EQ(recv(sv[1], got, sizeof got, MSG_DONTWAIT), 13);
    EXPECT_STREQ(got, "one two three");

    // A caller who reads nothing: the host's buffer and the held output fill,
    // then Write takes nothing more, so the UART above it stops.
    std::string chunk(1000, 'z');
    size_t taken = 0;
    int refused = 0;
    // Three refusals, each after a Flush, show that the line stays full and was not just busy for
    // a moment. The bound of 100000 rounds ends the loop if Write never refuses.
    for (int i = 0; i < 100000 && refused < 3; ++i) {
        size_t n = line.Write(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size());
        // Write may accept part of a chunk, so the sum of its results, not the number of rounds,
        // is what has to arrive.
        taken += n;
        if (n == 0) ++refused;
        line.Flush();
    }
    EXPECT_EQ(refused, 3);
    EXPECT_FALSE(line.Lost());
    // Everything taken arrives, in order, once the caller reads.
    size_t arrived = 0;
    char buf[4096];
    // The idle count starts again with every byte received, so only about 200 ms without progress
    // ends the loop early.
    for (int idle = 0; arrived < taken && idle < 200;) {
        ssize_t n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i) ASSERT_EQ(buf[i], 'z');
            arrived += size_t(n);
            idle = 0;
        } else {
            // Bytes held in the line move only when it is called. This one thread plays both ends,
            // so it must flush to refill the socket it is reading from.
            line.Flush();
            ++idle;
            usleep(1000);
        }
    }
    EXPECT_EQ(arrived, taken);
}

TEST_F(FdLines, EndOfInputIsLossOfCarrier) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // There is no descriptor for output, so the loss can only be learned from the input side.
    pc::FdLine line(p[0], -1, true);
    ASSERT_EQ(write(p[1], "k", 1), 1);
    close(p[1]);
    uint8_t b;
    EXPECT_EQ(line.Read(&b, 1), 1u);
    // The first Read still returns the byte written before the close; the next one meets the end
    // of input and drops the carrier.
    EXPECT_EQ(line.Read(&b, 1), 0u);
    EXPECT_FALSE(line.Carrier());
}

TEST_F(FdLines, HangUpSignalsAreLossOfCarrier) {
    for (int sig : {SIGHUP, SIGTERM}) {
        // Without this the flag set by SIGHUP would still stand, and the line for SIGTERM would
        // begin without a carrier.
        pc::ClearCarrierSignalForTest();
        // The line gets a duplicate, so sv[0] remains open for the next signal and is closed once
        // after the loop.
        pc::FdLine line(dup(sv[0]), -1, true);
        EXPECT_TRUE(line.Carrier());
        // By default either signal would end the process, so a handler must already be in place
        // when it is raised.
        raise(sig);
        EXPECT_TRUE(pc::CarrierSignalled());
        EXPECT_FALSE(line.Carrier()) << sig;
    }
    close(sv[0]);
}

// A caller on the program's own terminal: a door that ends with output still
// held leaves the terminal as it found it, and that output arrives unchanged
// (CR LF not turned into CR CR LF by the restored output processing).
TEST(StdioLine, ProgramEndWritesHeldOutputAndGivesTheTerminalBack) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // Line mode must be on at the start, or finding it off in the child would prove nothing.
    ASSERT_TRUE(before.c_lflag & ICANON);
    // pc::Exit ends the process, so the door's part runs in a child. The terminal is shared, and
    // the parent can examine its modes and output afterwards.
    tvtest::ChildEnd end = tvtest::RunInChild([slave] {
        dup2(slave, 0);
        dup2(slave, 1);
        setenv("TV_COM1", "stdio", 1);
        unsetenv("TV_CHARSET");
        unsetenv("TV_TELNET");
        pc::LoadSettings();
        // Drops the lines already set up, so that LineForPort opens port 1 from the settings just
        // loaded.
        pc::ResetLines();
        pc::LineBackend* line = pc::LineForPort(1);
        struct termios raw {};
        // Code 3 tells a terminal that never became raw from a failure at the end of the program.
        if (!line || tcgetattr(0, &raw) != 0 || (raw.c_lflag & ICANON)) _exit(3);   // raw for the call
        line->Write(reinterpret_cast<const uint8_t*>("bye\r\n"), 5);   // held, not flushed
        pc::Exit(0);
    });
    ASSERT_EQ(end.exitCode, 0) << end.err;
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    std::string got;
    char buf[64];
    // The parent keeps the slave side open, so no end of file will come; 200 ms without data is
    // taken as the end of the output.
    for (struct pollfd p = {master, POLLIN, 0}; poll(&p, 1, 200) > 0;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    EXPECT_EQ(got, "bye\r\n");
    close(master);
    close(slave);
}

TEST(OpenLine, BadValuesAndUnreachableLinesGiveAMessage) {
    // Covers an unknown kind, a number that does not parse, a descriptor that is not open, targets
    // nobody serves and an address without a port. Each must return null and also say why.
    const char* settings[] = {"bogus", "fd:x", "fd:987", "tcp:127.0.0.1:1", "unix:/nonexistent/sock",
                           "serial:/nonexistent/tty", "tcp:nohostport"};
    for (const char* s : settings) {
        std::string err;
        EXPECT_EQ(pc::OpenLine(s, err), nullptr) << s;
        EXPECT_FALSE(err.empty()) << s;
    }
    std::string err;
    // "none" is a valid choice and not an error: it gives a line object that never has a caller.
    auto none = pc::OpenLine("none", err);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->Carrier());
}

// TV_TELNET=on holds on a PTY too (a host carries telnet through one);
// unset, only tcp: and listen: speak telnet.
TEST(OpenLine, TelnetSetOnIsObeyedOnATerminalLine) {
    // The null entry stands for the variable being unset, which must behave like "off" on a
    // terminal.
    const char* settings[] = {"on", nullptr, "off"};
    for (const char* telnet : settings) {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        if (telnet) setenv("TV_TELNET", telnet, 1);
        else unsetenv("TV_TELNET");
        pc::LoadSettings();
        std::string err;
        auto line = pc::OpenLine("fd:" + std::to_string(slave), err);
        ASSERT_NE(line, nullptr) << err;
        uint8_t hi[2] = {'h', 'i'};
        line->Write(hi, 2);
        line->Flush();
        std::string got;
        char buf[64];
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, 200) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
            // Stops as soon as the text is there. An offer precedes it, so nothing that matters is
            // cut off.
            if (got.find("hi") != std::string::npos) break;
        }
        // Only the first command of the offer is compared, enough to show that it comes before the
        // door's text.
        std::string offer = Bytes({kIac, kWill, kEcho});
        if (telnet && std::string(telnet) == "on")
            EXPECT_EQ(got.compare(0, offer.size(), offer), 0) << "TV_TELNET=on: the offer first";
        else
            EXPECT_EQ(got, "hi") << (telnet ? telnet : "unset");
        line.reset();
        close(master);
        close(slave);
    }
    // The variable and the loaded settings outlive this test, and "off" from the last round would
    // otherwise carry over into later ones.
    unsetenv("TV_TELNET");
    pc::LoadSettings();
}

// A port whose line cannot be opened is a configuration error, not a call
// whose caller hung up.
TEST(OpenLine, PortWithAnUnopenableLineEndsTheProgramWith99) {
    // Relies on nothing listening on port 1 of the local host, so that the connection fails at
    // once.
    setenv("TV_COM4", "tcp:127.0.0.1:1", 1);
    pc::LoadSettings();
    pc::ResetLines();
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program, and
    // it matches the text against what the child wrote to stderr.
    EXPECT_EXIT(pc::LineForPort(4), ::testing::ExitedWithCode(99), "tolvane: TV_COM4: 127.0.0.1:1: ");
    unsetenv("TV_COM4");
    pc::LoadSettings();
    pc::ResetLines();
}

}  // namespace
