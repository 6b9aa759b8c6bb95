// The welcome screen and the comment editor, run by a remote caller.
#include "tests/examples/example_run.h"

namespace {

class ScreensTest : public ExampleTest {};

TEST_F(ScreensTest, WelcomeDrawsItsPictureAndLeavesOnQ) {
    ExampleRun r = Run("welcome.scr", {{"Your choice: ", "q"}});
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    // The picture's lines go to their rows in the picture's colour.
    EXPECT_NE(r.caller.find("\x1b[5;18H|       Welcome to the Tolvane board       |"), std::string::npos) << r.plain;
    // BRIGHT YELLOW BLUE goes out before the picture's first row.
    EXPECT_NE(r.caller.find("44;1;33m\x1b[3;18H+-----"), std::string::npos);
    EXPECT_NE(r.plain.find("Caller:       JOHN DOE"), std::string::npos) << r.plain;
    // The one-key answer is accepted at once: upper-cased by its mask.
    size_t entry = r.caller.rfind("\x1b[17;31H");   // the entry after the prompt
    ASSERT_NE(entry, std::string::npos) << r.plain;
    EXPECT_EQ(PlainText(r.caller.substr(entry)).substr(0, 1), "Q") << "the key as its cell shows it";
    EXPECT_NE(r.plain.find("See you next time."), std::string::npos) << r.plain;
}

TEST_F(ScreensTest, WelcomeRunsTheQuestionnaire) {
    RemoveFile("NEWUSERS.LOG");
    ExampleRun r = Run("welcome.scr", {{"Your choice: ", "n"}, {"Your full name: ", "\x1b"}});
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_EQ(r.stepsDone, 2u) << r.plain;
    EXPECT_NE(r.plain.find("Nothing was saved."), std::string::npos) << r.plain;
}

TEST_F(ScreensTest, CommentEditorWrapsAndLogsTheLines) {
    RemoveFile("COMMENTS.LOG");
    // 65 characters: the last word goes on to the second line; two Enters
    // and one line up put "Bye." on the third.
    std::string first = "The new file area is great, thanks for setting it all up so well";
    ExampleRun r = Run("comment.scr", {
        {"Subject: ", "Files\r"},
        {"[Ins=OFF]", first + "\r\r\x05" "Bye.\x1b"},
    });
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_EQ(r.stepsDone, 2u) << r.plain;
    std::string blank(60, ' ');
    auto pad = [](std::string s) { return s.append(60 - s.size(), ' '); };
    EXPECT_EQ(ReadFile("COMMENTS.LOG"),
              "From:    JOHN DOE\r\n"
              "Subject: Files                         \r\n" +
                  pad("The new file area is great, thanks for setting it all up so") + "\r\n" +
                  pad("well") + "\r\n" + pad("Bye.") + "\r\n" + blank + "\r\n" + blank + "\r\n" + "----\r\n");
    EXPECT_NE(r.plain.find("Thank you, your comment has been saved."), std::string::npos) << r.plain;
}

}  // namespace
