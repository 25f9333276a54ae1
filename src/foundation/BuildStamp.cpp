/*
 * Returns the compiler's build date and time strings, fixed when this file is compiled.
 */
#include "foundation/BuildStamp.h"

const char* BuildDateText() { return __DATE__; }

const char* BuildTimeText() { return __TIME__; }
