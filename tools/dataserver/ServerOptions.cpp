/*
 * Turns the server's command line into ServerOptions. Each argument is matched in turn, and
 * options that take a value consume the next argument. Numbers must parse whole and fall in a
 * range, and the first bad argument stops parsing with a message in error. Fault names are added
 * one at a time by AddFault, which ParseServerOptions also uses for the names that follow one
 * --fault.
 */
#include "ServerOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "foundation/DateTime.h"

namespace {
// from_chars must consume the whole text, so "12x", " 12" and "+12" fail, as does a number beyond
// int; out may be written even when false is returned for a value outside [low, high].
bool ParseInt(const std::string& text, int low, int high, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}
// strtod must reach the end of the text, and infinity, NaN, zero and negatives fail; "0.5" passes
// and "1e7" does not. out is assigned before these checks.
bool ParseSeconds(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out) && out > 0 && out <= 1e6;
}
}  // namespace

// The defaults it quotes (30, 3900, 2000, 256, 60) match the initializers of ServerLimits.
const char* ServerUsage() {
    return "usage: tarrow-dataserver [--port N] [--data DIR] [--fault NAME ...]\n"
           "                         [--today YYYYMMDD] [--now HHMM]\n"
           "       tarrow-dataserver --help\n"
           "Serves market data on 127.0.0.1 (port 0: a free one) until SIGINT or SIGTERM.\n"
           "  --data DIR   bars from CSV files instead of the demo data\n"
           "  --today YYYYMMDD, --now HHMM\n"
           "               the China date and time of day the demo data are made for (the\n"
           "               clock's when left out): the newest day is the last session closed\n"
           "               by then (15:00 on a trading day)\n"
           "  --fault ...  misbehave on purpose, for tests of the client:\n"
           "faults: refuse-login close-after=N bad-marker oversized slow-chunks split-chunks\n"
           "        cut-download overrun-chunk huge-code-table=N lying-code-count\n"
           "        unknown-candidate damage-code-table=N\n"
           "  --message-timeout S   seconds to complete a message once begun, and between\n"
           "                        messages before the login (30)\n"
           "  --idle-timeout S      seconds a logged-in client may stay silent (3900)\n"
           "  --accept-pause-max MS longest pause of accepts while out of descriptors (2000)\n"
           "  --max-files N         open-file limit of the server process\n"
           "  --max-unsent-total MB output all clients together may hold unsent; above it\n"
           "                        clients that take nothing are dropped, the longest\n"
           "                        stalled first (256)\n"
           "  --no-read-timeout S   seconds a client may take nothing while output for it\n"
           "                        waits (60)\n"
           "  --exit-with-parent    end when the process that started it ends\n"
           "exit: 0 stopped by a signal, or --help; 1 cannot serve (data, port);\n"
           "      2 bad command line\n";
}

// Boolean faults are set by their name alone. The three counted ones need =N and return ParseInt's
// result, so "close-after=0", "close-after=x" and a bare "close-after" all return false. The
// substr offsets are the prefix lengths, for example 18 for "damage-code-table=", and a repeated
// counted fault keeps the last N.
bool AddFault(const std::string& name, ServerFaults& faults) {
    if (name == "refuse-login")
        faults.m_bRefuseLogin = true;
    else if (name == "bad-marker")
        faults.m_bBadMarker = true;
    else if (name == "oversized")
        faults.m_bOversized = true;
    else if (name == "slow-chunks")
        faults.m_bSlowChunks = true;
    else if (name == "split-chunks")
        faults.m_bSplitChunks = true;
    else if (name == "cut-download")
        faults.m_bCutDownload = true;
    else if (name == "overrun-chunk")
        faults.m_bOverrunChunk = true;
    else if (name == "lying-code-count")
        faults.m_bLyingCodeCount = true;
    else if (name == "unknown-candidate")
        faults.m_bUnknownCandidate = true;
    else if (name.starts_with("damage-code-table="))
        return ParseInt(name.substr(18), 1, 1000000, faults.m_nDamagedCodeTables);
    else if (name.starts_with("huge-code-table="))
        return ParseInt(name.substr(16), 1, 5000000, faults.m_nHugeCodeTable);
    else if (name.starts_with("close-after="))
        return ParseInt(name.substr(12), 1, 1000000, faults.m_nCloseAfter);
    else
        return false;
    return true;
}

// Options may come in any order and may repeat: a later value overwrites an earlier one, while
// faults accumulate. Parsing stops at the first error and leaves options partly filled.
bool ParseServerOptions(const std::vector<std::string>& args, ServerOptions& options,
                        std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after a and advances i past it, so the loop's ++i moves on to the
        // next option; an option that comes last with no value fails.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--port") {
            int port = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, 0, 65535, port)) {
                error = "bad port: " + v;
                return false;
            }
            options.m_nPort = uint16_t(port);
        } else if (a == "--message-timeout" || a == "--idle-timeout" ||
                   a == "--no-read-timeout") {
            if (!value(v)) return false;
            // Binds out to the limit that a names, so one ParseSeconds call serves all three
            // options.
            double& out = a == "--message-timeout" ? options.m_limits.m_fMessageTimeout
                          : a == "--idle-timeout"  ? options.m_limits.m_fIdleTimeout
                                                   : options.m_limits.m_fNoReadTimeout;
            if (!ParseSeconds(v, out)) {
                error = "bad " + a.substr(2) + " (seconds above 0): " + v;
                return false;
            }
        } else if (a == "--accept-pause-max") {
            if (!value(v)) return false;
            if (!ParseInt(v, 1, 3600000, options.m_limits.m_nAcceptPauseMaxMs)) {
                error = "bad accept-pause-max (milliseconds): " + v;
                return false;
            }
        } else if (a == "--exit-with-parent") {
            options.m_bExitWithParent = true;
        } else if (a == "--max-files") {
            if (!value(v)) return false;
            if (!ParseInt(v, 16, 1 << 20, options.m_limits.m_nMaxFiles)) {
                error = "bad max-files (16 or more): " + v;
                return false;
            }
        } else if (a == "--max-unsent-total") {
            int megabytes = 0;
            if (!value(v)) return false;
            if (!ParseInt(v, 1, 1 << 20, megabytes)) {
                error = "bad max-unsent-total (megabytes, 1 or more): " + v;
                return false;
            }
            // Megabytes to bytes: 256 becomes 268435456.
            options.m_limits.m_nMaxUnsentTotal = size_t(megabytes) << 20;
        } else if (a == "--today") {
            int date = 0;
            if (!value(v)) return false;
            // The range bounds the year, and IsValidDate rejects days such as 20230230 that lie
            // inside it.
            if (!ParseInt(v, 19900101, 20991231, date) || !IsValidDate(uint32_t(date))) {
                error = "bad today (a date YYYYMMDD): " + v;
                return false;
            }
            options.m_nToday = uint32_t(date);
        } else if (a == "--now") {
            int hhmm = 0;
            if (!value(v)) return false;
            // Needs exactly four digits with minutes below 60: "0930" gives 930, while "930",
            // "0960" and "2400" fail.
            if (v.size() != 4 || !ParseInt(v, 0, 2359, hhmm) || hhmm % 100 > 59) {
                error = "bad now (a time of day HHMM): " + v;
                return false;
            }
            options.m_nNow = hhmm;
        } else if (a == "--data") {
            if (!value(options.m_strDataDir)) return false;
        } else if (a == "--fault") {
            if (!value(v)) return false;
            if (!AddFault(v, options.m_faults)) {
                error = "unknown fault: " + v;
                return false;
            }
            // More names may follow one --fault.
            while (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
                if (!AddFault(args[i + 1], options.m_faults)) {
                    error = "unknown fault: " + args[i + 1];
                    return false;
                }
                ++i;
            }
        } else {
            error = "unknown argument: " + a;
            return false;
        }
    }
    return true;
}
