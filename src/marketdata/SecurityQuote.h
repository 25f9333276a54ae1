#pragma once
// The latest trading figures of one security as the data centre holds them, for lists that
// show many securities at once: read without a request and without loading anything, so a
// page of a long list costs a few look-ups per row.

#include <cstdint>

class CSecurity;

struct SecurityQuote {
    int64_t price = 0;          // last price, in units of 1 / the price divisor; 0: not known
    int64_t previousClose = 0;  // the close the change is measured from; 0: not known
    int64_t lastVolume = 0;     // the last trade's volume in hands (现手); 0: not known

    bool HasPrice() const { return price > 0; }
    bool HasChange() const { return price > 0 && previousClose > 0; }
    // The change against the previous close in hundredths of a percent, rounded half away
    // from zero; 0 without a change.
    int64_t ChangeHundredths() const;
};

// The close of the newest bar of the security's day series and the close before it, when
// the series pool lists that series (a chart has it open). Otherwise the record's quote
// block as the last series reply wrote it (value 1000: its third u32 the last price, its
// second the reference price the chart takes for the previous close). 现手 is the quote
// field of that name (1009), which only a quote feed fills. Nothing known: every figure 0.
SecurityQuote ReadSecurityQuote(const CSecurity& security);
