// Emulated PC: program execution.
#include "platform/exec.h"

namespace pc {
int ExecProgram(const ExecRequest&, int*) { return 2; }
void ExecService(Regs& r) { r.cf = true; r.ax = 1; }
void SetExecPathMapper(ExecPathMapper) {}
void ResetExec() {}
}  // namespace pc
