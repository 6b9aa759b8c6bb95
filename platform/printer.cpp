// placeholder until the module lands
#include "platform/machine.h"
namespace pc { void ResetPrinters() {} }
