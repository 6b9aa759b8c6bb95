// The new-user questionnaire, answered by a remote caller.
#include "tests/examples/example_run.h"

namespace {

class NewUserTest : public ExampleTest {};

TEST_F(NewUserTest, AnswersAreCheckedByTheirMasksAndLogged) {
    RemoveFile("NEWUSERS.LOG");
    ExampleRun r = Run("newuser.scr", {
        {"Your full name: ", "John Doe\r"},
        // Letters are refused by the digit cells; the brackets and the dash
        // are the mask's own.
        {"Voice phone: ", "555abc1234567\r"},
        {"Birthday (MM/DD/YY): ", "071285\r"},
        // The set cell admits only Y and N, in capitals.
        {"Do you accept the board rules (Y/N)? ", "yY\r"},
        {"Choose a password (4 to 8 characters): ", "secret\r"},
        {"Type it once more: ", "secrxt\r"},
        {"The two passwords differ", ""},
        {"Choose a password (4 to 8 characters): ", "secret\r"},
        {"Type it once more: ", "secret\r"},
    });
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_EQ(r.stepsDone, 9u) << r.plain;
    EXPECT_EQ(ReadFile("NEWUSERS.LOG"),
              "Name:     John Doe                 \r\n"
              "Phone:    (555)123-4567\r\n"
              "Birthday: 07/12/85\r\n"
              "Rules:    Y\r\n");
    // The password shows as dots only.
    EXPECT_EQ(r.plain.find("secret"), std::string::npos);
    EXPECT_NE(r.plain.find("Thank you for applying, John Doe"), std::string::npos);
}

TEST_F(NewUserTest, RefusingTheRulesOrEscapeSavesNothing) {
    RemoveFile("NEWUSERS.LOG");
    ExampleRun r = Run("newuser.scr", {
        {"Your full name: ", "Ann\r"},
        {"Voice phone: ", "\x1b"},
    });
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_NE(r.plain.find("Nothing was saved."), std::string::npos) << r.plain;
    r = Run("newuser.scr", {
        {"Your full name: ", "Ann\r"},
        {"Voice phone: ", "5551234567\r"},
        {"Birthday (MM/DD/YY): ", "010190\r"},
        {"Do you accept the board rules (Y/N)? ", "N\r"},
    });
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_NE(r.plain.find("Sorry, new members must accept the rules."), std::string::npos) << r.plain;
    EXPECT_EQ(ReadFile("NEWUSERS.LOG"), "");
}

}  // namespace
