// The programs themselves: boardkit's commands, and whole calls of tolvane
// on a board that boardkit made.
#include <sys/stat.h>

#include <chrono>

#include "boardkit_fixture.h"

namespace {

// Tests here work on a node directory in dir_ through the shell. The usual order is init, which
// makes the board, then caller, which writes the drop files, then run or door.sh with a script,
// and last show or a raw read of the files. Kit calls boardkit directly; runs that start the door
// put their environment in front of the command.
class WholeRunTest : public BoardkitTest {
protected:
    // boardkit with arguments; its exit code, its output in out.
    int Kit(const std::string& args, std::string& out) { return Shell("'" + Boardkit() + "' " + args, out); }
    // A failed ASSERT returns from this helper only: the test is marked as failed but its next
    // statements still run.
    void MustKit(const std::string& args) {
        std::string out;
        ASSERT_EQ(Kit(args, out), 0) << args << "\n" << out;
    }
    // Binary mode keeps the CR LF line ends of the text exactly as the test wrote them.
    std::string Script(const std::string& name, const std::string& text) {
        std::string path = Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    // The environment of a headless local call.
    static std::string Headless() {
        // TV_COM1 is removed so that a value inherited from the host cannot turn the call into a
        // remote one. The text ends in a space inside an env command, so a test can append the
        // program or further assignments such as TV_CLOCK.
        return "env -u TV_COM1 TV_CONSOLE=none TV_TOLVANE='" + Tolvane() + "' ";
    }
    // One minute less is accepted because the clock may pass a minute during the run: for 45, both
    // "45," and "44," fit. The comma ends the number, so that 4 does not match 45.
    static bool HasMinutes(const std::string& show, int minutes) {
        return show.find("minutes left " + std::to_string(minutes) + ",") != std::string::npos ||
               show.find("minutes left " + std::to_string(minutes - 1) + ",") != std::string::npos;
    }
};

TEST_F(WholeRunTest, UsageAndBadArguments) {
    std::string out;
    ASSERT_EQ(Kit("--help", out), 0);
    for (const char* word : {"init DIR", "caller DIR --user NAME", "run DIR SCRIPT", "show DIR"})
        EXPECT_NE(out.find(word), std::string::npos) << word;
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    // Code 2 stands for a command line that is wrong in itself, code 1 for a proper one that
    // cannot be carried out. The last case needs dir_ to hold no board yet, so the table runs
    // before init.
    const Case cases[] = {
        {"", 2, "a command is needed"},
        {"frobnicate " + dir_, 2, "unknown command"},
        {"caller " + dir_, 2, "--user"},
        {"caller " + dir_ + " --user X --graphics Q", 2, "Y, N or 7"},
        {"caller " + dir_ + " --user X --minutes lots", 2, "not a number"},
        {"init " + dir_ + " --conferences 0", 2, "1 to 65535"},
        {"show " + dir_ + "/none", 1, "no such directory"},
        {"show " + dir_, 1, "boardkit init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Kit(c.args, out), c.code);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // With a board in place, the unknown user is what makes the next call fail.
    MustKit("init " + dir_);
    EXPECT_EQ(Kit("caller " + dir_ + " --user 'NO SUCH USER'", out), 1);
    EXPECT_NE(out.find("no user named \"NO SUCH USER\""), std::string::npos) << out;
}

TEST_F(WholeRunTest, InitMakesMissingParentsAndLeavesANodeAloneWithoutForce) {
    std::string out, node = dir_ + "/srv/bbs/node1";
    ASSERT_EQ(Kit("init " + node, out), 0) << out;
    EXPECT_TRUE(tvtest::FileExists(node + "/PCBOARD.DAT"));
    // A second init would lose the board's users and messages: refused,
    // the files left as they are.
    tvtest::WriteBytes(node + "/CALLER", "a caller log entry");
    EXPECT_EQ(Kit("init " + node, out), 1);
    EXPECT_NE(out.find("is a node already"), std::string::npos) << out;
    EXPECT_NE(out.find("--force"), std::string::npos) << out;
    EXPECT_EQ(tvtest::ReadBytes(node + "/CALLER"), "a caller log entry");
    ASSERT_EQ(Kit("init " + node + " --force", out), 0) << out;
    // The marker text written above is gone, which shows that --force made the log anew and did
    // not just skip the refusal.
    EXPECT_EQ(tvtest::ReadBytes(node + "/CALLER"), "");
    ASSERT_EQ(Kit("--version", out), 0);
    EXPECT_EQ(out, "3.3\n");
}

TEST_F(WholeRunTest, UserAddMakesACallerTheDoorRuns) {
    MustKit("init " + dir_);
    std::string out;
    // An unknown caller points to the command that adds one.
    EXPECT_EQ(Kit("caller " + dir_ + " --user 'Kari Nordmann'", out), 1);
    EXPECT_NE(out.find("boardkit user add " + dir_ + " \"Kari Nordmann\""), std::string::npos) << out;
    ASSERT_EQ(Kit("user add " + dir_ + " 'Kari Nordmann' --city 'Bergen, NO' --password fjord --security 25", out), 0)
        << out;
    // The new board already has four users, so the added one is number 5, and the name is stored
    // in capitals.
    EXPECT_EQ(out, "user 5: KARI NORDMANN\n");
    // Names are compared without regard to case, so this counts as a duplicate. The name after it
    // has 30 characters, over the limit of 25, and is refused with 1 too, while a security level
    // out of range is a wrong argument and gives 2.
    EXPECT_EQ(Kit("user add " + dir_ + " 'kari nordmann'", out), 1);
    EXPECT_NE(out.find("already"), std::string::npos) << out;
    EXPECT_EQ(Kit("user add " + dir_ + " 'A NAME LONGER THAN TWENTY-FIVE'", out), 1);
    EXPECT_EQ(Kit("user add " + dir_ + " X --security 300", out), 2);

    Bytes users = Read("USERS"), inf = Read("USERS.INF"), index = Read("PCBNDX.K");
    // Read after the three refused adds, the file must hold five records and no trace of those.
    ASSERT_EQ(users.size(), 5u * kUsersFileRecord);
    // Records in USERS are addressed from 0 here, so user 5 starts at 4 * kUsersFileRecord, while
    // infRecord and InfRecordOffset count from 1.
    BoardUser u = DecodeBoardUser(&users[4 * kUsersFileRecord]);
    EXPECT_EQ(u.name, "KARI NORDMANN");
    EXPECT_EQ(u.city, "BERGEN, NO");
    EXPECT_EQ(u.security, 25);
    EXPECT_EQ(u.infRecord, 5u);
    InfHeader h = DecodeInfHeader(inf.data());
    // The offset where a sixth record would start is the size of a file that ends right after the
    // fifth.
    ASSERT_EQ(inf.size(), InfRecordOffset(h, 6));
    // 13 is the length of "KARI NORDMANN"; only that much of the record is compared.
    EXPECT_EQ(std::string(inf.begin() + long(InfRecordOffset(h, 5)), inf.begin() + long(InfRecordOffset(h, 5)) + 13),
              "KARI NORDMANN");
    // A single entry, pointing to record 5, also shows that the refused second add left nothing in
    // the index.
    ASSERT_EQ(index.size(), size_t(kIndexEntry));
    EXPECT_EQ(index[0], 5);

    MustKit("caller " + dir_ + " --user 'kari nordmann' --minutes 30");
    // The output between the two LOG_DATA statements lands in who.txt, which lets the test see the
    // name and city the door itself read for this caller.
    std::string script = Script("who.tvs", "LOG_DATA \"" + Path("who.txt") + "\"\r\n@USER@ \"/\" @CITY@\r\nLOG_DATA\r\n");
    ASSERT_EQ(Shell(Headless() + "'" + Boardkit() + "' run " + dir_ + " " + script + " </dev/null", out), 0) << out;
    EXPECT_EQ(tvtest::ReadBytes(Path("who.txt")), "KARI NORDMANN/BERGEN, NO\r\n");
}

TEST_F(WholeRunTest, ScriptRunsAndHandsTheCallBack) {
    MustKit("init " + dir_);
    MustKit("caller " + dir_ + " --user 'john doe' --minutes 45");
    // Both files are copied after caller wrote them and before the door runs; the comparisons
    // below depend on that moment.
    Bytes usersBefore = Read("USERS.SYS");
    Bytes sysBefore = Read("PCBOARD.SYS");
    ASSERT_EQ(sysBefore.size(), 144u);
    std::string script = Script("tiny.tvs", "; nothing but a comment and a field\r\nVAR ANSWER C 5\r\n");
    std::string out;
    ASSERT_EQ(Shell(Headless() + "'" + Boardkit() + "' run " + dir_ + " " + script + " </dev/null", out), 0) << out;

    std::string show;
    ASSERT_EQ(Kit("show " + dir_, show), 0) << show;
    EXPECT_NE(show.find("PCBOARD.SYS: 146 bytes (written back by the door)"), std::string::npos) << show;
    EXPECT_TRUE(HasMinutes(show, 45)) << show;
    // Only what the door should change: the size, the first name as the
    // door writes it, the minutes and the node number at the end.
    EXPECT_NE(show.find("  changed since boardkit caller: 144 -> 146 bytes, first name \"JOHN\" -> \"John\", "
                        "minutes left 45 -> 4"),
              std::string::npos)
        << show;
    // The search above stops after the first digit of the new minutes, so that 44 fits as well.
    // This one picks the line up behind them, and its newline shows that no further change is
    // listed.
    EXPECT_NE(show.find(", node number (none) -> 1\n"), std::string::npos) << show;
    EXPECT_NE(show.find("unchanged since boardkit caller"), std::string::npos) << show;
    EXPECT_NE(show.find("written back: no"), std::string::npos);
    EXPECT_NE(show.find("PCBSTUFF.KBD: none"), std::string::npos) << "the caller goes back to the board";
    EXPECT_EQ(Read("USERS.SYS"), usersBefore);

    // Apart from the minutes left and the node number at its end, PCBOARD.SYS
    // holds what the board wrote (the first name now as the door capitalises it).
    Bytes sysAfter = Read("PCBOARD.SYS");
    ASSERT_EQ(sysAfter.size(), 146u);
    // a is the file after the run and b the one before. Each is decoded with its own length, as
    // the two bytes of the node number exist only in the 146-byte form.
    PcboardSys a, b;
    DecodePcboardSys(sysBefore.data(), 144, b);
    DecodePcboardSys(sysAfter.data(), 146, a);
    EXPECT_STREQ(a.firstName, "John");
    EXPECT_STREQ(a.fullName, b.fullName);
    EXPECT_STREQ(a.logonTime, b.logonTime);
    EXPECT_EQ(a.portSpeed, b.portSpeed);
    EXPECT_TRUE(a.connectLocal);
    EXPECT_EQ(a.userRecord, 2);
    EXPECT_EQ(a.nodeExtension, 1);
    // These bytes are compared without the decoder, so a mistake in DecodePcboardSys cannot hide a
    // change. The highest offset, 141, lies inside the shorter file of 144 bytes.
    for (size_t i : {4, 5, 61, 62, 63, 64, 66, 70, 75, 121, 126, 127, 130, 139, 141})
        EXPECT_EQ(sysAfter[i], sysBefore[i]) << "byte " << i;
}

TEST_F(WholeRunTest, RunWritesMissingDropFilesForTheSysop) {
    MustKit("init " + dir_);
    std::string script = Script("tiny.tvs", "; a comment\r\n");
    std::string out;
    // No caller command came before, so run has to write the drop files itself; without --user it
    // takes the sysop, user record 1.
    ASSERT_EQ(Shell(Headless() + "'" + Boardkit() + "' run " + dir_ + " " + script + " --minutes 20 </dev/null", out),
              0)
        << out;
    std::string show;
    ASSERT_EQ(Kit("show " + dir_, show), 0);
    EXPECT_NE(show.find("user record 1, first name \"Mira\", full name \"SYSOP\""), std::string::npos) << show;
    EXPECT_TRUE(HasMinutes(show, 20)) << show;
}

TEST_F(WholeRunTest, RemoteCallerOnTheLineOfTvCom1) {
    MustKit("init " + dir_);
    std::string script = Script("hello.tvs", "VAR X C 5\r\n");
    std::string out;
    // The caller is standard input and output; the line stays up for a second.
    std::string command = "sleep 1 | env TV_COM1=stdio TV_CONSOLE=none TV_TOLVANE='" + Tolvane() + "' '" +
                          Boardkit() + "' run " + dir_ + " " + script + " --user 'lee mcdonald' --speed 14400";
    ASSERT_EQ(Shell(command, out), 0) << out;
    std::string show;
    ASSERT_EQ(Kit("show " + dir_, show), 0);
    EXPECT_NE(show.find("PCBOARD.SYS: 146 bytes"), std::string::npos) << show;
    // The value of --speed appears as the connect speed only; the port speed is a separate field
    // and reads 38400 here.
    EXPECT_NE(show.find("graphics Y, error corrected yes, port speed 38400, connect 14400\n"), std::string::npos)
        << show;
    EXPECT_NE(show.find("user record 4, first name \"Lee\""), std::string::npos) << show;
}

// A door waiting at a PROMPT sleeps until its next deadline, minutes away on
// the host's own clock; the caller's hang-up still wakes it at once, and the
// call ends with the hang-up's own pauses (about 1.5 s), not a minute later.
// (The caller hangs up 5 s in, well after the prompt.)
TEST_F(WholeRunTest, IdleDoorAtAPromptNoticesTheHangUpAtOnce) {
    MustKit("init " + dir_);
    std::string script = Script("wait.tvs", "VAR A C 5\r\nPROMPT \"Name? \" A\r\n");
    std::string out;
    // An inherited TV_CLOCK_RATE could make the next deadline come early, and a door that misses
    // the hang-up would then still finish in time.
    std::string command = "sleep 5 | env -u TV_CLOCK_RATE TV_COM1=stdio TV_CONSOLE=none TV_TOLVANE='" + Tolvane() +
                          "' '" + Boardkit() + "' run " + dir_ + " " + script + " --user 'lee mcdonald'";
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Shell(command, out), 0) << out;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The prompt in the output proves that the door got as far as waiting for input before the
    // line went.
    EXPECT_NE(out.find("Name? "), std::string::npos) << out;
    // The 5 s of sleep and about 1.5 s of pauses make some 6.5 s; the rest up to 20 s is room for
    // a slow host, still well short of a deadline minutes away.
    EXPECT_LT(seconds, 20.0) << "the hang-up was seen only at the next deadline";
}

TEST_F(WholeRunTest, DoorBatchFileStartsTheDoor) {
    MustKit("init " + dir_);
    MustKit("caller " + dir_ + " --user 'anna karlsson' --minutes 10 --size 128");
    std::string script = Script("tiny.tvs", "VAR X N 3\r\n");
    std::string out;
    // Started from another directory, as a board's batch file may be.
    ASSERT_EQ(Shell("cd / && " + Headless() + "'" + Path("door.sh") + "' " + script + " </dev/null", out), 0) << out;
    // The drop file started at 128 bytes through --size, yet the door writes it back in the full
    // 146-byte form.
    EXPECT_EQ(Read("PCBOARD.SYS").size(), 146u);
}

TEST_F(WholeRunTest, GoodbyeLeavesTheBoardTheLogoffFiles) {
    MustKit("init " + dir_);
    MustKit("caller " + dir_ + " --user 'john doe' --minutes 45");
    std::string script = Script("bye.tvs", "GOODBYE\r\n");
    std::string out;
    // The caller is standard input and output, on a pipe that GOODBYE lets go;
    // the hang-up's pauses pass 20 times fast.
    std::string command = "sleep 1 | env TV_COM1=stdio TV_CONSOLE=none TV_CLOCK_RATE=20 TV_TOLVANE='" + Tolvane() + "' '" +
                          Boardkit() + "' run " + dir_ + " " + script + " --user 'john doe' --minutes 45";
    ASSERT_EQ(Shell(command, out), 0) << out;
    Bytes stuff = Read("PCBSTUFF.KBD");
    // The whole file is compared: two empty lines, then BYE with no line end after it. A script
    // that merely ends leaves no such file, as ScriptRunsAndHandsTheCallBack checks.
    EXPECT_EQ(std::string(stuff.begin(), stuff.end()), "\r\n\r\nBYE");
    std::string show;
    ASSERT_EQ(Kit("show " + dir_, show), 0);
    EXPECT_NE(show.find("PCBOARD.SYS: 146 bytes"), std::string::npos) << show;
    EXPECT_NE(show.find("\"      Logged off in door\""), std::string::npos) << show;
    EXPECT_NE(show.find("unchanged since boardkit caller"), std::string::npos) << show;
}

// What a script posted shows in `boardkit show`: each message with its
// number, sender, recipient, subject and lines, and the recipient's mark.
TEST_F(WholeRunTest, ShowListsTheMessagesAScriptPosted) {
    MustKit("init " + dir_);
    MustKit("caller " + dir_ + " --user 'john doe'");
    // Between a pair of MSG lines come recipient, sender, subject, Public or Private, conference
    // and then the text. The first message goes to Support and the second to Main Board, so each
    // conference gets one.
    std::string script = Script("post.tvs",
                                "VAR TOPIC C 20 0 0 X printers\r\n"
                                "MSG\r\nSYSOP\r\n@USER@\r\n\"About \" TOPIC\r\nPrivate\r\nSupport\r\n"
                                "\"Hello sysop,\"\r\n\"the printer is out of paper.\"\r\nMSG\r\n"
                                "MSG\r\n\"anna karlsson\"\r\n\"John Doe\"\r\nHi\r\nPublic\r\n\"Main Board\"\r\n"
                                "\"See you Friday.\"\r\nMSG\r\n");
    std::string out;
    // TV_CLOCK sets the date and time that the messages carry, so the expected 01-15-93 09:05 does
    // not depend on the host's clock.
    ASSERT_EQ(Shell(Headless() + "TV_CLOCK=1993-01-15T09:05:00 '" + Boardkit() + "' run " + dir_ + " " + script +
                        " -- NOSTOP </dev/null",
                    out),
              0)
        << out;
    std::string show;
    ASSERT_EQ(Kit("show " + dir_, show), 0) << show;
    // Each entry is searched for on its own, so their order is free, but lines inside one entry
    // must follow each other. The posted messages are #2 because each conference already holds
    // one. The door adds an empty line and its "via" line to the text: 1 + 2 gives 3 lines, 2 + 2
    // gives 4.
    const char* const want[] = {
        "Conference 0 \"Main Board\" (P:\\MSGS\\CONF0): 2 messages, highest 2, lowest 1, active 2\n",
        "  #2 01-15-93 09:05 from JOHN DOE to ANNA KARLSSON, \"Hi\", public, 2 blocks, 3 lines\n"
        "    | \"See you Friday.\"\n"
        "    | \n"
        "    | <FE> <FE> <FE> \" via Tolvane v3.3 \" <FE> <FE> <FE>\n",
        "Conference 1 \"Support\" (P:\\MSGS\\CONF1): 2 messages, highest 2, lowest 1, active 2\n",
        "  #2 01-15-93 09:05 from JOHN DOE to SYSOP, \"About printers\", private, 2 blocks, 4 lines\n"
        "    | \"Hello sysop,\"\n"
        "    | \"the printer is out of paper.\"\n",
        "  1 MIRA LINDQVIST: flag set, conferences 1\n",
        "  3 ANNA KARLSSON: flag set, conferences 0\n",
        "  2 JOHN DOE: flag clear, conferences none\n",
    };
    for (const char* w : want) EXPECT_NE(show.find(w), std::string::npos) << w << "\n" << show;
}

}  // namespace

TEST_F(WholeRunTest, FilesWithPasswordsAreKeptFromOtherUsers) {
    // boardkit makes them 0640; the door, rewriting a file, keeps its mode.
    MustKit("init " + dir_);
    MustKit("caller " + dir_ + " --user 'john doe' --local");
    // The mask leaves the permission bits without the file type. A failed stat is reported and
    // gives 0, as st starts zeroed.
    auto mode = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(stat(Path(name).c_str(), &st), 0) << name;
        return st.st_mode & 0777;
    };
    for (const char* name : {"USERS", "USERS.SYS", "PCBOARD.SYS"}) EXPECT_EQ(mode(name), 0640u) << name;
    // 0600 differs from the 0640 that boardkit gives, so a file made anew with that mode would be
    // noticed after the run.
    EXPECT_EQ(chmod(Path("PCBOARD.SYS").c_str(), 0600), 0);
    EXPECT_EQ(chmod(Path("USERS.SYS").c_str(), 0600), 0);
    std::string out;
    // The statement makes the door write the user record; a script without it leaves USERS.SYS as
    // it was, and the mode check on that file would prove nothing.
    std::string script = Script("upd.tvs", "UPDATE_USER_RECORD\r\n");
    ASSERT_EQ(Shell(Headless() + "'" + Boardkit() + "' run " + dir_ + " " + script + " </dev/null", out), 0) << out;
    EXPECT_EQ(mode("PCBOARD.SYS"), 0600u);
    EXPECT_EQ(mode("USERS.SYS"), 0600u);
}
