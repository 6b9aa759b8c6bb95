// The test programs above the engine: the statement table is installed as
// tolvane's main installs it, then the cases run.
#include <gtest/gtest.h>

#include "engine/statement_set.h"

int main(int argc, char** argv) {
    InstallStatements();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
