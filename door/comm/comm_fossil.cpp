// Door kit: the FOSSIL way of the comm driver (INT 14h extended services).
#include "door/comm/comm_driver.h"

int FossilOpen(int, int32_t, bool) { return 0; }
void ResetFossilWay() {}
