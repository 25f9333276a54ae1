#pragma once
// What the screen keeps to itself of a chart's security and bars. A training session may
// promise the trader not to show its dates, or its security's name and code, until it
// ends; every window that draws from such a session (the chart with its labels, tips,
// value panel and popups, the session's panel, journal, review and reports, its message
// boxes) asks for this instead of deciding for itself, and writes kConcealedText where the
// hidden text would stand.

struct Concealment {
    bool dates = false;  // the dates and years of bars, trades and events
    bool name = false;   // the security's name and code
    bool Any() const { return dates || name; }
    friend bool operator==(const Concealment&, const Concealment&) = default;
};

inline constexpr const char* kConcealedText = "--";
