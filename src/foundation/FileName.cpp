/*
 * Checks outside text before it may form part of a file name, and builds names from a pattern.
 * IsFileNameText tests the rules in turn and stops at the first one broken. MakeFileName copies
 * the pattern, puts each number or checked text in its place, and then checks the joined name once
 * more. Each refusal goes through Refuse, which fills the optional reason and returns false;
 * refused texts appear in it quoted by QuoteForLog.
 */
#include "foundation/FileName.h"

#include <cstdint>

#include "foundation/TextCodec.h"

namespace {

bool Refuse(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

}  // namespace

std::string QuoteForLog(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    // Only the first 64 bytes are shown; the dots after the closing quote mark a longer text.
    for (unsigned char c : text.substr(0, 64)) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += text.size() > 64 ? "\"..." : "\"";
    return out;
}

bool IsFileNameText(std::string_view text, std::string* why) {
    if (text.empty()) return Refuse(why, "empty");
    if (text.size() > kMaxFileNameBytes)
        return Refuse(why, "longer than " + std::to_string(kMaxFileNameBytes) + " bytes");
    if (text == ".") return Refuse(why, "\".\" names the folder itself");
    // Any "..", not only a whole component, is refused: "a..b" fails too.
    if (text.find("..") != std::string_view::npos) return Refuse(why, "holds \"..\"");
    if (const size_t valid = ValidUtf8Prefix(text); valid != text.size())
        return Refuse(why, "not UTF-8 at byte " + std::to_string(valid));
    // Well-formed UTF-8: a separator or a C0 control is its own byte, and a C1 control
    // (U+0080..U+009F) is C2 80..C2 9F.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '/' || c == '\\') return Refuse(why, "holds a folder separator");
        // The text is valid UTF-8 here, so a byte after 0xC2 is a continuation byte from 0x80 to
        // 0xBF; below 0xA0 means U+0080..U+009F.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1)
            return Refuse(why, "holds a control character at byte " + std::to_string(i));
    }
    return true;
}

std::string MakeFileName(std::string_view pattern, std::initializer_list<FileNameArg> args,
                         std::string* why) {
    std::string name;
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        // A lone '%' at the end reads as kind '\0', which no value matches, so it is refused
        // unless the values already ran out.
        const char kind = i + 1 < pattern.size() ? pattern[++i] : '\0';
        if (kind == '%') {
            name += '%';
            continue;
        }
        if (arg == args.end()) {
            Refuse(why, "fewer values than the pattern asks for");
            return {};
        }
        if (kind == 'd' && std::holds_alternative<int64_t>(*arg)) {
            name += std::to_string(std::get<int64_t>(*arg));
        } else if (kind == 's' && std::holds_alternative<std::string_view>(*arg)) {
            const std::string_view text = std::get<std::string_view>(*arg);
            std::string fault;
            if (!IsFileNameText(text, &fault)) {
                Refuse(why, QuoteForLog(text) + ": " + fault);
                return {};
            }
            name += text;
        } else {
            Refuse(why, "a value does not match its place in the pattern");
            return {};
        }
        ++arg;
    }
    if (arg != args.end()) {
        Refuse(why, "more values than the pattern has places for");
        return {};
    }
    // Checked again because joining can break rules no part breaks alone: "a.%s" with ".b" gives
    // "a..b", a separator in the pattern is caught only here, and parts can add up past
    // kMaxFileNameBytes.
    if (!IsFileNameText(name, why)) return {};
    return name;
}
