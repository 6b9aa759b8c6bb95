// Door kit: the UART way of the comm driver (own interrupt handler and rings).
#include "door/comm/comm_driver.h"

int UartOpen(int, uint16_t, uint8_t, int32_t, bool, bool) { return 0; }
void ResetUartWay() {}
