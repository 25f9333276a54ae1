#pragma once
// When this program was built, in the compiler's own forms: the date as "Feb  8 2018" and
// the time as "09:50:15". Kept in a file of its own so that only it reads the compile's
// clock (a build cache that is told to ignore the date elsewhere keeps this file exact).
const char* BuildDateText();
const char* BuildTimeText();
